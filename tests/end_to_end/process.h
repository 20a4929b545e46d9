// Runs the built programs in a directory and collects their status and both streams.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mchpack::testing {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "mchpack-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the entries of a directory.
inline std::set<std::string> namesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

inline void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the bundled sample picture's four inputs into `directory` with its script; the script's
// exit status.
inline int writeSample(const fs::path& directory) {
    const std::string command = "sh '" MCHPACK_SAMPLE_SCRIPT "' '" + directory.string() + "' > /dev/null";
    return std::system(command.c_str());  // NOLINT(cert-env33-c): running the script is the test
}

// Where the converter's standard output goes.
enum class Stdout { Captured, DevFull, PipeWithoutReader };

struct Outcome {
    std::optional<int> status;  // the exit status; empty when a signal ended the process
    int signal = 0;
    std::string out;
    std::string err;
    double seconds = 0;     // from the start to the end, on the wall's clock
    long peakKiB = 0;       // the largest resident memory it had  // NOLINT(google-runtime-int): rusage's type
    bool timedOut = false;  // killed at kRunDeadline, as a run that would not end
};

// A run that has not ended after this many seconds is killed: a test of a program that waits for
// ever fails, rather than waiting with it.
inline constexpr double kRunDeadline = 120;

// The user and group that runs the converter when a test takes the rights of an ordinary user away.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

enum class User { Same, Unprivileged };

// A program under test: the one this build made, unless the variable `variable` names another (a
// Windows .exe, say), which then runs through MCHPACK_TEST_LAUNCHER (wine) when that is set.
inline std::string programPath(const char* variable, const char* built) {
    const char* other = std::getenv(variable);
    return other != nullptr && *other != '\0' ? other : built;
}

inline std::string converterPath() {
    return programPath("MCHPACK_TEST_BINARY", MCHPACK_BINARY);
}

inline std::string unpackerPath() {
    return programPath("MCHUNPACK_TEST_BINARY", MCHUNPACK_BINARY);
}

inline std::string viewerPath() {
    return programPath("MCHVIEW_TEST_BINARY", MCHVIEW_BINARY);
}

inline std::string xexPath() {
    return programPath("MCHXEX_TEST_BINARY", MCHXEX_BINARY);
}

inline std::string optPath() {
    return programPath("MCHOPT_TEST_BINARY", MCHOPT_BINARY);
}

// A copy of `binary` in `directory`, which every user may enter: the build tree may lie below a
// directory that only its owner may enter (a clone made in `mktemp -d`, say), and an unprivileged
// user must still reach the program.
inline std::string reachableCopy(const std::string& binary, const TemporaryDirectory& directory) {
    fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = directory.path() / fs::path(binary).filename();
    fs::copy_file(binary, copy);
    return copy.string();
}

// How large a file the program may write, when it is limited: a write past the limit fails with
// EFBIG, as the programs ignore SIGXFSZ themselves (a shell's ulimit -f does not), and one that
// crosses it is cut short there.
using FileSizeLimit = std::optional<rlim_t>;

// Sets the file-size limit of this process, to be the program's; false where it cannot. Wine's own
// processes are not the program's: under it, the signal is ignored for them.
inline bool limitFileSize(rlim_t size, bool underLauncher) {
    const rlimit limit{size, size};
    if (underLauncher && std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return false;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Waits for the child to end, killing it at kRunDeadline; gives its raw status, and puts its time and
// its peak of memory into `outcome`.
inline int waitFor(pid_t child, Outcome& outcome) {
    int raw = 0;
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (::wait4(child, &raw, WNOHANG, &usage) == 0) {
        if (elapsed() > kRunDeadline && !outcome.timedOut) {
            outcome.timedOut = true;
            ::kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.seconds = elapsed();
    outcome.peakKiB = usage.ru_maxrss;
    return raw;
}

// Runs `program` with `arguments` in `directory`, with standard input closed.
inline Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const fs::path& directory, Stdout where = Stdout::Captured, User user = User::Same,
                          FileSizeLimit fileSizeLimit = std::nullopt) {
    TemporaryDirectory streams;
    const fs::path outPath = streams.path() / "stdout";
    const fs::path errPath = streams.path() / "stderr";
    int pipeEnds[2] = {-1, -1};
    if (where == Stdout::PipeWithoutReader) {
        if (::pipe(pipeEnds) != 0) std::abort();
        ::close(pipeEnds[0]);
    }
    std::string binary = fs::absolute(program).string();
    std::optional<TemporaryDirectory> reachable;
    if (user == User::Unprivileged) binary = reachableCopy(binary, reachable.emplace());
    const char* launcher = std::getenv("MCHPACK_TEST_LAUNCHER");
    std::vector<std::string> words;
    if (launcher != nullptr && *launcher != '\0') words.emplace_back(launcher);
    words.push_back(binary);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int out = -1;
        switch (where) {
            case Stdout::Captured:
                out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case Stdout::DevFull:
                out = ::open("/dev/full", O_WRONLY);
                break;
            case Stdout::PipeWithoutReader:
                out = pipeEnds[1];
                break;
        }
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(STDIN_FILENO);
        if (user == User::Unprivileged &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGroup) != 0 || ::setuid(kUnprivilegedUser) != 0)) {
            ::_exit(125);
        }
        if (fileSizeLimit && !limitFileSize(*fileSizeLimit, launcher != nullptr && *launcher != '\0')) ::_exit(124);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    Outcome outcome;
    const int raw = waitFor(child, outcome);
    if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) outcome.signal = WTERMSIG(raw);
    outcome.out = readAll(outPath);
    outcome.err = readAll(errPath);
    return outcome;
}

// Runs the converter in `directory`; it is given an argument, which it must ignore.
inline Outcome runConverter(const fs::path& directory, Stdout where = Stdout::Captured, User user = User::Same) {
    return runProgram(converterPath(), {"ignored-argument"}, directory, where, user);
}

inline Outcome runViewer(const fs::path& directory, const std::vector<std::string>& arguments) {
    return runProgram(viewerPath(), arguments, directory);
}

inline Outcome runUnpacker(const fs::path& directory, const std::vector<std::string>& arguments,
                           User user = User::Same) {
    return runProgram(unpackerPath(), arguments, directory, Stdout::Captured, user);
}

// The "KIND: TEXT" line of an unhandled-error report, after checking the report's shape: the place
// line, the kind line, 1 to 16 frame lines and an empty line, each ending in CR LF.
inline std::string reportedError(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(err.substr(start, end - start));
    }
    std::string shown = "no report: " + err.substr(0, 300);
    if (start != err.size() || lines.size() < 4 || lines.size() > 19 || !lines.back().empty()) return shown;
    static const std::regex place("An unhandled exception occurred at \\$[0-9A-F]{8}:");
    static const std::regex frame("  \\$[0-9A-F]{8}");
    if (!std::regex_match(lines[0], place)) return shown;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        if (!std::regex_match(lines[i], frame)) return shown;
    }
    return lines[1];
}

}  // namespace mchpack::testing
