// An environment whose files are those of one directory: a run inside it, without changing into it.
#pragma once

#include <string>
#include <utility>

#include "platform/environment.h"

namespace mchpack::platform {

// Hands every file name to `base` as a path inside `directory`; the two text streams are base's.
// A run through it reads and writes what the same run inside the directory would, and names the
// files in its messages just as that run does.
class DirectoryEnvironment : public Environment {
public:
    DirectoryEnvironment(Environment& base, std::string directory) : base_(base), directory_(std::move(directory)) {}

    void printLine(std::string_view line) override { base_.printLine(line); }
    void printErrorLine(std::string_view line) override { base_.printErrorLine(line); }
    std::optional<std::uint64_t> fileSize(std::string_view name) override { return base_.fileSize(path(name)); }
    bool isDirectory(std::string_view name) override { return base_.isDirectory(path(name)); }
    bool readFile(std::string_view name, std::span<char> buffer, const ChunkHandler& handler) override {
        return base_.readFile(path(name), buffer, handler);
    }
    std::unique_ptr<FileReader> openFile(std::string_view name) override { return base_.openFile(path(name)); }
    void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        base_.replaceFile(path(name), bytes);
    }
    void createFile(std::string_view name, std::span<const std::uint8_t> bytes) override {
        base_.createFile(path(name), bytes);
    }
    void makeDirectories(std::string_view name) override { base_.makeDirectories(path(name)); }
    void removeFile(std::string_view name) override { base_.removeFile(path(name)); }
    void prepareMemory(std::span<std::byte> memory) override { base_.prepareMemory(memory); }

private:
    std::string path(std::string_view name) const { return pathIn(directory_, name); }

    Environment& base_;
    std::string directory_;
};

}  // namespace mchpack::platform
