// Fuzzes the listing line splitter with any bytes cut into chunks of any sizes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/line_splitter.h"

using namespace mchpack;

namespace {

using Lines = std::vector<std::string>;

// The same rules, byte by byte: a plain reading of the line-end table.
Lines referenceSplit(std::string_view bytes) {
    Lines lines;
    std::string line;
    bool any = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1A') break;
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            any = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        line.push_back(c);
        any = true;
    }
    if (any) lines.push_back(line);
    return lines;
}

// A handler that takes in, where they stand, the lines whose first byte is even, and is handed the
// others. Like every reader it takes in no empty line: a Ctrl-Z ends only a line that has bytes.
struct EvenReader {
    Lines& lines;
    void operator()(std::string_view line) const { lines.emplace_back(line); }
    std::size_t readWhole(std::string_view rest) const {
        if (rest.empty() || rest.front() % 2 != 0) return text::kNotTakenIn;
        const std::size_t end = text::findLineEnd(rest, 0);
        if (end == 0 || end == rest.size()) return text::kNotTakenIn;
        lines.emplace_back(rest.substr(0, end));
        return end;
    }
};

// Splits `bytes` in chunks of 1 to 17 bytes, their sizes drawn from `chunkSeed`.
template <typename Handler>
void splitInChunks(std::string_view bytes, unsigned chunkSeed, const Handler& handler) {
    text::ListingSplitter splitter;
    std::size_t at = 0;
    while (at < bytes.size()) {
        chunkSeed = chunkSeed * 1103515245U + 12345U;
        const std::size_t chunk = 1 + (chunkSeed >> 16) % 17;
        if (!splitter.feed(bytes.substr(at, chunk), handler)) break;
        at += chunk;
    }
    splitter.finish(handler);
}

}  // namespace

// Input: a byte that seeds the chunk sizes, then the listing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    Lines lines;
    splitInChunks(bytes, data[0], [&](std::string_view line) { lines.emplace_back(line); });
    FUZZ_CHECK(lines == referenceSplit(bytes));

    // A handler that takes some lines in where they stand gets the same lines.
    Lines readLines;
    splitInChunks(bytes, data[0], EvenReader{readLines});
    FUZZ_CHECK(readLines == lines);

    // Joined, the lines are the bytes before the first Ctrl-Z without their line ends.
    std::string joined;
    for (const std::string& line : lines) joined += line;
    std::string expected;
    for (char c : bytes.substr(0, bytes.find('\x1A'))) {
        if (c != '\r' && c != '\n') expected.push_back(c);
    }
    FUZZ_CHECK(joined == expected);
    return 0;
}
