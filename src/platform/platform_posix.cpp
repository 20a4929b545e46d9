// The POSIX calls behind the environment: stat, open, read, write, rename and SIGPIPE.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/temporary_file.h"
#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::platform {

namespace {

// Links are followed this many times at most, as the system itself follows them; a name that leads
// on further, or round in a loop, is not written.
constexpr int kMaxLinkDepth = 40;

// The cause of a failed file operation, as the programs tell causes apart.
report::FailureCause causeOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return report::FailureCause::AccessDenied;
        case ENOSPC:
        case EDQUOT:
            return report::FailureCause::DiskFull;
        case ENOENT:
        case ENOTDIR:
            return report::FailureCause::NoSuchFolder;
        case EROFS:
            return report::FailureCause::ReadOnly;
        default:
            return report::FailureCause::Other;
    }
}

[[noreturn]] void fail(report::FileOperation operation, int error) {
    throw report::FileFailure(operation, causeOf(error), std::strerror(error));
}

// Writes the line and its CR LF with as few calls as the descriptor allows. False on any failure,
// a write cut short to nothing included.
bool writeLine(int fd, std::string_view line) {
    std::array<iovec, 2> parts{{{const_cast<char*>(line.data()), line.size()},
                                {const_cast<char*>(report::kLineEnd.data()), report::kLineEnd.size()}}};
    std::size_t first = 0;
    while (first < parts.size()) {
        const ssize_t written = ::writev(fd, &parts[first], static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        auto left = static_cast<std::size_t>(written);
        while (first < parts.size() && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

// Closes a descriptor when it goes out of scope, unless it was closed on purpose.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Forgets the descriptor, which someone else now closes.
    void release() { fd_ = -1; }
    // Closes now and tells whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// What a name that is no plain file is instead, in the programs' words; nothing for a plain file.
std::optional<std::string_view> otherKindOf(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return report::kKindDirectory;
    if (S_ISFIFO(mode)) return report::kKindFifo;
    if (S_ISSOCK(mode)) return report::kKindSocket;
    return report::kKindDevice;
}

[[noreturn]] void failNotAFile(report::FileOperation operation, std::string_view kind) {
    throw report::FileFailure(operation, report::FailureCause::NotAFile,
                              report::filled(report::kNotAPlainFile, {kind}));
}

// Opens the name for reading without waiting on it (a FIFO without writer, a terminal), and refuses
// it before any read where it is no plain file, a directory included when `refuseDirectories` says so.
// -1 where there is no such file to open; `directoryOpened` tells a directory that was allowed.
int openPlainFile(const std::string& path, bool refuseDirectories, bool& directoryOpened) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        // A socket cannot be opened at all: it is told by what it is.
        const int error = errno;
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            failNotAFile(report::FileOperation::Open, report::kKindSocket);
        }
        errno = error;
        return -1;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail(report::FileOperation::Open, errno);
    const std::optional<std::string_view> kind = otherKindOf(status.st_mode);
    directoryOpened = S_ISDIR(status.st_mode);
    if (kind && (!directoryOpened || refuseDirectories)) failNotAFile(report::FileOperation::Open, *kind);
    // A plain file's reads never wait; they are made blocking again all the same.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) static_cast<void>(::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK));
    const int fd = file.get();
    file.release();
    return fd;
}

// One read(2) of at most `size` bytes, again where a signal cut it short; a failure ends the run.
// Gives the bytes read, 0 at the end, and -1 where the file is a directory, which opens but holds no
// bytes to read.
ssize_t readOnce(int fd, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0) return got;
        if (errno == EISDIR) return -1;
        if (errno != EINTR) fail(report::FileOperation::Read, errno);
    }
}

class PosixFileReader final : public FileReader {
public:
    explicit PosixFileReader(int fd) : file_(fd) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t got = readOnce(file_.get(), into.data() + done, into.size() - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    Descriptor file_;
};

void unlinkFile(const std::string& path) {
    ::unlink(path.c_str());
}
using OutputTemporary = TemporaryFile<unlinkFile>;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a newly created file gets: all may read and write it, as far as the umask allows.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The mode of a file that replaces the one of that status: its own, where it is a regular file.
mode_t modeReplacing(const struct stat& status) {
    return S_ISREG(status.st_mode) ? status.st_mode & 07777 : newFileMode();
}

// Where a write to a name lands, and the mode that the file written there is to have; what stands
// there now (nothing, where `exists` is false), and whether a link led there.
struct ReplaceTarget {
    std::string path;
    mode_t mode;
    bool exists = false;
    mode_t type = 0;
    bool throughLink = false;
};

// The file that a write to `path` reaches: links are followed, so that they stay links. The status
// of the last name looked at gives the mode, so that each name is looked at once. Links that lead
// round in a loop, or on through more than kMaxLinkDepth of them, are left as they are and the
// write fails, as opening the name would.
ReplaceTarget replaceTargetOf(std::string path) {
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return {path, newFileMode(), false, 0, depth > 0};
        if (!S_ISLNK(status.st_mode)) return {path, modeReplacing(status), true, status.st_mode & S_IFMT, depth > 0};
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) fail(report::FileOperation::Replace, errno);
        if (static_cast<std::size_t>(length) >= target.size()) continue;  // it grew since: look again
        const std::string_view next(target.data(), static_cast<std::size_t>(length));
        path = (next.front() == '/') ? std::string(next) : directoryOf(path).append("/").append(next);
    }
    fail(report::FileOperation::Replace, ELOOP);
}

// A name stood where a new file was to be put, and was left as it is.
[[noreturn]] void failExisting() {
    throw report::FileFailure(report::FileOperation::Replace, report::FailureCause::Exists, std::strerror(EEXIST));
}

// Puts the finished temporary file in place at `target`: over what stands there, or only where
// nothing does.
void putInPlace(OutputTemporary& temporary, const std::string& target, bool replace) {
    if (replace) {
        if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail(report::FileOperation::Replace, errno);
        temporary.keep();
        return;
    }
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.keep();
        return;
    }
    if (errno == EEXIST) failExisting();
    // A file system that cannot rename without replacing says so; a new link serves as well.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail(report::FileOperation::Replace, errno);
#endif
    // A second name for the temporary file is made only where none stands; the temporary name then
    // goes as the temporary file is dropped.
    if (::link(temporary.path().c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) failExisting();
        fail(report::FileOperation::Replace, errno);
    }
}

// Writes all of `bytes` to the descriptor; a write that takes nothing is a full disk.
void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(report::FileOperation::Write, errno);
        if (written == 0) fail(report::FileOperation::Write, ENOSPC);
        done += static_cast<std::size_t>(written);
    }
}

// Writes `bytes` to a new temporary file beside the file that a write to `name` reaches, then puts
// it in place there.
void writeFile(std::string_view name, std::span<const std::uint8_t> bytes, bool replace, bool plainOnly) {
    const ReplaceTarget replaced = replaceTargetOf(std::string(name));
    if (plainOnly && replaced.exists && !S_ISREG(replaced.type) && (replace || replaced.throughLink)) {
        failNotAFile(report::FileOperation::Replace, *otherKindOf(replaced.type));
    }
    if (plainOnly && !replaced.exists && replaced.throughLink) {
        failNotAFile(report::FileOperation::Replace, report::kKindDanglingLink);
    }
    const std::string& target = replaced.path;
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = directoryOf(target) + "/." + base + ".XXXXXX";
    Descriptor file(::mkstemp(pattern.data()));
    if (file.get() < 0) fail(report::FileOperation::Create, errno);
    OutputTemporary temporary(pattern);
    if (::fchmod(file.get(), replaced.mode) != 0) fail(report::FileOperation::Create, errno);

    writeAll(file.get(), bytes);
    if (!file.close()) fail(report::FileOperation::Write, errno);
    putInPlace(temporary, target, replace);
}

// Writes all of `bytes` into a new file at `path` and syncs it to the disk.
void writeSynced(const std::string& path, std::span<const std::uint8_t> bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode()));
    if (file.get() < 0) fail(report::FileOperation::Create, errno);
    writeAll(file.get(), bytes);
    if (::fsync(file.get()) != 0) fail(report::FileOperation::Write, errno);
    if (!file.close()) fail(report::FileOperation::Write, errno);
}

// Syncs a directory's entries to the disk, as far as the system allows.
void syncDirectory(const std::string& path) {
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) static_cast<void>(::fsync(directory.get()));
}

// The names in a directory, but for "." and ".."; nothing when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(const std::string& path) {
    DIR* listing = ::opendir(path.c_str());
    if (listing == nullptr) return std::nullopt;
    std::vector<std::string> names;
    // cppcheck-suppress readdirCalled
    while (const dirent* entry = ::readdir(listing)) {  // NOLINT(concurrency-mt-unsafe): one listing at a time
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// The path of `name` in `directory`.
std::string entryOf(const std::string& directory, std::string_view name) {
    std::string path = directory;
    path += '/';
    path += name;
    return path;
}

// Removes a directory that this run made, with the files in it.
void removeStaging(const std::string& path) {
    for (const std::string& name : namesIn(path).value_or(std::vector<std::string>{})) {
        ::unlink(entryOf(path, name).c_str());
    }
    ::rmdir(path.c_str());
}

// The directory's real path, when it is not the working directory or above it.
std::optional<std::string> exchangeablePath(const std::string& directory) {
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    const std::string real(resolved);
    std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    char* working = ::getcwd(nullptr, 0);
    const std::string here = working == nullptr ? std::string() : std::string(working);
    std::free(working);  // NOLINT(cppcoreguidelines-no-malloc): getcwd's own allocation
    const bool within = real == "/" || here == real || here.starts_with(real + "/");
    if (within) return std::nullopt;
    return real;
}

bool givenIn(std::span<const NamedFile> files, std::string_view name) {
    return std::any_of(files.begin(), files.end(), [&](const NamedFile& file) { return file.name == name; });
}

// The directory's other files, when all of them are plain files; nothing where any is not.
std::optional<std::vector<std::string>> otherPlainFiles(const std::string& path, std::span<const NamedFile> files) {
    const std::optional<std::vector<std::string>> names = namesIn(path);
    if (!names) fail(report::FileOperation::Replace, errno);
    std::vector<std::string> others;
    for (const std::string& name : *names) {
        if (givenIn(files, name)) continue;
        struct stat status {};
        if (::lstat(entryOf(path, name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        others.push_back(name);
    }
    return others;
}

// Fills the staging directory: the new files, synced, and links to the other files.
void fillStaging(const std::string& staging, const std::string& path, std::span<const NamedFile> files,
                 const std::vector<std::string>& others, mode_t mode) {
    if (::chmod(staging.c_str(), mode) != 0) fail(report::FileOperation::Create, errno);
    for (const NamedFile& file : files) writeSynced(entryOf(staging, file.name), file.bytes);
    for (const std::string& name : others) {
        if (::link(entryOf(path, name).c_str(), entryOf(staging, name).c_str()) != 0 && errno != ENOENT) {
            fail(report::FileOperation::Replace, errno);
        }
    }
    syncDirectory(staging);
}

// After the exchange the staging directory holds the set before: what someone put into the
// directory meanwhile went with it, and goes back.
void returnNewcomers(const std::string& staging, const std::string& path, std::span<const NamedFile> files,
                     const std::vector<std::string>& others) {
    for (const std::string& name : namesIn(staging).value_or(std::vector<std::string>{})) {
        if (givenIn(files, name) || std::find(others.begin(), others.end(), name) != others.end()) continue;
        static_cast<void>(::renameat2(AT_FDCWD, entryOf(staging, name).c_str(), AT_FDCWD, entryOf(path, name).c_str(),
                                      RENAME_NOREPLACE));
    }
}

}  // namespace

PlatformEnvironment::PlatformEnvironment() {
    // A write to a pipe without reader then fails with EPIPE, which the run reports as Disk Full.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    // A write past the file-size limit then fails with EFBIG, an ordinary write failure that the
    // run reports and cleans up after, rather than ending the process half-way through a file.
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

void PlatformEnvironment::printLine(std::string_view line) {
    if (!writeLine(STDOUT_FILENO, line)) {
        throw report::FileFailure(report::FileOperation::WriteStdout, report::FailureCause::DiskFull,
                                  "standard output is closed or full");
    }
}

void PlatformEnvironment::printErrorLine(std::string_view line) {
    // Nothing is left to tell a user whose standard error fails.
    static_cast<void>(writeLine(STDERR_FILENO, line));
}

std::optional<std::uint64_t> PlatformEnvironment::fileSize(std::string_view name) {
    struct stat status {};
    if (::stat(std::string(name).c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
}

bool PlatformEnvironment::isDirectory(std::string_view name) {
    struct stat status {};
    return ::stat(std::string(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PlatformEnvironment::readFile(std::string_view name, std::span<char> buffer, const ChunkHandler& handler) {
    // The file is opened without being looked at first: the common case takes no extra call, and
    // only a failure asks whether there was a file to open.
    const std::string path(name);
    bool directory = false;
    Descriptor file(keepsToPlainFiles() ? openPlainFile(path, false, directory)
                                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (!fileExists(path)) return false;
        fail(report::FileOperation::Open, error);
    }
    if (directory) return false;
    for (;;) {
        const ssize_t got = readOnce(file.get(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0 || !handler(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) break;
    }
    if (!file.close()) fail(report::FileOperation::Close, errno);
    return true;
}

std::unique_ptr<FileReader> PlatformEnvironment::openFile(std::string_view name) {
    const std::string path(name);
    bool directory = false;
    const int fd = openPlainFile(path, true, directory);
    if (fd < 0) {
        const int error = errno;
        if (!fileExists(path)) return nullptr;
        fail(report::FileOperation::Open, error);
    }
    return std::make_unique<PosixFileReader>(fd);
}

void PlatformEnvironment::replaceFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    writeFile(name, bytes, true, keepsToPlainFiles());
}

void PlatformEnvironment::createFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    writeFile(name, bytes, false, keepsToPlainFiles());
}

void PlatformEnvironment::makeDirectories(std::string_view path) {
    const std::string whole(path);
    // Each parent first: the path up to every slash that ends a name, then the whole path.
    for (std::size_t slash = whole.find('/', 1);; slash = whole.find('/', slash + 1)) {
        const std::string part = whole.substr(0, slash);
        struct stat status {};
        if (::stat(part.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) fail(report::FileOperation::MakeDirectory, ENOTDIR);
        } else if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            fail(report::FileOperation::MakeDirectory, errno);
        }
        if (slash == std::string::npos) break;
    }
}

void PlatformEnvironment::removeFile(std::string_view name) {
    unlinkFile(std::string(name));
}

void PlatformEnvironment::prepareMemory(std::span<std::byte> memory) {
#if defined(MADV_POPULATE_WRITE)
    // The whole pages that hold the memory; the bytes of others that share them are left as they are.
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(memory.data()) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory.data() + memory.size()) + pageSize - 1) & ~(pageSize - 1);
    // The first page is named by its address, as the system call takes it. Systems before Linux 5.14
    // refuse the request, and the pages come one fault at a time as before.
    void* const firstPage = reinterpret_cast<void*>(first);  // NOLINT(performance-no-int-to-ptr)
    static_cast<void>(::madvise(firstPage, end - first, MADV_POPULATE_WRITE));
#else
    static_cast<void>(memory);
#endif
}

bool PlatformEnvironment::outputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void PlatformEnvironment::showProgress(std::string_view line) {
    // Back to the line's start, the line, and the rest of the terminal's line cleared.
    const std::string text = "\r" + std::string(line) + "\033[K";
    static_cast<void>(::write(STDOUT_FILENO, text.data(), text.size()));
}

void PlatformEnvironment::replaceFileSet(std::string_view directory, std::span<const NamedFile> files) {
#if defined(RENAME_EXCHANGE)
    // The set is made whole in a new directory beside this one, with links to this one's other
    // files, and the two directories change places in one step. That takes a directory of plain
    // files only; any other is written file by file.
    // By its real path, so that "." and ".." have a parent; not where the process works in it,
    // whose working directory would go with the old one.
    const std::optional<std::string> real = exchangeablePath(std::string(directory));
    if (!real) return Environment::replaceFileSet(directory, files);
    const std::string& path = *real;
    const std::optional<std::vector<std::string>> others = otherPlainFiles(path, files);
    struct stat status {};
    if (others && ::stat(path.c_str(), &status) == 0) {
        const std::size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string staging = entryOf(directoryOf(path), "." + base + ".XXXXXX");
        if (::mkdtemp(staging.data()) == nullptr) fail(report::FileOperation::Create, errno);
        try {
            fillStaging(staging, path, files, *others, status.st_mode & 07777);
            const bool exchanged = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
            if (!exchanged && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                fail(report::FileOperation::Replace, errno);
            }
            if (exchanged) {
                syncDirectory(directoryOf(path));
                returnNewcomers(staging, path, files, *others);
            }
            removeStaging(staging);
            if (exchanged) return;
        } catch (...) {
            removeStaging(staging);
            throw;
        }
    }
#endif
    Environment::replaceFileSet(directory, files);
}

}  // namespace mchpack::platform
