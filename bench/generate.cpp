// Writes large listings for the benchmark: "generate KIND MIB FILE", KIND one of
//   raster  realistic raster-program lines: labels cycling through 0-239, loads, stores, nops, comments
//   hex     player/missile hex lines of 16 tokens
//   line    one single line: an instruction with a trailing comment, without line end
//   picture a raster listing of real size, whatever MIB says: 240 labelled scan lines of 16
//           instructions each (loads and stores of A, X and Y, a nop, a delay compare), 4081 lines
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate raster|hex|line|picture MIB FILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::size_t size = std::strtoul(argv[2], nullptr, 10) << 20;
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    static const char* const kRegisters[] = {"COLBAK", "COLPM0", "COLPM1", "COLOR0", "COLOR1", "COLOR2", "HPOSP0"};
    if (kind == "picture") {
        static const char* const kPictureRegisters[] = {"COLBAK", "COLPM0", "COLPM1", "COLPM2", "COLPM3", "COLOR0",
                                                        "COLOR1", "COLOR2", "HPOSP0", "HPOSP1", "HPOSP2", "HPOSP3"};
        std::fprintf(out, "; raster program\r\n");
        for (unsigned y = 0; y < 240; ++y) {
            std::fprintf(out, "line%X\r\n", y);
            for (unsigned i = 0; i < 16; ++i) {
                const char* name = kPictureRegisters[(y + i) % 12];
                // A load and a store of A, X and Y in turn, then a nop and a delay compare; twice.
                const unsigned step = i % 8;
                if (step < 6) {
                    const unsigned which = step / 2;
                    const char letter = "axy"[which];
                    const unsigned values[] = {y * 7 + i, y * 3 + i, y + i * 5};
                    if (step % 2 == 0) {
                        std::fprintf(out, "\tld%c #$%02X\r\n", letter, values[which] % 256);
                    } else {
                        std::fprintf(out, "\tst%c %s\r\n", letter, name);
                    }
                } else {
                    std::fputs(step == 6 ? "\tnop\r\n" : "\tcmp byt2\r\n", out);
                }
            }
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    std::string text;
    std::size_t written = 0;
    unsigned step = 0;
    char line[128];
    while (written < size) {
        text.clear();
        if (kind == "raster") {
            for (int i = 0; i < 256; ++i, ++step) {
                const unsigned scan = step / 8 % 240;
                switch (step % 8) {
                    case 0:
                        std::snprintf(line, sizeof line, "line%u\r\n", scan);
                        break;
                    case 1:
                        std::snprintf(line, sizeof line, "\tlda #$%02X\r\n", scan);
                        break;
                    case 2:
                        std::snprintf(line, sizeof line, "\tsta %s\r\n", kRegisters[scan % 7]);
                        break;
                    case 3:
                        std::snprintf(line, sizeof line, "\tldx #%u\r\n", scan);
                        break;
                    case 4:
                        std::snprintf(line, sizeof line, "\tstx %s ; colour\r\n", kRegisters[(scan + 1) % 7]);
                        break;
                    case 5:
                        std::snprintf(line, sizeof line, "\tnop\r\n");
                        break;
                    case 6:
                        std::snprintf(line, sizeof line, "\tcmp byt2\r\n");
                        break;
                    default:
                        std::snprintf(line, sizeof line, "; scan line %u\r\n", scan);
                        break;
                }
                text += line;
            }
        } else if (kind == "hex") {
            for (int i = 0; i < 256; ++i, ++step) {
                text += " .he";
                for (unsigned k = 0; k < 16; ++k) {
                    std::snprintf(line, sizeof line, " %02X", (step * 16 + k) % 256);
                    text += line;
                }
                text += "\r\n";
            }
        } else if (kind == "line") {
            if (written == 0) text = "\tlda #$0E ; ";
            text.append(4096, 'x');
        } else {
            return 2;
        }
        const std::size_t take = std::min(text.size(), size - written);
        if (std::fwrite(text.data(), 1, take, out) != take) return 1;
        written += take;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
