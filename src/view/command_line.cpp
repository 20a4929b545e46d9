// The command line of mchview and mchxex, read argument by argument.
#include "view/command_line.h"

#include "report/messages.h"

namespace mchpack::view {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const OperandRule kSourceOperands{2, report::kViewExpectedSource, report::kViewOneSourceOnly};

namespace {

class Reader {
public:
    Reader(std::span<const std::string_view> arguments, const OwnOption& own, const OperandRule& rule)
        : arguments_(arguments), own_(own), rule_(rule) {}

    CommandLine read() {
        bool optionsEnded = false;
        while (next_ < arguments_.size()) {
            // Stepped past before the argument is handled, so that an option's value is the one
            // after it: for "-o out" at index 0, next_ is 1 when value() looks and 2 afterwards.
            const std::string_view argument = arguments_[next_++];
            if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
                line_.operands.push_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else {
                option(argument);
            }
        }
        if (!line_.help && !line_.version) {
            // The first problem is the one kept, so a bad option is reported ahead of a wrong
            // number of operands.
            if (line_.operands.empty()) line_.complain(std::string(rule_.missing));
            if (line_.operands.size() > rule_.most) line_.complain(std::string(rule_.tooMany));
        }
        return line_;
    }

private:
    void option(std::string_view argument) {
        // "--name=value" gives the value in the same argument.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // Cut at the first equals sign: "--output=a=b" gives the name "--output" and the value
        // "a=b". Without a cut, npos keeps the whole argument, as for "-o=x", which has a single
        // dash.
        const std::string_view name = argument.substr(0, equals);
        // Without an equals sign each call uses up a further argument, so an option must ask for
        // its value once, and a flag not at all.
        const OptionValue value = [&]() -> std::optional<std::string_view> {
            if (equals != std::string_view::npos) return argument.substr(equals + 1);
            if (next_ < arguments_.size()) return arguments_[next_++];
            line_.complain(report::filled(report::kViewNeedsValue, {name}));
            return std::nullopt;
        };
        if (bool* flag = flagOf(name)) {
            if (equals != std::string_view::npos)
                return line_.complain(report::filled(report::kViewTakesNoValue, {name}));
            *flag = true;
        } else if (name == "-o" || name == "--output") {
            if (const std::optional<std::string_view> out = value()) line_.output = std::string(*out);
        } else if (!own_(name, value, line_)) {
            // The shared options are matched first, so own_ is not asked about them.
            line_.complain(report::filled(report::kUnknownOption, {argument}));
        }
    }

    bool* flagOf(std::string_view name) {
        if (name == "--force") return &line_.force;
        if (name == "--help") return &line_.help;
        if (name == "--version") return &line_.version;
        return nullptr;
    }

    std::span<const std::string_view> arguments_;
    const OwnOption& own_;
    const OperandRule& rule_;
    std::size_t next_ = 0;
    CommandLine line_;
};

}  // namespace

CommandLine readCommandLine(std::span<const std::string_view> arguments, const OwnOption& own,
                            const OperandRule& rule) {
    return Reader(arguments, own, rule).read();
}

}  // namespace mchpack::view
