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

// How many operands a program takes, at least one, and what it says where there are none or more.
struct OperandRule {
    std::size_t most;
    std::string_view missing;
    std::string_view tooMany;
};
// One or two SOURCEs, as mchview and mchxex take them.
extern const OperandRule kSourceOperands;

// Reads the arguments: operands, "--" ending the options, --force, --help, --version, -o or
// --output OUT, and the program's own options; then, unless --help or --version is asked, that
// the operands keep to the rule.
CommandLine readCommandLine(std::span<const std::string_view> arguments, const OwnOption& own,
                            const OperandRule& rule = kSourceOperands);

}  // namespace mchpack::view
