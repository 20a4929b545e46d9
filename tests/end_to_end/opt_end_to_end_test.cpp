// Runs of the built mchopt: a picture made from a small image and taken by the other programs,
// determinism, going on from a picture, refusals, and stops by a signal at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "end_to_end/process.h"
#include "optimise/error_table.h"
#include "optimise/search.h"
#include "output/combined_file.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "screen/png_image.h"
#include "screen/source_image.h"

namespace mchpack::testing {
namespace {

// Every directory that mchopt fills is compared with exactly this set of names. The converter adds
// output.mch beside them, so a test must list the directory before it converts there.
constexpr std::array<const char*, 4> kFiles{"output.png.rp", "output.png.rp.ini", "output.png.pmg", "output.png.mic"};

// A 61 x 45 image of two gradients, a disc and blotches of noise: odd sizes, so that the stretch
// weighs part pixels, and detail that a line's four colours cannot all show.
screen::Image photo() {
    // The pixels start out empty and are pushed row by row, three bytes each: 61 x 45 x 3 = 8235
    // bytes in the end.
    screen::Image image{61, 45, {}};
    // The standard fixes the numbers that mt19937 gives for a seed, so with a plain remainder
    // below, instead of a library distribution, the image is the same on every platform.
    std::mt19937 random(17);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The squared distance must be below 100, so the disc spans x from 31 to 49 and y from
            // 11 to 29, wholly inside the image.
            const bool disc = (x - 40) * (x - 40) + (y - 20) * (y - 20) < 100;
            // Cells of 5 x 4 pixels are noisy where the sum of their indices divides by 3: at x =
            // 7, y = 9 the indices are 1 and 2, so that cell is. A number is drawn only in noisy
            // cells, the disc's included, so a change to this condition shifts all the noise after
            // it.
            const int noise = (x / 5 + y / 4) % 3 == 0 ? static_cast<int>(random() % 120) : 0;
            // The largest sum is 60 * 4 + 119 = 359, which wraps to 103 and leaves a hard edge in
            // the gradient. Green needs no remainder, as 44 * 5 is only 220.
            image.rgb.push_back(static_cast<std::uint8_t>(disc ? 240 : (x * 4 + noise) % 256));
            image.rgb.push_back(static_cast<std::uint8_t>(disc ? 200 : y * 5));
            // Without noise the lowest value is 255 - 180 = 75, so the remainder is never taken of
            // a negative number; with noise it can reach 493, which wraps to 237.
            image.rgb.push_back(static_cast<std::uint8_t>(disc ? 20 : (255 - x * 3 + 2 * noise) % 256));
        }
    }
    return image;
}

// Gives the first match of the start up to its line end, the CR LF left out, or an empty string
// where there is none. The match may stand anywhere in a line, so the start has to be words found
// nowhere earlier in the output.
std::string lineStarting(const std::string& out, const std::string& start) {
    const std::size_t at = out.find(start);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find("\r\n", at) - at);
}

// Reads the figure after "mean" in the difference line, so "mean 12.5" gives 12.5. The pattern
// admits no minus sign, which leaves -1 free to mean that no figure was found.
double meanIn(const std::string& out) {
    std::smatch match;
    // The match holds iterators into this string, so it has to be a named variable that lives
    // until the figure is converted.
    const std::string line = lineStarting(out, "Difference from");
    if (!std::regex_search(line, match, std::regex("mean ([0-9.]+)"))) return -1;
    return std::stod(match[1]);
}

// Each test gets a fixture of its own, whose directory holds only photo.png at the start. The
// programs run with it as their working directory, so arguments and expected messages use bare
// names.
class OptEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { writeAll(at("photo.png"), asText(screen::encodePng(photo()))); }
    fs::path at(const std::string& name) const { return dir.path() / name; }
    Outcome opt(const std::vector<std::string>& arguments) const {
        return runProgram(optPath(), arguments, dir.path());
    }
    static std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

    TemporaryDirectory dir;
};

TEST_F(OptEndToEndTest, MakesAPictureThatTheOtherProgramsTakeWithTheFigureItPrinted) {
    // A limit by evaluations, not by time, makes the work the same on a slow machine as on a fast
    // one.
    const Outcome made = opt({"--threads", "3", "--evaluations", "400000", "photo.png"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // The seconds and the evaluated lines vary from run to run and are matched as digits only; the
    // thread count has to be the one asked for.
    EXPECT_TRUE(std::regex_search(made.out, std::regex("^Made photo.png into photo: [0-9]+ s, [0-9]+ scan lines "
                                                       "evaluated on 3 threads.\r\n")))
        << made.out;
    EXPECT_NE(lineStarting(made.out, "Floor (each pixel its nearest colour"), "") << made.out;
    EXPECT_NE(made.out.find("Next: mchxex photo makes the executable; mchview --source photo.png photo draws"),
              std::string::npos);
    // With no -o the directory is named after the image without its extension. An exact set also
    // catches a temporary file left behind.
    EXPECT_EQ(namesIn(at("photo")), std::set<std::string>(kFiles.begin(), kFiles.end()));
    // The line ends on both sides make this a whole line of the file, and show that its lines end
    // in CR LF.
    EXPECT_NE(readAll(at("photo/output.png.rp")).find("\r\nlineEF\r\n"), std::string::npos);

    const Outcome converted = runConverter(at("photo"));
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.out, "") << "no word from the converter";
    const Outcome viewed = runViewer(dir.path(), {"--source", "photo.png", "photo"});
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    EXPECT_EQ(viewed.err, "");
    // The printed lines are compared whole, so the two programs have to agree on the measure and
    // on its wording and rounding too.
    for (const std::string start : {"Difference from photo.png", "Scan lines that differ most"}) {
        EXPECT_EQ(lineStarting(viewed.out, start), lineStarting(made.out, start));
    }
    const Outcome executable = runProgram(xexPath(), {"photo"}, dir.path());
    EXPECT_EQ(executable.status, 0);
    EXPECT_EQ(executable.err, "") << "no line the machine shows otherwise than the model";
}

// Two frames: each in its folder, their blend measured and made an executable as any two frames are.
TEST_F(OptEndToEndTest, TwoFramesMakeABlendThatTheOtherProgramsTake) {
    const Outcome made = opt({"--frames", "2", "--threads", "4", "--evaluations", "200000", "photo.png"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(made.out.starts_with("Made photo.png into photo/1 and photo/2: ")) << made.out;
    EXPECT_NE(made.out.find("Next: mchxex photo/1 photo/2 makes"), std::string::npos) << made.out;
    // Each frame has to be a complete picture that converts by itself, besides being half of the
    // pair.
    for (const char* frame : {"photo/1", "photo/2"}) {
        EXPECT_EQ(namesIn(at(frame)), std::set<std::string>(kFiles.begin(), kFiles.end())) << frame;
        EXPECT_EQ(runConverter(at(frame)).out, "") << frame;
    }
    const Outcome viewed = runViewer(dir.path(), {"--source", "photo.png", "photo/1", "photo/2"});
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    EXPECT_EQ(lineStarting(viewed.out, "Difference from"), lineStarting(made.out, "Difference from"));
    const Outcome executable = runProgram(xexPath(), {"photo/1", "photo/2"}, dir.path());
    EXPECT_EQ(executable.status, 0);
    EXPECT_EQ(executable.err, "");

    // One frame gets the same threads and evaluations as the two did, so that the comparison is of
    // equal effort. It goes to a directory of its own because photo is already in use.
    const Outcome one = opt({"--threads", "4", "--evaluations", "200000", "-o", "one", "photo.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_LT(meanIn(made.out), meanIn(one.out)) << "the blend of two frames comes nearer than one frame";
}

// Dithering gives another bitmap, still one that the other programs take with mchopt's figure.
TEST_F(OptEndToEndTest, DitheredPicturesAreTakenWithTheirFigure) {
    // Equal bitmaps fall together in a set, so it holds three only if each way of dithering gave a
    // bitmap unlike the other two.
    std::set<std::string> bitmaps;
    for (const char* dither : {"none", "diffusion", "ordered"}) {
        // The name of the dithering serves as the output directory as well, which keeps the three
        // pictures apart.
        const Outcome made =
            opt({"--dither", dither, "--threads", "2", "--evaluations", "200000", "-o", dither, "photo.png"});
        ASSERT_EQ(made.status, 0) << made.err;
        const Outcome viewed = runViewer(dir.path(), {"--source", "photo.png", dither});
        EXPECT_EQ(lineStarting(viewed.out, "Difference from"), lineStarting(made.out, "Difference from")) << dither;
        bitmaps.insert(readAll(at(std::string(dither) + "/output.png.mic")));
    }
    EXPECT_EQ(bitmaps.size(), 3U);
}

TEST_F(OptEndToEndTest, OneThreadAndASeedMakeTheSameFilesEveryRun) {
    for (const char* out : {"first", "second"}) {
        // The run has to end by its count of evaluations: a limit of time would stop the search at
        // a different point in each run, and the files would differ.
        const Outcome made = opt({"--threads", "1", "--seed", "9", "--evaluations", "300000", "-o", out, "photo.png"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    for (const char* file : kFiles) {
        EXPECT_EQ(readAll(at(std::string("first/") + file)), readAll(at(std::string("second/") + file))) << file;
    }
    // Another platform's program (the Windows .exe under Wine) makes the very bytes of this one.
    if (optPath() != MCHOPT_BINARY) {
        const char* launcher = std::getenv("MCHPACK_TEST_LAUNCHER");
        // Copied before the variable is removed, since the pointer from getenv need not stay valid
        // once the environment changes.
        const std::string kept = launcher == nullptr ? "" : launcher;
        ::unsetenv("MCHPACK_TEST_LAUNCHER");  // this build's own program runs as it is
        const Outcome native = runProgram(
            MCHOPT_BINARY, {"--threads", "1", "--seed", "9", "--evaluations", "300000", "-o", "native", "photo.png"},
            dir.path());
        // Put back before the assertion below, which leaves the test when it fails and would
        // otherwise keep the variable from the tests that follow in this process.
        if (!kept.empty()) ::setenv("MCHPACK_TEST_LAUNCHER", kept.c_str(), 1);
        ASSERT_EQ(native.status, 0) << native.err;
        for (const char* file : kFiles) {
            EXPECT_EQ(readAll(at(std::string("first/") + file)), readAll(at(std::string("native/") + file))) << file;
        }
    }
    const Outcome other =
        opt({"--threads", "1", "--seed", "10", "--evaluations", "300000", "-o", "third", "photo.png"});
    ASSERT_EQ(other.status, 0) << other.err;
    // The four files are joined and compared as one, since another seed need not change every one
    // of them.
    const auto all = [&](const std::string& out) {
        std::string files;
        for (const char* file : kFiles) files += readAll(at(out + "/" + file));
        return files;
    };
    EXPECT_NE(all("first"), all("third")) << "another seed, another search";
}

TEST_F(OptEndToEndTest, GoesOnFromThePictureInItsDirectoryAndNeverEndsWorse) {
    // A short search first, so that the longer one below has something left to improve.
    const Outcome first = opt({"--threads", "2", "--evaluations", "60000", "photo.png"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The same command without --resume or --force now finds its default directory filled, and has
    // to stop there.
    const Outcome refused = opt({"photo.png"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "mchopt: photo already holds output.png.rp, output.png.rp.ini, output.png.pmg and "
              "output.png.mic; nothing was written. Give --resume to go on from that picture, --force to "
              "start afresh over it, or name another directory with -o.\r\n");
    const Outcome resumed = opt({"--resume", "--threads", "2", "--evaluations", "400000", "photo.png"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // Equality is allowed, as going on may find nothing better than what it started from.
    EXPECT_LE(meanIn(resumed.out), meanIn(first.out));
    // Catches the -1 of a missing figure, which would pass the comparison above.
    EXPECT_GE(meanIn(resumed.out), 0);
    const Outcome viewed = runViewer(dir.path(), {"--source", "photo.png", "photo"});
    EXPECT_EQ(lineStarting(viewed.out, "Difference from"), lineStarting(resumed.out, "Difference from"));
}

TEST_F(OptEndToEndTest, RefusalsSayWhyAndWriteNothing) {
    writeAll(at("not-an-image.png"), "plain text");
    writeAll(at("short.act"), std::string(100, '\x10'));
    fs::create_directory(at("empty"));
    // A case with an empty err checks only that the message comes from mchopt; otherwise err is
    // the beginning that the message must have, and more may follow it.
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {{}, "mchopt: expected IMAGE, the image to make a picture from\r\n"},
        {{"photo.png", "other.png"}, "mchopt: expected one IMAGE\r\n"},
        {{"--seconds", "0", "photo.png"}, "mchopt: --seconds takes a number of seconds above 0, not 0\r\n"},
        {{"--threads", "31", "photo.png"}, "mchopt: --threads takes a whole number from 1 to 30, not 31\r\n"},
        {{"--evaluations", "-5", "photo.png"}, "mchopt: --evaluations takes a whole number above 0, not -5\r\n"},
        {{"--frames", "3", "photo.png"}, "mchopt: --frames takes 1 or 2, not 3\r\n"},
        {{"--dither", "some", "photo.png"}, "mchopt: --dither takes none, diffusion or ordered, not some\r\n"},
        {{"--frames", "2", "--dither", "diffusion", "photo.png"},
         "mchopt: --dither diffusion chooses one frame's bitmap; give --frames 1, or --dither ordered for two "
         "frames\r\n"},
        {{"--resume", "--force", "photo.png"},
         "mchopt: --resume goes on from the picture in DIR and --force starts afresh over it; give one of the two\r\n"},
        {{"missing.png"},
         "mchopt: cannot read the source image missing.png: there is no such file; check the name\r\n"},
        {{"not-an-image.png"}, ""},  // the reader's own words follow
        {{"--palette", "short.act", "photo.png"}, ""},
        {{"--resume", "-o", "empty", "photo.png"},
         "mchopt: empty does not hold the four files of a picture to go on from (it lacks output.png.rp, "
         "output.png.rp.ini, output.png.pmg and output.png.mic); nothing was written.\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome refused = opt(c.arguments);
        // front() of an empty vector is undefined, and the first case has no arguments.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(refused.status, 2) << shown;
        if (!c.err.empty()) {
            EXPECT_EQ(refused.err.substr(0, c.err.size()), c.err) << shown;
        } else {
            EXPECT_TRUE(refused.err.starts_with("mchopt: ")) << refused.err;
        }
        EXPECT_EQ(refused.out, "") << shown;
    }
    // Only the files made above may be there: a refused run that had created its output directory,
    // photo, would show up here. A new input file for a case has to be added to this set.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"photo.png", "not-an-image.png", "short.act", "empty"}));
    EXPECT_TRUE(fs::is_empty(at("empty")));
}

// Starts mchopt in the directory, its output into files there; gives its process.
pid_t startOpt(const fs::path& directory, const std::vector<std::string>& arguments) {
    // Unlike runProgram, which gives a finished run's outcome, this returns while mchopt is still
    // running, so that the caller can send it a signal. The caller has to wait for the process
    // afterwards.
    std::vector<std::string> words{optPath()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        // These pointers lead into the strings of words, which stay alive and unmoved until execv
        // has replaced the process.
        for (std::string& word : words) argv.push_back(word.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Opened before the change of directory, so that a relative path would still lead to the
        // right place.
        const int out = ::open((directory / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit ends the child without running the exit handlers or flushing the buffers that it
        // inherited from the test process, which would otherwise print twice.
        if (out < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

TEST_F(OptEndToEndTest, ASigtermEndsTheSearchWithTheBestPictureWritten) {
    const pid_t child = startOpt(dir.path(), {"--seconds", "60", "--threads", "2", "photo.png"});
    // The signal comes long before the 60 seconds are over, so an early end is the signal's doing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, SIGTERM);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    // True only if mchopt caught the signal and ended by itself; the default action of SIGTERM
    // would show as a death by signal.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    // Read only after the process has ended, when all its output is in the file. Its errors go
    // there too, so one in front would fail the check of the opening words.
    const std::string out = readAll(at("stdout"));
    EXPECT_TRUE(out.starts_with("Stopped after ")) << out;
    EXPECT_NE(out.find("the best picture so far is in photo ("), std::string::npos) << out;
    EXPECT_EQ(runConverter(at("photo")).status, 0);
}

// A kill at any moment leaves either no files or the four of one checkpoint: they convert with no
// word, and the bitmap is the one that the search chooses for the rest of them.
TEST_F(OptEndToEndTest, AKillAtAnyMomentLeavesAWholeSetOfFiles) {
    const std::string bytes = readAll(at("photo.png"));
    // The span only points into bytes, which therefore has to outlive the decoding.
    const screen::SourceImage image =
        screen::decodeSourceImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const screen::StretchedSource stretched = screen::stretchSource(image, screen::kPictureHeight);
    const auto table = std::make_unique<optimise::ErrorTable>();
    // One table serves all the rounds, as they share the image. It must be built from the palette
    // that mchopt uses when none is given, or the bitmaps chosen from it below would differ.
    static_cast<void>(optimise::fillErrorRows(stretched, screen::kLaooPalette, 0, screen::kPictureHeight, *table));
    std::mt19937 random(3);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    int whole = 0;
    for (int round = 0; round < 4; ++round) {
        // A directory for each round, so that files found there can only be from that round's
        // process.
        const std::string out = "kill" + std::to_string(round);
        // The tiny checkpoint interval keeps the files being rewritten, so that a kill has a good
        // chance of landing in the middle of it.
        const pid_t child =
            startOpt(dir.path(), {"--seconds", "30", "--threads", "2", "--checkpoint", "0.01", "-o", out, "photo.png"});
        // Killed at a random moment after the first checkpoint, or before it now and then.
        for (int wait = 0; wait < 600 && !fs::exists(at(out + "/output.png.rp")) && round != 0; ++wait) {
            // Polls for at most 600 x 50 ms = 30 s. Round 0 skips the wait, so its kill may come
            // before any file exists.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // A kill before the first checkpoint leaves nothing to look at, and the round is not
        // counted.
        if (!fs::exists(at(out + "/output.png.rp"))) continue;
        EXPECT_EQ(namesIn(at(out)), std::set<std::string>(kFiles.begin(), kFiles.end())) << out;
        const Outcome converted = runConverter(at(out));
        ASSERT_EQ(converted.status, 0) << out;
        EXPECT_EQ(converted.out, "") << out;
        const std::string mch = readAll(at(out + "/output.mch"));
        // Has to stop the test on a wrong size, because the copy below would write past the end of
        // the array if the file were longer.
        ASSERT_EQ(mch.size(), output::kCombinedFileSize);
        std::array<std::uint8_t, output::kCombinedFileSize> file{};
        std::copy(mch.begin(), mch.end(), file.begin());
        const screen::Picture picture = screen::pictureOf(file);
        // The bitmap is chosen anew from the rest of the picture and the table. Had the kill left
        // a new bitmap beside older colours, or the reverse, the two would be expected to differ
        // even though the files convert.
        EXPECT_EQ(optimise::pictureOf(*table, optimise::candidateOf(picture)).bitmap, picture.bitmap) << out;
        ++whole;
    }
    // Without this the test would pass with every round skipped and nothing checked.
    EXPECT_GT(whole, 0) << "no kill came after a checkpoint";
}

}  // namespace
}  // namespace mchpack::testing
