// The machine's own calls, behind the environment: platform_posix.cpp or platform_windows.cpp.
#pragma once

#include "platform/environment.h"

namespace mchpack::platform {

// The real file system and standard streams of the process.
class PlatformEnvironment final : public Environment {
public:
    // Sets up the process: a reader that closes standard output, or a file-size limit, must not
    // kill it by a signal.
    PlatformEnvironment();

    void printLine(std::string_view line) override;
    void printErrorLine(std::string_view line) override;
    std::optional<std::uint64_t> fileSize(std::string_view name) override;
    bool isDirectory(std::string_view name) override;
    bool readFile(std::string_view name, std::span<char> buffer, const ChunkHandler& handler) override;
    std::unique_ptr<FileReader> openFile(std::string_view name) override;
    void replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) override;
    void createFile(std::string_view name, std::span<const std::uint8_t> bytes) override;
    void makeDirectories(std::string_view path) override;
    void removeFile(std::string_view name) override;
    void prepareMemory(std::span<std::byte> memory) override;
#if !defined(_WIN32)
    bool outputIsTerminal() override;
    void showProgress(std::string_view line) override;
    void replaceFileSet(std::string_view directory, std::span<const NamedFile> files) override;
#endif
};

}  // namespace mchpack::platform
