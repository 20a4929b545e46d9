// The typed errors that end a run; only the driver prints them and picks the exit status.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/messages.h"

namespace mchpack::report {

// A handled error: its lines go to standard output and the run ends with status 0.
class HandledStop : public std::exception {
public:
    explicit HandledStop(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    const std::vector<std::string>& lines() const noexcept { return lines_; }
    const char* what() const noexcept override { return "handled stop"; }

private:
    std::vector<std::string> lines_;
};

// Where an unhandled error arose: the report prints these codes as its place and frame lines.
// The low byte names the operation, the next byte the part of the run that called it.
enum class Place : std::uint32_t {
    LabelNumber = 0x00000101,
    OpenFile = 0x00000201,
    ReadFile = 0x00000202,
    CloseFile = 0x00000203,
    FileTest = 0x00000204,
    WriteStdout = 0x00000301,
    CreateOutput = 0x00000401,
    WriteOutput = 0x00000402,
    ReplaceOutput = 0x00000403,
    MakeDirectory = 0x00000404,
    OutOfMemory = 0x00000501,
    RasterPass = 0x00001002,
    InitPass = 0x00001006,
    PmgPass = 0x00001009,
    CombinedFile = 0x0000100A,
    MessageOutput = 0x0000100B,
    Run = 0x00001000,
};

// The report of an unhandled error has at most this many frame lines.
inline constexpr std::size_t kMaxFrames = 16;

// An unhandled error: reported on standard error, and the run ends with status 217.
class UnhandledError : public std::exception {
public:
    UnhandledError(std::string_view kind, std::string message, Place place)
        : kind_(kind), message_(std::move(message)), frames_{place} {}

    const std::string& kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    // The place of the error first, then the callers that the error passed through.
    const std::vector<Place>& frames() const noexcept { return frames_; }
    void addFrame(Place caller) {
        if (frames_.size() < kMaxFrames) frames_.push_back(caller);
    }
    UnhandledError&& withFrame(Place caller) && {
        addFrame(caller);
        return std::move(*this);
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string kind_;
    std::string message_;
    std::vector<Place> frames_;
};

// Which file operation failed; standard output counts as a file.
enum class FileOperation { Open, Read, Close, Create, Write, Replace, MakeDirectory, WriteStdout };

// Why it failed, as far as the programs tell causes apart: no access, no space, a file in the way of
// one that was to be new, a name that is no plain file (a FIFO, a device, a socket, a directory, a
// link that leads nowhere), or anything else; the system's own text, or the platform's words
// (kNotAPlainFile), describe the last two.
enum class FailureCause { AccessDenied, DiskFull, Exists, NotAFile, NoSuchFolder, ReadOnly, Other };

// A failed file operation as the platform reports it, in no program's words: each program turns it
// into a report of its own.
class FileFailure : public std::exception {
public:
    FileFailure(FileOperation operation, FailureCause cause, std::string systemText)
        : operation_(operation), cause_(cause), systemText_(std::move(systemText)) {}

    FileOperation operation() const noexcept { return operation_; }
    FailureCause cause() const noexcept { return cause_; }
    const std::string& systemText() const noexcept { return systemText_; }
    const char* what() const noexcept override { return systemText_.c_str(); }

private:
    FileOperation operation_;
    FailureCause cause_;
    std::string systemText_;
};

// A failed file operation in the programs' words: "Access denied", "Disk Full", or what the system said.
inline std::string failureText(const FileFailure& failure) {
    switch (failure.cause()) {
        case FailureCause::AccessDenied:
            return std::string(kAccessDenied);
        case FailureCause::DiskFull:
            return std::string(kDiskFull);
        case FailureCause::Exists:
        case FailureCause::NotAFile:
        case FailureCause::NoSuchFolder:
        case FailureCause::ReadOnly:
        case FailureCause::Other:
            break;
    }
    return failure.systemText();
}

// A failed read of `name` in the programs' words: `pattern` ("cannot read {}: {}; check that you may
// read it"), or, for a name that is no plain file, `notAFile`, whose advice fits it.
inline std::string readFailureText(std::string_view pattern, std::string_view notAFile, std::string_view name,
                                   const FileFailure& failure) {
    return filled(failure.cause() == FailureCause::NotAFile ? notAFile : pattern, {name, failureText(failure)});
}

// The advice for a failed write by its cause ("free some space or "), with its first letter a
// capital where it begins a sentence; empty where the cause has none of its own.
inline std::string writeAdvice(const FileFailure& failure, bool sentence = false) {
    std::string advice;
    switch (failure.cause()) {
        case FailureCause::DiskFull:
            advice = kAdviceDiskFull;
            break;
        case FailureCause::AccessDenied:
            advice = kAdviceAccessDenied;
            break;
        case FailureCause::NoSuchFolder:
            advice = kAdviceNoSuchFolder;
            break;
        case FailureCause::ReadOnly:
            advice = kAdviceReadOnly;
            break;
        case FailureCause::Exists:
        case FailureCause::NotAFile:
        case FailureCause::Other:
            break;
    }
    if (sentence && !advice.empty()) advice[0] = static_cast<char>(advice[0] - 'a' + 'A');
    return advice;
}

// The exit statuses of the process.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusUnhandled = 217;

}  // namespace mchpack::report
