// The executables run on Debian's atari800, headless: each saved screen is compared by colour value
// with mchview's model of the same picture, and the share of the 38,400 pixels that agree printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "end_to_end/process.h"
#include "output/combined_file.h"
#include "screen/png_image.h"
#include "screen/screen_model.h"
#include "support/decoded_png.h"

namespace mchpack {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// A machine that the emulator is, by its own options; all with its own replacement ROMs. A 400/800
// is chosen in the configuration, where its RAM size stays (the option -atari sets 48 KB).
struct Machine {
    const char* name;
    std::vector<std::string> options;
    const char* ramSize = nullptr;  // for a 400/800, in KB
};

const Machine kXlPal{"800XL, PAL", {"-xl", "-xl-rev", "altirra", "-nobasic", "-pal"}};
const Machine kXlNtscBasic{"800XL, NTSC, BASIC in",
                           {"-xl", "-xl-rev", "altirra", "-basic", "-basic-rev", "altirra", "-ntsc"}};
const Machine k800Basic{
    "48 KB 800, PAL, BASIC in", {"-atari", "-800-rev", "altirra", "-basic", "-basic-rev", "altirra", "-pal"}, "48"};

// The screen's colour values, 320 x 240, as the emulator saved them at frame `frame`; the space bar
// pressed at frame `keyFrame`, where it is one.
std::vector<std::uint8_t> screenOf(const fs::path& executable, const Machine& machine, int frame, int keyFrame = -1) {
    const TemporaryDirectory run;
    {
        std::ofstream config(run.path() / "atari800.cfg");
        config << "Atari 800 Emulator, Version 5.0.0\n";
        if (machine.ramSize != nullptr) config << "MACHINE_TYPE=Atari 400/800\nRAM_SIZE=" << machine.ramSize << "\n";
    }
    std::string command =
        "cd '" + run.path().string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy" +
        " MCHPACK_SHOT_FRAME=" + std::to_string(frame) + " MCHPACK_KEY_FRAME=" + std::to_string(keyFrame) +
        " LD_PRELOAD='" MCHPACK_EMULATOR_KEYS "'" +
        " timeout 60 atari800 -config atari800.cfg -no-autosave-config -nosound -turbo -vert-area full";
    for (const std::string& option : machine.options) command += " " + option;
    command += " -screenshots 'shot###.png' -run '" + executable.string() + "' > emulator.log 2>&1";
    const int status = std::system(command.c_str());  // NOLINT(cert-env33-c): running the emulator is the test
    EXPECT_EQ(status, 0) << testing::readAll(run.path() / "emulator.log");
    const std::string png = testing::readAll(run.path() / "shot000.png");
    return testing::decodeIndexedPng(png, 320, 240);
}

struct Agreement {
    int agreeing = 0;
    std::vector<std::string> places;  // where the first pixels that differ lie
    double share() const { return agreeing / 384.0; }
};

// Pixel x of a scan line is image pixels 2x and 2x + 1; the index is the colour value with bit 0 clear.
Agreement agreement(const screen::Screen& model, const std::vector<std::uint8_t>& shown) {
    Agreement result;
    for (int y = 0; y < screen::kPictureHeight; ++y) {
        for (int x = 0; x < screen::kPictureWidth; ++x) {
            const std::uint8_t expected = model.at(x, y) & 0xFEU;
            const std::size_t at = static_cast<std::size_t>(y) * 320 + 2 * static_cast<std::size_t>(x);
            if (shown[at] == expected && shown[at + 1] == expected) {
                ++result.agreeing;
            } else if (result.places.size() < 12) {
                char place[64];
                (void)std::snprintf(place, sizeof place, "(%d, %d) $%02X for $%02X", x, y, shown[at], expected);
                result.places.emplace_back(place);
            }
        }
    }
    return result;
}

std::string joined(const std::vector<std::string>& places) {
    std::string text;
    for (const std::string& place : places) text += (text.empty() ? "" : "; ") + place;
    return text;
}

output::CombinedFile combinedFile(const fs::path& path) {
    const std::string bytes = testing::readAll(path);
    output::CombinedFile file{};
    EXPECT_EQ(bytes.size(), file.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), file.size()), file.begin());
    return file;
}

// Converts the listings in `directory` with mchpack and makes the executable with mchxex, from the
// directory: both must give the same picture.
fs::path executableIn(const fs::path& directory) {
    const testing::Outcome packed = testing::runConverter(directory);
    EXPECT_EQ(packed.status, 0) << packed.err;
    const testing::Outcome made = testing::runProgram(MCHXEX_BINARY, {"--force", "."}, directory);
    EXPECT_EQ(made.status, 0) << made.err;
    return directory / "output.xex";
}

double checked(const fs::path& directory, const Machine& machine, const std::string& what, double least) {
    const fs::path executable = executableIn(directory);
    const screen::Screen model = screen::drawScreen(screen::pictureOf(combinedFile(directory / "output.mch")));
    const Agreement found = agreement(model, screenOf(executable, machine, 200));
    (void)std::printf("%s on the %s: %.3f %% of the pixels agree with the model%s%s\n", what.c_str(), machine.name,
                      found.share(), found.places.empty() ? "" : "; differing: ", joined(found.places).c_str());
    EXPECT_GE(found.share(), least) << what << ": " << joined(found.places);
    return found.share();
}

// Delays of `cycles` cycles, as the optimiser writes them: NOPs and a compare for an odd count.
std::string delays(int cycles) {
    std::string text;
    if (cycles % 2 == 1) {
        text += "\tcmp byt2\r\n";
        cycles -= 3;
    }
    for (; cycles > 0; cycles -= 2) text += "\tnop\r\n";
    return text;
}

std::string hexByte(unsigned value) {
    char text[4];
    (void)std::snprintf(text, sizeof text, "%02X", value & 0xFFU);
    return text;
}

// A player/missile listing of `stream`'s bytes, 16 to a line.
std::string pmgListing(const std::vector<std::uint8_t>& stream) {
    std::string text;
    for (std::size_t at = 0; at < stream.size(); at += 16) {
        text += "\t.he";
        for (std::size_t i = at; i < std::min(stream.size(), at + 16); ++i) text += " " + hexByte(stream[i]);
        text += "\r\n";
    }
    return text;
}

void writePicture(const fs::path& directory, const std::string& raster, const std::string& ini,
                  const std::vector<std::uint8_t>& pmg, const std::string& bitmap) {
    testing::writeAll(directory / "output.png.rp", raster);
    testing::writeAll(directory / "output.png.rp.ini", ini);
    testing::writeAll(directory / "output.png.pmg", pmgListing(pmg));
    testing::writeAll(directory / "output.png.mic", bitmap);
}

// The player/missile stream of a picture whose players are solid, or striped, from scan line 8
// (the picture's first) down; the file keeps the stream from its byte 8.
std::vector<std::uint8_t> players(std::uint8_t row) {
    std::vector<std::uint8_t> stream(8 + 1280, 0);
    for (std::size_t player = 0; player < 4; ++player) {
        for (std::size_t y = 0; y < 240; ++y)
            stream[8 + 256 * (player + 1) + y] = static_cast<std::uint8_t>(row ^ ((y & 8) != 0 ? 0xF0 : 0));
    }
    return stream;
}

// Bands of the background and of COLOR1, four pixels each, across every scan line.
std::string bandedBitmap() {
    std::string bitmap(9600, '\0');
    for (std::size_t at = 0; at < bitmap.size(); ++at) bitmap[at] = at % 2 == 0 ? '\0' : static_cast<char>(0xAA);
    return bitmap;
}

// Each scan line stores COLBAK on another cycle, from 0 to 53, every cycle a store can start on,
// then sets COLOR1 later in the line; with `moving`, it moves player 0 between the two.
std::string storesOnEveryCycle(bool moving) {
    std::string listing = "; stores on every cycle\r\n";
    for (int y = 0; y < 240; ++y) {
        const int start = y % 53 == 0 ? 0 : y % 53 + 1;  // 0, then 2 to 53: a start of 1 cannot be
        listing += "line" + std::to_string(y) + "\r\n" + delays(start) + "\tsta COLBAK\r\n";
        int cycles = start + 4;
        if (cycles + 14 <= 57) {
            listing += moving ? "\tldy #$" + hexByte(40 + (y * 37) % 150) + "\r\n\tsty HPOSP0\r\n" : delays(6);
            listing += "\tstx COLOR1\r\n\tldx #$" + hexByte(y * 13 + 6) + "\r\n";
            cycles += 12;
        }
        if (cycles + 2 <= 57) listing += "\tlda #$" + hexByte(y * 7 + 2) + "\r\n";
    }
    return listing;
}

TEST(OnTheMachine, StoresOnEveryCycleLandWhereTheModelSays) {
    for (const bool moving : {false, true}) {
        const TemporaryDirectory directory;
        writePicture(directory.path(), storesOnEveryCycle(moving),
                     "\tlda #$44\r\n\tsta COLPM0\r\n\tlda #$80\r\n\tsta HPOSP0\r\n", players(0xFF), bandedBitmap());
        // A player moved within its line takes its new place later on the emulator than in the
        // model (the notes' 4 colour clocks), where the optimiser's own pictures never move one.
        checked(directory.path(), kXlPal,
                moving ? "stores on every cycle, player 0 moving within each line" : "colour stores on every cycle",
                moving ? 99.0 : 100.0);
    }
}

// A real-size picture in the optimiser's form: the bench generator's raster listing and bitmap of
// that seed, with the sample's registers and players.
void writeOptimiserPicture(const fs::path& directory, const char* form, int seed) {
    ASSERT_EQ(testing::writeSample(directory), 0);
    const std::string generate = std::string("'" MCHPACK_GENERATOR "' ") + form + " 0 '" +
                                 (directory / "output.png.rp").string() + "' " + std::to_string(seed) + " && '" +
                                 MCHPACK_GENERATOR "' bitmap 0 '" + (directory / "output.png.mic").string() + "' " +
                                 std::to_string(seed);
    ASSERT_EQ(std::system(generate.c_str()), 0);  // NOLINT(cert-env33-c)
}

std::string figures(std::vector<double> shares) {
    std::sort(shares.begin(), shares.end());
    char text[96];
    (void)std::snprintf(text, sizeof text, "lowest %.3f %%, median %.3f %% of %zu pictures", shares.front(),
                        shares[shares.size() / 2], shares.size());
    return text;
}

TEST(OnTheMachine, PicturesInTheOptimisersFormAgreeWithTheModel) {
    for (const char* form : {"optimiser-hex", "optimiser-dec"}) {
        std::vector<double> shares;
        // Other seeds for the decimal labels, and each machine in turn.
        const int first = std::string_view(form) == "optimiser-hex" ? 0 : 5;
        for (int seed = first; seed < first + 5; ++seed) {
            const TemporaryDirectory directory;
            writeOptimiserPicture(directory.path(), form, seed);
            const Machine& machine = seed % 3 == 0 ? kXlPal : seed % 3 == 1 ? kXlNtscBasic : k800Basic;
            shares.push_back(
                checked(directory.path(), machine, std::string(form) + " picture " + std::to_string(seed), 99.9));
        }
        (void)std::printf("%s pictures: %s\n", form, figures(shares).c_str());
    }
}

// Pictures that mchopt makes: a photograph-like image of gradients, edges and fine noise, searched
// long enough that players are shown and moved during lines, colours stored on many cycles.
TEST(OnTheMachine, PicturesThatMchoptMakesAgreeWithTheModel) {
    for (int seed = 1; seed <= 2; ++seed) {
        const TemporaryDirectory directory;
        screen::Image image{200, 150, {}};
        unsigned noise = static_cast<unsigned>(seed);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                noise = noise * 1103515245U + 12345U;
                const int grain = static_cast<int>(noise >> 24U) % 48;
                const bool ring = (x - 120) * (x - 120) + (y - 70) * (y - 70) < 900;
                image.rgb.push_back(static_cast<std::uint8_t>(ring ? 230 - grain : x + grain));
                image.rgb.push_back(static_cast<std::uint8_t>(ring ? 40 + grain : y + grain));
                image.rgb.push_back(static_cast<std::uint8_t>((x * y / 40 + grain) % 256));
            }
        }
        const std::vector<std::uint8_t> png = screen::encodePng(image);
        testing::writeAll(directory.path() / "photo.png", std::string(png.begin(), png.end()));
        const testing::Outcome made = testing::runProgram(
            MCHOPT_BINARY,
            {"--threads", "4", "--seed", std::to_string(seed), "--evaluations", "3000000", "-o", ".", "photo.png"},
            directory.path());
        ASSERT_EQ(made.status, 0) << made.err;
        checked(directory.path(), seed == 1 ? kXlPal : kXlNtscBasic, "mchopt picture " + std::to_string(seed), 99.9);
    }
}

// Two frames: the machine shows the first and the second in turn, one each video frame.
TEST(OnTheMachine, TwoFramesShowInTurn) {
    const TemporaryDirectory directory;
    const fs::path first = directory.path() / "first";
    const fs::path second = directory.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_EQ(testing::writeSample(first), 0);
    writeOptimiserPicture(second, "optimiser-hex", 7);
    executableIn(first);
    executableIn(second);
    const testing::Outcome made =
        testing::runProgram(MCHXEX_BINARY, {"first/output.mch", "second", "-o", "both.xex"}, directory.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::array<screen::Screen, 2> models{
        screen::drawScreen(screen::pictureOf(combinedFile(first / "output.mch"))),
        screen::drawScreen(screen::pictureOf(combinedFile(second / "output.mch")))};
    for (const Machine* machine : {&kXlPal, &kXlNtscBasic}) {
        std::array<std::vector<std::uint8_t>, 2> shots{screenOf(directory.path() / "both.xex", *machine, 200),
                                                       screenOf(directory.path() / "both.xex", *machine, 201)};
        // Which frame a screenshot catches depends on the frame it is taken at; the next catches the other.
        const bool firstAtEven = agreement(models[0], shots[0]).share() > agreement(models[0], shots[1]).share();
        for (std::size_t frame = 0; frame < 2; ++frame) {
            const Agreement found = agreement(models[frame], shots[firstAtEven ? frame : 1 - frame]);
            (void)std::printf("two frames on the %s, frame %zu: %.3f %% of the pixels agree with the model%s%s\n",
                              machine->name, frame + 1, found.share(),
                              found.places.empty() ? "" : "; differing: ", joined(found.places).c_str());
            EXPECT_GE(found.share(), 99.9) << joined(found.places);
        }
    }
}

// How many colour values a screen shows: a machine that has stopped shows one, or none but black.
std::size_t coloursOn(const std::vector<std::uint8_t>& screen) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t value : screen) seen[value] = true;
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
}

// A key ends the show and hands the machine back to what loaded it (here no DOS: the OS's own
// screen); a two-frame picture on a 48 KB Atari 800, and a one-frame picture on a 32 KB one, say
// what they need instead of showing.
TEST(OnTheMachine, AKeyEndsTheShowAndTooSmallAMachineIsToldWhatItNeeds) {
    const TemporaryDirectory directory;
    ASSERT_EQ(testing::writeSample(directory.path()), 0);
    const fs::path executable = executableIn(directory.path());
    const screen::Screen model = screen::drawScreen(screen::pictureOf(combinedFile(directory.path() / "output.mch")));
    EXPECT_EQ(agreement(model, screenOf(executable, kXlPal, 200)).share(), 100.0);
    const std::vector<std::uint8_t> after = screenOf(executable, kXlPal, 300, 150);
    EXPECT_LT(agreement(model, after).share(), 10.0);
    EXPECT_GE(coloursOn(after), 3U);

    const testing::Outcome made =
        testing::runProgram(MCHXEX_BINARY, {"output.mch", "output.mch", "-o", "two.xex"}, directory.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::uint8_t> message = screenOf(directory.path() / "two.xex", k800Basic, 200);
    EXPECT_LT(agreement(model, message).share(), 10.0);
    EXPECT_EQ(coloursOn(message), 3U);  // the screen editor's text, its background and the border: no picture

    const Machine small{"32 KB 800, PAL", {"-800-rev", "altirra", "-pal"}, "32"};
    const std::vector<std::uint8_t> needs = screenOf(executable, small, 200);
    EXPECT_LT(agreement(model, needs).share(), 10.0);
    EXPECT_EQ(coloursOn(needs), 3U);
}

TEST(OnTheMachine, SampleShowsAsThePreviewOnEveryMachine) {
    for (const Machine* machine : {&kXlPal, &kXlNtscBasic, &k800Basic}) {
        const TemporaryDirectory directory;
        ASSERT_EQ(testing::writeSample(directory.path()), 0);
        checked(directory.path(), *machine, "the sample", 99.9);
    }
}

}  // namespace
}  // namespace mchpack
