// The two text streams that the line handlers write to, behind one seam.
#pragma once

#include <string_view>

namespace mchpack::report {

class Console {
public:
    // Writes one line and its CR LF to standard output at once; throws FileFailure (WriteStdout) on
    // failure.
    virtual void printLine(std::string_view line) = 0;
    // Writes one line and its CR LF to standard error; failures there are ignored.
    virtual void printErrorLine(std::string_view line) = 0;

    virtual ~Console() = default;
};

// Says that memory ran out, in a line that takes no memory to print; a failure to print it
// leaves nothing else to try.
inline void sayOutOfMemory(Console& console, std::string_view line) noexcept {
    try {
        console.printErrorLine(line);
    } catch (...) {  // NOLINT(bugprone-empty-catch): standard error was the last way to say it
    }
}

}  // namespace mchpack::report
