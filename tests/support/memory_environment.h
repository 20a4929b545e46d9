// A whole directory and both standard streams in memory, so that tests can run conversions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/environment.h"
#include "run/errors.h"
#include "run/messages.h"

namespace mchpack::testing {

class MemoryEnvironment : public run::Environment {
public:
    // Files by name; the bytes are handed to readers in chunks of `chunkSize`.
    std::map<std::string, std::string, std::less<>> files;
    std::set<std::string, std::less<>> unreadable;  // exist, but reading them fails
    std::size_t chunkSize = 7;
    bool stdoutFails = false;
    bool outputFails = false;  // replacing a file fails

    std::string out;  // standard output bytes
    std::string err;  // standard error bytes
    std::vector<std::string> filesRead;

    void printLine(std::string_view line) override {
        if (stdoutFails)
            throw run::UnhandledError(run::kInOutErrorKind, std::string(run::kDiskFull), run::Place::WriteStdout);
        out.append(line).append(run::kLineEnd);
    }
    void printErrorLine(std::string_view line) override { err.append(line).append(run::kLineEnd); }
    bool fileExists(std::string_view name) override { return files.find(name) != files.end(); }
    void readFile(std::string_view name, const run::ChunkHandler& handler) override {
        filesRead.emplace_back(name);
        if (unreadable.contains(name)) {
            throw run::UnhandledError(run::kInOutErrorKind, "Input/output error", run::Place::ReadFile);
        }
        const std::string& bytes = files.find(name)->second;
        for (std::size_t at = 0; at < bytes.size(); at += chunkSize) {
            if (!handler(std::string_view(bytes).substr(at, chunkSize))) return;
        }
    }
    void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        if (outputFails)
            throw run::UnhandledError(run::kInOutErrorKind, std::string(run::kDiskFull), run::Place::WriteOutput);
        files[std::string(name)] = std::string(bytes.begin(), bytes.end());
    }

    std::optional<std::string> file(std::string_view name) const {
        const auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
};

}  // namespace mchpack::testing
