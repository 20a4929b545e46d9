// Splitting listings into lines, wherever the chunks of bytes end.
#include "text/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mchpack::text {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// A handler that takes in the lines that start with "w" where they stand, as the raster listing's
// loads and stores are, and is handed every other line.
struct WReader {
    Lines& lines;

    void operator()(std::string_view line) const { lines.emplace_back(line); }
    std::size_t readWhole(std::string_view rest) const {
        if (rest.empty() || rest.front() != 'w') return kNotTakenIn;
        const std::size_t end = findLineEnd(rest, 0);
        if (end == rest.size()) return kNotTakenIn;
        lines.emplace_back(rest.substr(0, end));
        return end;
    }
};
static_assert(WholeLineReader<const WReader&>);

// Splits `bytes` handed over in pieces of `chunk` bytes (0: all at once), with a handler made by
// `handlerFor` from the lines it is to collect.
template <typename HandlerFor>
Lines split(const std::string& bytes, std::size_t chunk, HandlerFor handlerFor) {
    Lines lines;
    const auto collect = handlerFor(lines);
    ListingSplitter splitter;
    if (chunk == 0) chunk = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        if (!splitter.feed(std::string_view(bytes).substr(at, chunk), collect)) break;
    }
    splitter.finish(collect);
    return lines;
}

struct SplitCase {
    const char* name;  // cppcheck-suppress unusedStructMember ; names the test case
    std::string bytes;
    Lines lines;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheSameLinesWhereverTheChunksEnd) {
    const SplitCase& c = GetParam();
    const auto collector = [](Lines& lines) { return [&lines](std::string_view line) { lines.emplace_back(line); }; };
    const auto wReader = [](Lines& lines) { return WReader{lines}; };
    for (std::size_t chunk = 0; chunk <= c.bytes.size() + 1; ++chunk) {
        EXPECT_EQ(split(c.bytes, chunk, collector), c.lines) << "chunks of " << chunk;
        EXPECT_EQ(split(c.bytes, chunk, wReader), c.lines) << "chunks of " << chunk << ", lines taken in";
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitTest,
    ::testing::Values(SplitCase{"Lf", "a\nbb\n", {"a", "bb"}}, SplitCase{"CrLf", "a\r\nbb\r\n", {"a", "bb"}},
                      SplitCase{"LoneCr", "a\rbb\r", {"a", "bb"}},
                      SplitCase{"MixedInOneFile", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      SplitCase{"NoEndAfterLastLine", "a\nlast", {"a", "last"}},
                      SplitCase{"LfThenCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"CrCrLfIsTwoEnds", "a\r\r\nb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\n\n x\n\n", {"", "", " x", ""}}, SplitCase{"EmptyFile", "", {}},
                      SplitCase{"OnlyALineEnd", "\r\n", {""}},
                      SplitCase{"CtrlZEndsTheListing",
                                "a\nb\x1A"
                                "c\nd\n",
                                {"a", "b"}},
                      SplitCase{"CtrlZFirst",
                                "\x1A"
                                "a\n",
                                {}},
                      SplitCase{"CtrlZAfterALineEnd", "a\r\n\x1A\r\nb", {"a"}},
                      SplitCase{"CtrlZAfterACr", "a\r\x1A\nb", {"a"}},
                      SplitCase{"NulBelongsToTheLine", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
                      SplitCase{"LongLineWhole", std::string(300, 'x') + "\n", {std::string(300, 'x')}},
                      SplitCase{"LinesTakenInWhereTheyStand",
                                "w1\r\nxw\nw2\rw3\nw4\r\n\r\nxww\nw5",
                                {"w1", "xw", "w2", "w3", "w4", "", "xww", "w5"}},
                      SplitCase{"CtrlZAfterALineTakenIn",
                                "w1\x1A"
                                "w2\n",
                                {"w1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first line end from any start, a block at a time: in the first block, in a later one, at the
// text's end and past it.
TEST(FindLineEndTest, FindsTheFirstLineEndFromAnyStart) {
    const std::string text = "ab\ncd\r\n" + std::string(20, 'x') + "\x1A" + std::string(40, 'y') + "\r" + "zz";
    const auto naive = [&](std::size_t at) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r' && text[at] != '\x1A') ++at;
        return at;
    };
    for (std::size_t at = 0; at <= text.size(); ++at) EXPECT_EQ(findLineEnd(text, at), naive(at)) << at;
}

TEST(NextLineStartTest, StepsPastEachLineEndOrLeavesItToTheSplitter) {
    const struct {
        std::string_view text;
        std::size_t end;
        std::size_t next;
    } cases[] = {
        {"a\r\nb", 1, 3},
        {"a\r\n", 1, 3},
        {"a\rb", 1, 2},
        {"a\r\rb", 1, 2},
        {"a\nb", 1, 2},
        {"a\n", 1, 2},
        {"a\n\r", 1, 2},
        {"a\r", 1, kNotTakenIn},
        {"a\x1A", 1, kNotTakenIn},
        {"a\x1A\nb", 1, kNotTakenIn},
    };
    for (const auto& c : cases) EXPECT_EQ(nextLineStart(c.text, c.end), c.next) << "at " << c.end << " of " << c.text;
}

TEST(SplitterTest, WantsNoMoreBytesAfterCtrlZ) {
    ListingSplitter splitter;
    Lines lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    EXPECT_TRUE(splitter.feed("a\n", collect));
    EXPECT_FALSE(
        splitter.feed("b\x1A"
                      "c",
                      collect));
    EXPECT_FALSE(splitter.feed("d\n", collect));
    splitter.finish(collect);
    EXPECT_EQ(lines, (Lines{"a", "b"}));
}

// The line end after a comment, found in the same pass as a label word in it: the same answer as
// looking for the one, then the other, wherever the word and the line end stand in the blocks.
TEST(FindLineEndUnlessWordTest, AgreesWithAPlainSearchWhereverWordAndLineEndStand) {
    const auto plain = [](std::string_view text, std::size_t at) {
        const std::size_t end = text.find_first_of("\n\r\x1A", at);
        if (end == std::string_view::npos) return kNotTakenIn;
        for (std::size_t place = at; place + 4 <= end; ++place) {
            std::string lower(text.substr(place, 4));
            for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (lower == "line") return kNotTakenIn;
        }
        return end;
    };
    // Bytes that are near the word or the line ends without being them: first letters, pairs, the
    // word cut short, bytes that differ from a letter in bit 5 only, and high bytes.
    const std::string filler = "; 210 (spr=162) li LIN fiLLer \xCC\xEC\x0C\x2C lINf l\xE9ne cycles";
    for (const std::string_view word : {"", "lInE", "LINE"}) {
        for (const std::string_view end : {"", "\r\n", "\n", "\r", "\x1A"}) {
            for (std::size_t length = 0; length <= filler.size(); length += 3) {
                for (std::size_t place = 0; place <= length; ++place) {
                    std::string text = filler.substr(0, length);
                    text.insert(place, word);
                    text += end;
                    text += "line";  // the next line's word is not this line's
                    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
                        if (at > text.size()) continue;
                        ASSERT_EQ(findLineEndUnlessWord(text, at, "line"), plain(text, at))
                            << "word " << word << " at " << place << " of " << length << ", from " << at;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace mchpack::text
