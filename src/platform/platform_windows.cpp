// The Windows calls behind the environment: file attributes, CreateFile, ReadFile, WriteFile and
// MoveFileEx. Standard output is written as raw bytes, so CR LF is never doubled.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_names.h"
#include "platform/platform.h"
#include "platform/temporary_file.h"
#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::platform {

namespace {

// The cause of a failed file operation, as the programs tell causes apart.
report::FailureCause causeOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return report::FailureCause::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return report::FailureCause::DiskFull;
        case ERROR_PATH_NOT_FOUND:
            return report::FailureCause::NoSuchFolder;
        case ERROR_WRITE_PROTECT:
            return report::FailureCause::ReadOnly;
        default:
            return report::FailureCause::Other;
    }
}

// The system's own text of a failed file operation.
std::string failureText(DWORD error) {
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "Windows error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

[[noreturn]] void fail(report::FileOperation operation, DWORD error) {
    throw report::FileFailure(operation, causeOf(error), failureText(error));
}

bool writeAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (::WriteFile(handle, bytes.data(), wanted, &written, nullptr) == 0 || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool writeLine(DWORD stream, std::string_view line) {
    const HANDLE handle = ::GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    return writeAll(handle, line) && writeAll(handle, report::kLineEnd);
}

// Closes a handle when it goes out of scope, unless it was closed on purpose.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Gives the handle up to whoever closes it now.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

// Opens an existing entry, following links, for asking about it.
HANDLE openForQuery(const std::string& name) {
    return ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The file that a write to `name` reaches: a link stays a link and its target receives the file.
std::string followLinks(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
    Handle target(openForQuery(name));
    if (!target.valid()) return name;
    std::vector<char> path(MAX_PATH + 1);
    DWORD length = ::GetFinalPathNameByHandleA(target.get(), path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = ::GetFinalPathNameByHandleA(target.get(), path.data(), static_cast<DWORD>(path.size()), 0);
    }
    return (length == 0 || length >= path.size()) ? name : std::string(path.data(), length);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void deleteFile(const std::string& path) {
    ::DeleteFileA(path.c_str());
}
using OutputTemporary = TemporaryFile<deleteFile>;

// One ReadFile of at most `size` bytes, and at most what a DWORD counts; a failure ends the run.
// Gives the bytes read, 0 at the end.
DWORD readOnce(HANDLE file, void* into, std::size_t size) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (::ReadFile(file, into, chunk, &got, nullptr) == 0) fail(report::FileOperation::Read, ::GetLastError());
    return got;
}

}  // namespace

PlatformEnvironment::PlatformEnvironment() = default;

void PlatformEnvironment::printLine(std::string_view line) {
    if (!writeLine(STD_OUTPUT_HANDLE, line)) {
        throw report::FileFailure(report::FileOperation::WriteStdout, report::FailureCause::DiskFull,
                                  "standard output is closed or full");
    }
}

void PlatformEnvironment::printErrorLine(std::string_view line) {
    // Nothing is left to tell a user whose standard error fails.
    static_cast<void>(writeLine(STD_ERROR_HANDLE, line));
}

std::optional<std::uint64_t> PlatformEnvironment::fileSize(std::string_view name) {
    const std::string path(name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0) return std::nullopt;
    DWORD attributes = data.dwFileAttributes;
    DWORD sizeHigh = data.nFileSizeHigh;
    DWORD sizeLow = data.nFileSizeLow;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link counts by what it points to: a dangling link or a link to a directory is no file.
        Handle target(openForQuery(path));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!target.valid() || ::GetFileInformationByHandle(target.get(), &information) == 0) return std::nullopt;
        attributes = information.dwFileAttributes;
        sizeHigh = information.nFileSizeHigh;
        sizeLow = information.nFileSizeLow;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return (std::uint64_t{sizeHigh} << 32) | sizeLow;
}

bool PlatformEnvironment::isDirectory(std::string_view name) {
    const DWORD attributes = ::GetFileAttributesA(std::string(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string pathIn(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') path += '/';
    return path.append(name);
}

bool PlatformEnvironment::readFile(std::string_view name, std::span<char> buffer, const ChunkHandler& handler) {
    if (!fileExists(name)) return false;
    // Other programs may read the file meanwhile, but not write it.
    Handle file(::CreateFileA(std::string(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) fail(report::FileOperation::Open, ::GetLastError());
    if (keepsToPlainFiles() && ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw report::FileFailure(report::FileOperation::Open, report::FailureCause::NotAFile,
                                  report::filled(report::kNotAPlainFile, {report::kKindDevice}));
    }
    for (;;) {
        const DWORD got = readOnce(file.get(), buffer.data(), buffer.size());
        if (got == 0 || !handler(std::string_view(buffer.data(), got))) break;
    }
    if (!file.close()) fail(report::FileOperation::Close, ::GetLastError());
    return true;
}

namespace {

class WindowsFileReader final : public FileReader {
public:
    explicit WindowsFileReader(HANDLE file) : file_(file) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const DWORD got = readOnce(file_.get(), into.data() + done, into.size() - done);
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    Handle file_;
};

}  // namespace

std::unique_ptr<FileReader> PlatformEnvironment::openFile(std::string_view name) {
    if (isDirectory(name)) {
        throw report::FileFailure(report::FileOperation::Open, report::FailureCause::NotAFile,
                                  report::filled(report::kNotAPlainFile, {report::kKindDirectory}));
    }
    if (!fileExists(name)) return nullptr;
    Handle file(::CreateFileA(std::string(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) fail(report::FileOperation::Open, ::GetLastError());
    // A console, a pipe or a device is not read as a file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw report::FileFailure(report::FileOperation::Open, report::FailureCause::NotAFile,
                                  report::filled(report::kNotAPlainFile, {report::kKindDevice}));
    }
    return std::make_unique<WindowsFileReader>(file.release());
}

namespace {

// Writes `bytes` to a new temporary file beside the file that a write to `name` reaches, then moves
// it there: over what stands there, or only where nothing does.
void writeFile(std::string_view name, std::span<const std::uint8_t> bytes, bool replace, bool plainOnly) {
    const std::string target = followLinks(std::string(name));
    // A device's name is no file to write (Windows would say "Bad device type" or "Access denied").
    if (plainOnly && namesDevice(target)) {
        throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::NotAFile,
                                  report::filled(report::kNotAPlainFile, {report::kKindDevice}));
    }
    // A directory at the name is no file to replace; Windows itself would say only "Access denied".
    // (Where nothing may be replaced, it is in the way, as any file would be.)
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (plainOnly && replace && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::NotAFile,
                                  report::filled(report::kNotAPlainFile, {report::kKindDirectory}));
    }
    std::vector<char> temporaryName(MAX_PATH + 1);
    if (::GetTempFileNameA(directoryOf(target).c_str(), "mch", 0, temporaryName.data()) == 0) {
        fail(report::FileOperation::Create, ::GetLastError());
    }
    OutputTemporary temporary(temporaryName.data());
    Handle file(::CreateFileA(temporary.path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (!file.valid()) fail(report::FileOperation::Create, ::GetLastError());
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!writeAll(file.get(), content)) fail(report::FileOperation::Write, ::GetLastError());
    if (!file.close()) fail(report::FileOperation::Write, ::GetLastError());
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExA(temporary.path().c_str(), target.c_str(), flags) == 0) {
        const DWORD error = ::GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::Exists, failureText(error));
        }
        fail(report::FileOperation::Replace, error);
    }
    temporary.keep();
}

}  // namespace

void PlatformEnvironment::replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    writeFile(name, bytes, true, keepsToPlainFiles());
}

void PlatformEnvironment::createFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    writeFile(name, bytes, false, keepsToPlainFiles());
}

void PlatformEnvironment::makeDirectories(std::string_view path) {
    const std::string whole(path);
    // Each parent first: the path up to every separator that ends a name, then the whole path. A
    // drive ("C:") or the root is never made.
    for (std::size_t separator = whole.find_first_of("\\/", 1);;
         separator = whole.find_first_of("\\/", separator + 1)) {
        const std::string part = whole.substr(0, separator);
        const bool isDrive = part.size() == 2 && part[1] == ':';
        const DWORD attributes = ::GetFileAttributesA(part.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                fail(report::FileOperation::MakeDirectory, ERROR_DIRECTORY);
        } else if (!isDrive && ::CreateDirectoryA(part.c_str(), nullptr) == 0 &&
                   ::GetLastError() != ERROR_ALREADY_EXISTS) {
            fail(report::FileOperation::MakeDirectory, ::GetLastError());
        }
        if (separator == std::string::npos) break;
    }
}

void PlatformEnvironment::removeFile(std::string_view name) {
    deleteFile(std::string(name));
}

void PlatformEnvironment::prepareMemory(std::span<std::byte> /*memory*/) {
    // Windows provides pages as they are first written.
}

}  // namespace mchpack::platform
