// Runs programs in turn, round after round, so that the machine's drift touches them alike; each
// runs in a directory of its own (a copy of the same inputs), so that none finds the output of
// another, and every other round runs them in the opposite order. Each program runs from eight
// copies of its executable file, one after another: on this machine the same bytes start up to 3 %
// faster from one file than from another, by where the system happened to put the file's pages, and
// a single file would carry that luck into the ratios. Prints the median wall time of each and the
// median, over the rounds, of the first program's time divided by each other's:
// "MEDIAN_1 ... MEDIAN_N RATIO_2 ... RATIO_N", times in seconds. Standard output and standard
// error of the programs are discarded. A PROGRAM is the path of an executable file and may carry
// arguments after spaces ("/path/mchview -o x.png .").
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "start_quietly.h"

namespace {

// A program and its arguments, given as one word with the arguments after spaces.
std::vector<std::string> wordsOf(const char* command) {
    std::vector<std::string> words;
    std::istringstream stream(command);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// How many copies of each executable file the rounds go through.
constexpr std::size_t kCopies = 8;

// A new folder in the temporary directory, removed with all it holds on every way out.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "mchpack-compare-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = name;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A program as it is run: the copies of its executable, and its command's words, the executable first.
struct Program {
    std::vector<std::string> copies;
    std::vector<std::string> words;
};

// Copies the executable of `command` into `folder` kCopies times, as an installation copies it.
Program copiesOf(const char* command, const std::filesystem::path& folder, std::size_t index) {
    Program program;
    program.words = wordsOf(command);
    if (program.words.empty()) throw std::runtime_error("an empty PROGRAM");
    const std::filesystem::path executable = program.words.front();
    for (std::size_t copy = 0; copy != kCopies; ++copy) {
        const std::filesystem::path target =
            folder / (std::to_string(index) + "-" + std::to_string(copy) + "-" + executable.filename().string());
        std::error_code error;
        std::filesystem::copy_file(executable, target, error);
        if (error) throw std::runtime_error("cannot copy " + executable.string() + ": " + error.message());
        program.copies.push_back(target.string());
    }
    return program;
}

// Runs the command's words with `executable` in place of the first, in `directory`; gives the seconds.
double timeOnce(const char* directory, const std::string& executable, std::vector<std::string> words) {
    words.front() = executable;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = mchpack::bench::startQuietly(directory, argv.data());
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(words.front() + " failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: compare ROUNDS DIRECTORY PROGRAM DIRECTORY PROGRAM...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const auto programs = static_cast<std::size_t>(argc - 2) / 2;
    std::vector<std::vector<double>> seconds(programs);
    std::vector<std::vector<double>> ratios(programs);
    try {
        const TemporaryFolder folder;
        std::vector<Program> runs;
        for (std::size_t p = 0; p < programs; ++p) runs.push_back(copiesOf(argv[3 + 2 * p], folder.path(), p));
        for (int round = 0; round < rounds; ++round) {
            // Both orders of a round use the same copies before the next ones take over.
            const std::size_t copy = static_cast<std::size_t>(round / 2) % kCopies;
            std::vector<double> times(programs);
            for (std::size_t i = 0; i < programs; ++i) {
                const std::size_t p = round % 2 == 0 ? i : programs - 1 - i;
                times[p] = timeOnce(argv[2 + 2 * p], runs[p].copies[copy], runs[p].words);
                seconds[p].push_back(times[p]);
            }
            for (std::size_t p = 1; p < programs; ++p) ratios[p].push_back(times[0] / times[p]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare: %s\n", error.what());
        return 1;
    }
    for (std::size_t p = 0; p < programs; ++p) std::printf("%.6f ", median(seconds[p]));
    for (std::size_t p = 1; p < programs; ++p) std::printf("%.4f ", median(ratios[p]));
    std::printf("\n");
    return 0;
}
