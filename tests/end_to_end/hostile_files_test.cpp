// Files from anywhere, as an attacker would make them, given to the programs that read them: each
// refused (or drawn, where it can be) with its status and its words, within the budget of time and
// memory that any image keeps to, and never waited on where it is no file at all.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end/process.h"
#include "support/image_files.h"

namespace mchpack::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers every program is slower, and its memory is the sanitizers' to count.
constexpr double kSlower = 5;
constexpr bool kMemoryCounts = false;
#else
constexpr double kSlower = 1;
constexpr bool kMemoryCounts = true;
#endif

// The budget of any source: 5 s of decoding on this machine (here for the whole run of mchview,
// which stretches and measures too) and 512 MiB at the peak.
constexpr double kBudgetSeconds = 5;
constexpr long kBudgetKiB = 512L * 1024;  // NOLINT(google-runtime-int): rusage's type

std::string text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> static_cast<unsigned>(shift)));
}

std::string chunk(const char* type, const std::string& data) {
    std::string out;
    putU32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    putU32(out, static_cast<std::uint32_t>(
                    ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return out;
}

// The zlib stream of `total` zero bytes, made fast: each MiB is compressed after a full flush, which
// makes every one the same bytes, so that one is compressed and the rest are copies.
std::string zeroStream(std::size_t total) {
    z_stream stream{};
    deflateInit(&stream, 1);
    std::vector<Bytef> zeros(std::size_t{1} << 20U, 0);
    std::vector<Bytef> out(std::size_t{2} << 20U);
    const auto compress = [&](std::size_t count, int flush) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(count);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    };
    std::string compressed = compress(0, Z_FULL_FLUSH);  // the header
    const std::size_t whole = total / zeros.size();
    if (whole > 0) {
        compressed += compress(zeros.size(), Z_FULL_FLUSH);
        const std::string piece = compress(zeros.size(), Z_FULL_FLUSH);
        for (std::size_t count = 1; count < whole; ++count) compressed += piece;
    }
    compressed += compress(total % zeros.size(), Z_FINISH);
    deflateEnd(&stream);
    // The checksum at the end is of all the zeros, not only of those compressed.
    uLong adler = ::adler32(0, nullptr, 0);
    const uLong ofPiece = ::adler32(::adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
    for (std::size_t count = 0; count < whole; ++count)
        adler = ::adler32_combine(adler, ofPiece, static_cast<z_off_t>(zeros.size()));
    adler = ::adler32(adler, zeros.data(), static_cast<uInt>(total % zeros.size()));
    compressed.resize(compressed.size() - 4);
    putU32(compressed, static_cast<std::uint32_t>(adler));
    return compressed;
}

// A PNG of `width` x `height` pixels of `bits`-bit RGBA (type 6), all 0, whose compressed pixels go
// on with `extra` bytes of zeros past the last row.
std::string zeroPng(std::uint32_t width, std::uint32_t height, int bits, std::size_t extra) {
    std::string header;
    putU32(header, width);
    putU32(header, height);
    header += {static_cast<char>(bits), 6, 0, 0, 0};
    const std::size_t rows = (static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(bits) / 8 + 1) * height;
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", zeroStream(rows + extra)) + chunk("IEND", "");
}

// A progressive JPEG whose last scan is repeated, `times` over, before its end.
std::string withScansRepeated(const Bytes& jpeg, int times) {
    std::size_t last = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) last = at;
    }
    const std::string whole = text(jpeg);
    const std::string scan = whole.substr(last, whole.size() - 2 - last);
    std::string out = whole.substr(0, whole.size() - 2);
    for (int time = 0; time < times; ++time) out += scan;
    return out + "\xFF\xD9";
}

// A directory with the sample converted into "picture.mch", for mchview to compare with sources.
class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(writeSample(at("sample")), 0);
        ASSERT_EQ(runConverter(at("sample")).status, 0);
        fs::rename(at("sample/output.mch"), at("picture.mch"));
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }

    TemporaryDirectory dir;
};

TEST_F(HostileFilesTest, SourcesAreRefusedOrDrawnInWordsWithinTheBudget) {
    const Bytes progressive = jpegFile(64, 64, Bytes(std::size_t{64} * 64 * 3, 77), true);
    BmpPlan flat;
    flat.width = 0;
    flat.height = 4;
    const Bytes noWidth = bmpFile(flat);
    const struct {
        const char* name;
        std::string file;
        int status;
        std::string err;  // what mchview says, after "mchview: cannot read the source image NAME: "
    } cases[] = {
        // 1 pixel whose compressed data goes on for 1 GiB: only what the pixel needs is inflated.
        {"bomb.png", zeroPng(1, 1, 8, std::size_t{1} << 30U), 0, ""},
        // The most pixels there may be, at 16 bits: all of them held, as 8 bits, within the budget.
        {"largest.png", zeroPng(16384, 4096, 16, 0), 0, ""},
        {"wide.png", zeroPng(65535, 1, 8, 0).replace(16, 8, std::string("\0\0\xFF\xFF\0\0\xFF\xFF", 8)), 2,
         "the image is 65535 x 65535 pixels; at most 16384 a side"},
        {"scans.jpg", withScansRepeated(progressive, 10000), 2,
         "the JPEG image has more than 100 scans; at most 100 are read"},
        {"flat.bmp", text(noWidth), 2, "the image is 0 x 4 pixels; it has none to draw"},
    };
    for (const auto& c : cases) {
        writeAll(at(c.name), c.file);
        const Outcome run = runViewer(dir.path(), {"--force", "--source", c.name, "picture.mch", "-o", "out.png"});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err, "mchview: cannot read the source image " + std::string(c.name) + ": " + c.err + "\r\n");
        }
        EXPECT_LE(run.seconds, kBudgetSeconds * kSlower) << c.name;
        if (kMemoryCounts) {
            EXPECT_LE(run.peakKiB, kBudgetKiB) << c.name;
        }
        std::cout << c.name << ": " << run.seconds << " s, " << run.peakKiB / 1024 << " MiB at the peak\n";
        fs::remove(at(c.name));
    }
}

TEST_F(HostileFilesTest, WhatIsNoFileIsRefusedAtOnceByEveryProgramThatReadsIt) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    // A socket, bound to its name, closed at the end.
    struct Listener {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        Listener() = default;
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        ~Listener() { ::close(fd); }
    } listener;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = at("socket").string();
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    fs::create_directory(at("folder"));
    const struct {
        std::string name;
        std::string what;
    } others[] = {{"fifo", "a FIFO"}, {"/dev/zero", "a device"}, {"socket", "a socket"}};
    for (const auto& other : others) {
        const std::string notAFile = "it is " + other.what + ", not a plain file";
        const struct {
            std::string program;
            std::vector<std::string> arguments;
            std::string err;
        } runs[] = {
            {unpackerPath(),
             {"--check", other.name},
             "mchunpack: cannot read " + other.name + ": " + notAFile + "; name a file\r\n"},
            {xexPath(),
             {other.name, "-o", "out.xex"},
             "mchxex: cannot read " + other.name + ": " + notAFile + "; name a file\r\n"},
            {viewerPath(),
             {other.name, "-o", "out.png"},
             "mchview: cannot read " + other.name + ": " + notAFile + "; name a file\r\n"},
            {viewerPath(),
             {"--source", other.name, "picture.mch", "-o", "out.png"},
             "mchview: cannot read the source image " + other.name + ": " + notAFile + "\r\n"},
            {viewerPath(),
             {"--palette", other.name, "picture.mch", "-o", "out.png"},
             "mchview: cannot read the palette " + other.name + ": " + notAFile + "; name a file\r\n"},
            {optPath(),
             {other.name, "-o", "made"},
             "mchopt: cannot read the source image " + other.name + ": " + notAFile + "\r\n"},
        };
        for (const auto& run : runs) {
            const Outcome outcome = runProgram(run.program, run.arguments, dir.path());
            EXPECT_EQ(outcome.status, 2) << run.err;
            EXPECT_EQ(outcome.err, run.err);
            EXPECT_LT(outcome.seconds, 10.0) << run.err;
        }
    }
    const Outcome folder = runProgram(optPath(), {"folder/", "-o", "made"}, dir.path());
    EXPECT_EQ(folder.err, "mchopt: cannot read the source image folder/: it is a directory, not a plain file\r\n");
}

TEST_F(HostileFilesTest, OutputsReplaceOnlyPlainFiles) {
    ASSERT_EQ(::mkfifo(at("fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(at("fifo.xex").c_str(), 0600), 0);
    fs::create_symlink("nowhere/at-all.png", at("dangling.png"));
    fs::create_symlink("gone.xex", at("dangling.xex"));
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        std::string err;
    } runs[] = {
        {viewerPath(),
         {"--force", "picture.mch", "-o", "fifo.png"},
         "mchview: cannot write fifo.png: it is a FIFO, not a plain file. Nothing was drawn; name another file with "
         "-o.\r\n"},
        {viewerPath(),
         {"--force", "picture.mch", "-o", "dangling.png"},
         "mchview: cannot write dangling.png: it is a link to a file that does not exist, not a plain file. Nothing "
         "was drawn; name another file with -o.\r\n"},
        {xexPath(),
         {"--force", "picture.mch", "-o", "fifo.xex"},
         "mchxex: cannot write fifo.xex: it is a FIFO, not a plain file. Nothing was written; name another file with "
         "-o.\r\n"},
        {xexPath(),
         {"picture.mch", "-o", "dangling.xex"},
         "mchxex: cannot write dangling.xex: it is a link to a file that does not exist, not a plain file. Nothing "
         "was written; name another file with -o.\r\n"},
    };
    for (const auto& run : runs) {
        const Outcome outcome = runProgram(run.program, run.arguments, dir.path());
        EXPECT_EQ(outcome.status, 2) << run.err;
        EXPECT_EQ(outcome.err, run.err);
    }
    struct stat status {};
    ASSERT_EQ(::lstat(at("fifo.png").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is still there";
    EXPECT_FALSE(fs::exists(at("gone.xex")));
    EXPECT_TRUE(fs::is_symlink(at("dangling.png")));
}

// Windows keeps the names of its devices in every folder, with any extension: the Windows programs
// refuse them as outputs in the words of any other device, and write nothing. (On other systems
// they are names like any other.)
TEST_F(HostileFilesTest, WindowsDeviceNamesAreNoFilesToWrite) {
    if (!xexPath().ends_with(".exe")) GTEST_SKIP() << "a rule of the Windows programs";
    const struct {
        std::string program;
        std::string name;
        std::string said;
    } runs[] = {
        {xexPath(), "NUL", "Nothing was written"},      {xexPath(), "nul.xex", "Nothing was written"},
        {xexPath(), "Com1.xex", "Nothing was written"}, {viewerPath(), "aux.png", "Nothing was drawn"},
        {viewerPath(), "CON", "Nothing was drawn"},
    };
    for (const auto& run : runs) {
        const Outcome outcome = runProgram(run.program, {"--force", "picture.mch", "-o", run.name}, dir.path());
        const std::string program = run.program == xexPath() ? "mchxex" : "mchview";
        EXPECT_EQ(outcome.status, 2) << run.name;
        EXPECT_EQ(outcome.err, program + ": cannot write " + run.name + ": it is a device, not a plain file. " +
                                   run.said + "; name another file with -o.\r\n");
    }
}

}  // namespace
}  // namespace mchpack::testing
