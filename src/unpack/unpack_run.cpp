// mchunpack's run: options, the reading and checking of the file, and the four files written.
#include "unpack/unpack_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "output/combined_file.h"
#include "output/combined_file_reader.h"
#include "report/errors.h"
#include "report/messages.h"
#include "report/program_answers.h"
#include "unpack/candidate_file.h"

namespace mchpack::unpack {

namespace {

// What the command line asks for.
struct Request {
    bool check = false;
    bool force = false;
    bool help = false;
    bool version = false;
    std::vector<std::string_view> operands;
    std::string problem;  // a usage error, when not empty
};

// Reads to the last argument even after a problem, and keeps the first problem found. The operands
// are counted after the loop, since an option that changes the count may follow them, as in
// "picture --check".
Request parse(std::span<const std::string_view> arguments) {
    Request request;
    bool optionsEnded = false;
    for (std::string_view argument : arguments) {
        // The size test comes before front(), which must not be called on an empty argument, and
        // it makes a lone "-" an operand. After "--", even "--check" is taken as a file name.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            request.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--check") {
            request.check = true;
        } else if (argument == "--force") {
            request.force = true;
        } else if (argument == "--help") {
            request.help = true;
        } else if (argument == "--version") {
            request.version = true;
        } else if (request.problem.empty()) {
            request.problem = report::filled(report::kUnknownOption, {argument});
        }
    }
    // A check takes the file alone, unpacking the file and a directory. So "--check a b" is a
    // usage error, with 2 operands against 1 wanted, and so is "a" by itself, with 1 against 2.
    const std::size_t wanted = request.check ? 1 : 2;
    if (request.problem.empty() && !request.help && !request.version && request.operands.size() != wanted) {
        request.problem = request.check ? report::kUnpackCheckTakesOneFile : report::kUnpackExpectedFileAndDir;
    }
    if (request.problem.empty() && request.check && request.force) request.problem = report::kUnpackCheckWithForce;
    return request;
}

// runUnpack passes on the status from answerCommonRequest unchanged, next to those that Unpacker
// returns. If the two sets of numbers drifted apart, one exit status could mean two things.
static_assert(kStatusDone == report::kStatusAnswered && kStatusTrouble == report::kStatusUsage,
              "help, version and usage errors end as the program's own statuses say");
constexpr report::ProgramTexts kTexts{report::kUnpackName, report::kUnpackHelp, report::kUnpackTryHelp,
                                      report::kUnpackOutOfMemory, MCHPACK_VERSION};

class Unpacker {
public:
    // Needs at least one operand, as front() on an empty list is undefined. The request and the
    // environment are kept by reference, so both must outlive this object.
    Unpacker(const Request& request, platform::Environment& environment)
        : request_(request), environment_(environment), file_(request.operands.front()) {}

    int run() {
        // Asked before the read, so that a directory gets its own message rather than that of a
        // failed read.
        if (environment_.isDirectory(file_))
            return trouble(report::filled(report::kCannotRead, {file_, report::kUnpackIsDirectory}));
        std::optional<CandidateFile> read;
        try {
            read = readCandidateFile(environment_, file_);
        } catch (const report::FileFailure& failure) {
            return trouble(
                report::readFailureText(report::kCannotReadBecause, report::kCannotReadNotAFile, file_, failure));
        }
        if (!read) return trouble(report::filled(report::kCannotRead, {file_, report::kUnpackNotAFile}));
        // A wrong size counts as a departure too, so past this line the bytes handed to
        // unpackCombinedFile have exactly the length of a combined file.
        if (!read->departures.empty()) return refuse(read->departures);
        // A check must end here: it has one operand, and write reads a second.
        if (request_.check) {
            environment_.printLine(report::filled(report::kUnpackRebuildable, {file_}));
            return kStatusDone;
        }
        return write(output::unpackCombinedFile(read->bytes, file_));
    }

private:
    int trouble(const std::string& text) {
        environment_.printErrorLine(kTexts.says(text));
        return kStatusTrouble;
    }

    int refuse(const std::vector<output::Departure>& departures) {
        // A check reports on standard output, as its answer; a refused unpacking on standard error.
        const auto print = [&](const std::string& line) {
            if (request_.check) {
                environment_.printLine(line);
            } else {
                environment_.printErrorLine(line);
            }
        };
        print(kTexts.says(report::filled(report::kUnpackRefused, {file_})));
        for (const std::string& line : output::describeDepartures(departures)) print(line);
        print(std::string(report::kUnpackRefusedAdvice));
        if (!request_.check) print(std::string(report::kUnpackNothingWritten));
        return kStatusRefused;
    }

    // Makes the directory, looks at what it holds, then writes, and gives up at the first step
    // that fails. No file is written until all four names have been looked up.
    int write(const output::Listings& listings) {
        const std::string_view directory = request_.operands[1];
        try {
            environment_.makeDirectories(directory);
        } catch (const report::FileFailure& failure) {
            return trouble(
                report::filled(report::kUnpackCannotMakeDirectory, {directory, report::failureText(failure)}));
        }
        // Points at the strings of the listings instead of copying them; they live until write
        // returns. The order here is also the order of writing and of the names in messages.
        const std::array<std::pair<std::string_view, const std::string*>, 4> files{{
            {report::kRasterListing, &listings.raster},
            {report::kInitListing, &listings.init},
            {report::kPmgListing, &listings.pmg},
            {report::kBitmapFile, &listings.bitmap},
        }};
        // Collected in full rather than stopping at the first, because the refusal lists them all
        // and failedWrite needs them to tell a replaced file from a new one.
        std::vector<std::string_view> existing;
        for (const auto& [name, content] : files) {
            if (environment_.fileExists(platform::pathIn(directory, name))) existing.push_back(name);
        }
        if (!existing.empty() && !request_.force) {
            return trouble(report::filled(report::kUnpackAlreadyHolds, {directory, report::listOf(existing)}));
        }
        std::vector<std::string_view> written;
        for (const auto& [name, content] : files) {
            const std::string path = platform::pathIn(directory, name);
            try {
                // Without --force a file is only ever put where none stands, also one made after the
                // look above.
                environment_.putFile(path, {reinterpret_cast<const std::uint8_t*>(content->data()), content->size()},
                                     request_.force);
            } catch (const report::FileFailure& failure) {
                return failedWrite(path, failure, directory, written, existing);
            }
            // Added only once putFile has returned, so a file whose write failed is not in the
            // list and failedWrite does not remove it.
            written.push_back(name);
        }
        environment_.printLine(report::filled(report::kUnpackWrote, {report::listOf(written), directory, file_}));
        return kStatusDone;
    }

    // A write failed: the files that this run made are removed again; those it replaced (with
    // --force) cannot be given back, and the message says which they are.
    int failedWrite(const std::string& path, const report::FileFailure& failure, std::string_view directory,
                    const std::vector<std::string_view>& written, const std::vector<std::string_view>& existing) {
        // Say the first two files were written with --force, the third failed, and of those two
        // only the first stood there before: the first goes into this list and the second is
        // removed.
        std::vector<std::string_view> replaced;
        for (std::string_view name : written) {
            if (std::find(existing.begin(), existing.end(), name) != existing.end()) {
                replaced.push_back(name);
            } else {
                environment_.removeFile(platform::pathIn(directory, name));
            }
        }
        const bool inTheWay = failure.cause() == report::FailureCause::Exists;
        std::string message = inTheWay
                                  ? report::filled(report::kUnpackInTheWay, {path})
                                  : report::filled(report::kUnpackCannotWrite, {path, report::failureText(failure)});
        message += replaced.empty() ? report::filled(report::kUnpackNothingLeft, {directory})
                                    : report::filled(report::kUnpackAlreadyReplaced, {report::listOf(replaced)});
        if (inTheWay) return trouble(message.append(report::kUnpackInTheWayAdvice));
        const std::string advice = report::writeAdvice(failure, true);
        // The advice and the closing sentence meet at one letter: a capital "C" when there is no
        // advice, a small "c" after it when there is.
        return trouble(message + report::filled(report::kUnpackWriteAdvice, {advice.empty() ? "C" : advice + "c"}));
    }

    const Request& request_;
    platform::Environment& environment_;
    std::string file_;
};

}  // namespace

int runUnpack(std::span<const std::string_view> arguments, platform::Environment& environment) {
    return report::runProgram(environment, kTexts, [&] {
        const Request request = parse(arguments);
        // An answered request never reaches Unpacker, whose constructor needs an operand that
        // parse does not insist on with --help or --version.
        const std::optional<int> answered =
            report::answerCommonRequest(environment, kTexts, request.problem, request.help, request.version);
        return answered ? *answered : Unpacker(request, environment).run();
    });
}

}  // namespace mchpack::unpack
