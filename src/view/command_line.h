// The command line of mchview and mchxex: their SOURCEs and the options that both take.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mchpack::view {

struct CommandLine {
    bool force = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> output;
    std::vector<std::string_view> operands;
    std::string problem;  // a usage error, when not empty

    // Keeps the first problem said.
    void complain(std::string text) {
        if (problem.empty()) problem = std::move(text);
    }
};

// Takes an option's value: the rest of "--name=value", or the next argument; nothing, with the
// problem said, where there is none.
using OptionValue = std::function<std::optional<std::string_view>()>;
// A program's own option, by its name: false where the program has no such option.
using OwnOption = std::function<bool(std::string_view name, const OptionValue& value, CommandLine& line)>;

// Reads the arguments: operands, "--" ending the options, --force, --help, --version, -o or
// --output OUT, and the program's own options; then, unless --help or --version is asked, that
// there are one or two SOURCEs.
CommandLine readCommandLine(std::span<const std::string_view> arguments, const OwnOption& own);

}  // namespace mchpack::view
