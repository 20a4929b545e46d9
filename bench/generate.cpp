// Writes large listings for the benchmark: "generate KIND MIB FILE [SEED]", KIND one of
//   raster  realistic raster-program lines: labels cycling through 0-239, loads, stores, nops, comments
//   hex     player/missile hex lines of 16 tokens
//   line    one single line: an instruction with a trailing comment, without line end
//   picture a raster listing of real size, whatever MIB says: 240 labelled scan lines of 16
//           instructions each (loads and stores of A, X and Y, a nop, a delay compare), 4081 lines
//   optimiser-hex, optimiser-dec
//           a raster listing of real size in the picture optimiser's own form, whatever MIB says:
//           its header, then 240 scan lines labelled in upper-case hexadecimal (today's optimiser)
//           or decimal (older ones), each of 7 or 8 loads with the optimiser's comment, 5 stores,
//           2 fillers, a "nop " and the closing compare with its comment; 4213 lines
//   bitmap  a bitmap of real size, whatever MIB says: 9600 pseudo-random bytes, detail in every
//           byte where the sample's bitmap is mostly blank
// SEED, for the real-size raster listings and the bitmap, makes another picture of the same form.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The optimiser's own form, line for line: what each of its line kinds looks like.
int writeOptimiserListing(std::FILE* out, bool hexadecimalLabels, unsigned seed) {
    std::fputs(
        "; ---------------------------------------------------------------------------\r\n"
        "; raster program written by the picture optimiser, version 1.0\r\n"
        "; input: castle.png\r\n"
        "; command line: optimiser castle.png /distance=yuv /s=4 /max_evals=100000000\r\n"
        "; evaluations: 100000000\r\n"
        "; score: 1234567.25\r\n"
        "; ---------------------------------------------------------------------------\r\n"
        "; Proper offset\r\n"
        "	nop\r\n	nop\r\n	nop\r\n	nop\r\n"
        "	cmp byt2;\r\n",
        out);
    static const char* const kStored[] = {"COLBAK", "COLPM0", "COLPM1", "COLPM2", "COLPM3", "COLOR0",
                                          "COLOR1", "COLOR2", "HPOSP0", "HPOSP1", "HPOSP2", "HPOSP3"};
    // A body's lines: L a load (of A, X or Y in turn), S a store of the register last loaded into
    // that one's turn, F a filler, N a nop with a trailing blank. Odd scan lines leave out the last load.
    static const char kBody[] = "LLLSSFLSLNSLLSFL";
    for (unsigned y = 0; y < 240; ++y) {
        std::fprintf(out, hexadecimalLabels ? "line%X\r\n" : "line%u\r\n", y);
        unsigned load = 0;
        unsigned store = 0;
        for (std::size_t i = 0; kBody[i] != '\0'; ++i) {
            if (y % 2 == 1 && kBody[i + 1] == '\0') break;
            switch (kBody[i]) {
                case 'L': {
                    seed = seed * 1103515245U + 12345U;
                    const unsigned value = (seed >> 16) % 256;
                    std::fprintf(out, "	ld%c #$%02X ; %u (spr=%d)\r\n", "axy"[load++ % 3], value, value,
                                 static_cast<int>(value) - 48);
                    break;
                }
                case 'S':
                    std::fprintf(out, "	st%c %s\r\n", "axy"[store % 3], kStored[(y + store) % 12]);
                    ++store;
                    break;
                case 'F':
                    std::fputs("	nop ; filler\r\n", out);
                    break;
                default:
                    std::fputs("	nop \r\n", out);
                    break;
            }
        }
        std::fputs("	cmp byt2; on zero page so 3 cycles\r\n", out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: generate raster|hex|line|picture|optimiser-hex|optimiser-dec|bitmap MIB FILE [SEED]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::size_t size = std::strtoul(argv[2], nullptr, 10) << 20;
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    const unsigned given = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 0;
    if (kind == "optimiser-hex" || kind == "optimiser-dec") {
        return writeOptimiserListing(out, kind == "optimiser-hex", 12345U + given);
    }
    if (kind == "bitmap") {
        unsigned seed = 6789U + given;
        for (int i = 0; i < 9600; ++i) {
            seed = seed * 1103515245U + 12345U;
            std::fputc(static_cast<int>((seed >> 16) & 0xFF), out);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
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
