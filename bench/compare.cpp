// Runs programs in turn, round after round, so that the machine's drift touches them alike; each
// runs in a directory of its own (a copy of the same inputs), so that none finds the output of
// another, and every other round runs them in the opposite order. Prints the median wall time of
// each and the median, over the rounds, of the first program's time divided by each other's:
// "MEDIAN_1 ... MEDIAN_N RATIO_2 ... RATIO_N", times in seconds. Standard output and standard
// error of the programs are discarded. A PROGRAM may carry arguments after spaces ("mchview -o x.png .").
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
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

double timeOnce(const char* directory, char* program) {
    std::vector<std::string> words = wordsOf(program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = mchpack::bench::startQuietly(directory, argv.data());
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "compare: %s failed\n", program);
        std::exit(1);
    }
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
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> times(programs);
        for (std::size_t i = 0; i < programs; ++i) {
            const std::size_t p = round % 2 == 0 ? i : programs - 1 - i;
            times[p] = timeOnce(argv[2 + 2 * p], argv[3 + 2 * p]);
            seconds[p].push_back(times[p]);
        }
        for (std::size_t p = 1; p < programs; ++p) ratios[p].push_back(times[0] / times[p]);
    }
    for (std::size_t p = 0; p < programs; ++p) std::printf("%.6f ", median(seconds[p]));
    for (std::size_t p = 1; p < programs; ++p) std::printf("%.4f ", median(ratios[p]));
    std::printf("\n");
    return 0;
}
