// The page's environment: the files that the programs read and write, in memory, and one text of
// what they print, standard output and standard error in the order printed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::web {

// Serves the programs' file and console calls from memory, so that a run touches no real file
// system. Reads, writes and removals meet in `files`, while `directories` holds bare names; both
// are looked up by the exact text of the name. Printed lines gather in `messages`, which nothing
// in this class clears between runs.
class PageEnvironment final : public platform::Environment {
public:
    using Bytes = std::vector<std::uint8_t>;

    void printLine(std::string_view line) override { messages.append(line).append(report::kLineEnd); }
    void printErrorLine(std::string_view line) override { messages.append(line).append(report::kLineEnd); }

    std::optional<std::uint64_t> fileSize(std::string_view name) override {
        const auto found = files.find(name);
        if (found == files.end()) return std::nullopt;
        return found->second.size();
    }
    bool isDirectory(std::string_view name) override { return directories.contains(name); }

    bool readFile(std::string_view name, std::span<char> buffer, const platform::ChunkHandler& handler) override {
        const auto found = files.find(name);
        if (found == files.end()) return false;
        const Bytes& bytes = found->second;
        // The buffer must not be empty, or `at` would not advance. Ten bytes through a buffer of 4
        // reach the handler as 4, 4 and 2; an empty file gives no call at all.
        for (std::size_t at = 0; at < bytes.size(); at += buffer.size()) {
            const std::size_t size = std::min(buffer.size(), bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, buffer.begin());
            // A handler that returns false ends the reading early, and the result is still true:
            // false is kept for a name that is not in `files`.
            if (!handler(std::string_view(buffer.data(), size))) break;
        }
        return true;
    }
    void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        files[std::string(name)] = Bytes(bytes.begin(), bytes.end());
    }
    void createFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        // A directory of that name blocks the creation too, so one name cannot become both through
        // this call.
        if (files.contains(name) || directories.contains(name)) {
            throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::Exists, "File exists");
        }
        replaceFile(name, bytes);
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

    // `std::less<>` lets a string_view be looked up without building a string first.
    std::map<std::string, Bytes, std::less<>> files;
    std::set<std::string, std::less<>> directories;
    std::string messages;
};

}  // namespace mchpack::web
