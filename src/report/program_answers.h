// What mchunpack and mchview answer alike: a usage error, --help and --version, and the ends of a
// run that nothing else is left to say (standard output failing, memory running out).
#pragma once

#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "report/console.h"
#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::report {

// A program's own texts for those answers.
struct ProgramTexts {
    std::string_view name;                   // begins every message of the program
    std::span<const std::string_view> help;  // --help, line by line
    std::string_view tryHelp;                // follows a usage error
    std::string_view outOfMemory;            // the whole line that says memory ran out
    std::string_view version;

    // A line of the program's own: its name, then the text.
    std::string says(std::string_view text) const { return std::string(name) + ": " + std::string(text); }
};

// The statuses those answers give.
inline constexpr int kStatusAnswered = 0;
inline constexpr int kStatusUsage = 2;

// Answers a usage problem, --help or --version, in that order; nothing when the request asks for
// none of them and the program's own work can begin.
inline std::optional<int> answerCommonRequest(Console& console, const ProgramTexts& texts, std::string_view problem,
                                              bool help, bool version) {
    if (!problem.empty()) {
        console.printErrorLine(texts.says(problem));
        console.printErrorLine(texts.tryHelp);
        return kStatusUsage;
    }
    if (help) {
        for (std::string_view line : texts.help) console.printLine(line);
        return kStatusAnswered;
    }
    if (version) {
        console.printLine(std::string(texts.name) + " " + std::string(texts.version));
        return kStatusAnswered;
    }
    return std::nullopt;
}

// Runs the program's work and gives its status; when standard output fails or memory runs out,
// says so on standard error as far as it can and gives the usage status.
template <typename Work>
int runProgram(Console& console, const ProgramTexts& texts, Work work) {
    try {
        try {
            return work();
        } catch (const FileFailure& failure) {
            // Standard output failed: nothing else is left to say it with.
            console.printErrorLine(texts.says(filled(kCannotWriteStdout, {failureText(failure)})));
        }
    } catch (const std::bad_alloc&) {
        sayOutOfMemory(console, texts.outOfMemory);
    }
    return kStatusUsage;
}

}  // namespace mchpack::report
