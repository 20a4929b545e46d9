// A whole directory and both standard streams in memory, so that tests can run conversions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::testing {

class MemoryEnvironment : public platform::Environment {
public:
    // Files by name; the bytes are handed to readers in chunks of `chunkSize`, or of the reader's
    // buffer size where that is smaller, copied into that buffer as a real read would.
    std::map<std::string, std::string, std::less<>> files;
    std::set<std::string, std::less<>> unreadable;  // exist, but reading them fails
    std::set<std::string, std::less<>> vanishing;   // exist when looked at, but are gone when read
    std::size_t chunkSize = 7;
    bool stdoutFails = false;
    bool stdoutRunsOutOfMemory = false;             // printing to standard output throws std::bad_alloc
    int stderrAllocationFailures = 0;               // so many prints to standard error throw std::bad_alloc first
    bool outputFails = false;                       // replacing any file fails
    std::set<std::string, std::less<>> unwritable;  // replacing these files fails
    // Files that someone else makes at these names after the run has looked for them, just before
    // the run puts its own file in place there.
    std::map<std::string, std::string, std::less<>> appearing;

    std::string out;  // standard output bytes
    std::string err;  // standard error bytes
    std::vector<std::string> filesRead;
    std::set<std::string, std::less<>> directories;  // made by makeDirectories, or there from the start

    void printLine(std::string_view line) override {
        if (stdoutRunsOutOfMemory) throw std::bad_alloc();
        if (stdoutFails)
            throw report::FileFailure(report::FileOperation::WriteStdout, report::FailureCause::DiskFull, "closed");
        out.append(line).append(report::kLineEnd);
    }
    void printErrorLine(std::string_view line) override {
        if (stderrAllocationFailures > 0) {
            --stderrAllocationFailures;
            throw std::bad_alloc();
        }
        err.append(line).append(report::kLineEnd);
    }
    std::optional<std::uint64_t> fileSize(std::string_view name) override {
        const auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second.size();
    }
    bool isDirectory(std::string_view name) override { return directories.contains(name); }
    bool readFile(std::string_view name, std::span<char> buffer, const platform::ChunkHandler& handler) override {
        const auto found = files.find(name);
        if (found == files.end() || vanishing.contains(name)) return false;
        filesRead.emplace_back(name);
        if (unreadable.contains(name)) {
            throw report::FileFailure(report::FileOperation::Read, report::FailureCause::Other, "Input/output error");
        }
        const std::string& bytes = found->second;
        const std::size_t chunk = std::min(chunkSize, buffer.size());
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::string_view piece = std::string_view(bytes).substr(at, chunk);
            std::copy(piece.begin(), piece.end(), buffer.begin());
            if (!handler(std::string_view(buffer.data(), piece.size()))) return true;
        }
        return true;
    }
    void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        if (outputFails || unwritable.contains(name))
            throw report::FileFailure(report::FileOperation::Write, report::FailureCause::DiskFull, "full");
        arrive(name);
        files[std::string(name)] = std::string(bytes.begin(), bytes.end());
    }
    void createFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        if (outputFails || unwritable.contains(name))
            throw report::FileFailure(report::FileOperation::Write, report::FailureCause::DiskFull, "full");
        arrive(name);
        if (files.contains(name) || directories.contains(name))
            throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::Exists, "File exists");
        files[std::string(name)] = std::string(bytes.begin(), bytes.end());
    }

    void makeDirectories(std::string_view path) override {
        if (files.contains(path)) {
            throw report::FileFailure(report::FileOperation::MakeDirectory, report::FailureCause::Other,
                                      "Not a directory");
        }
        directories.emplace(path);
    }
    void removeFile(std::string_view name) override {
        const auto found = files.find(name);
        if (found != files.end()) files.erase(found);
    }

    void arrive(std::string_view name) {
        const auto found = appearing.find(name);
        if (found == appearing.end()) return;
        files[found->first] = found->second;
        appearing.erase(found);
    }

    std::optional<std::string> file(std::string_view name) const {
        const auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
};

}  // namespace mchpack::testing
