// mchopt's bench figures of a picture against its image: "opt_figures IMAGE DIR [DIR2]", each
// directory converted by mchpack already (its output.mch). Prints the mean CIEDE2000 as mchview
// --source measures it, the same after a 3 x 3 box blur of both images (which rewards mixtures of
// colours), and, of two frames, the floor of a blend: each pixel the nearest blend of two palette
// colours. "opt_figures --rate IMAGE DIR" prints instead how many scan lines of the picture one
// core evaluates a second, as the search evaluates them (the line's program run by the model, the
// bitmap chosen, the line's error summed), over 3 s; "opt_figures --baselines IMAGE" the figures of
// four colours for the whole picture and of each line's four set before its pixels; and
// "opt_figures --search-rate IMAGE DIR THREADS" the search's scan lines a second on so many threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "optimise/error_table.h"
#include "optimise/line_evaluation.h"
#include "optimise/search.h"
#include "output/combined_file.h"
#include "screen/blend.h"
#include "screen/difference.h"
#include "screen/laoo_palette.h"
#include "screen/png_image.h"
#include "screen/screen_model.h"
#include "screen/source_image.h"

namespace {

using namespace mchpack;

std::vector<std::uint8_t> bytesOf(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each pixel the mean of the 3 x 3 pixels around it that lie in the picture.
std::vector<screen::RgbValues> blurred(const std::vector<screen::RgbValues>& pixels) {
    constexpr int kWidth = screen::kPictureWidth;
    const int height = static_cast<int>(pixels.size()) / kWidth;
    std::vector<screen::RgbValues> out(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            screen::RgbValues sum{};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (x + dx < 0 || x + dx >= kWidth || y + dy < 0 || y + dy >= height) continue;
                    const auto& p = pixels[static_cast<std::size_t>((y + dy) * kWidth + x + dx)];
                    for (std::size_t c = 0; c < 3; ++c) sum[c] += p[c];
                    ++count;
                }
            }
            for (std::size_t c = 0; c < 3; ++c) sum[c] /= count;
            out[static_cast<std::size_t>(y * kWidth + x)] = sum;
        }
    }
    return out;
}

double meanDifference(const std::vector<screen::RgbValues>& first, const std::vector<screen::RgbValues>& second) {
    double sum = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        sum += screen::ciede2000(screen::labOf(first[i]), screen::labOf(second[i]));
    return sum / static_cast<double>(first.size());
}

// The image as the measure and the search take it, and its error table as mchopt fills it.
screen::StretchedSource sourceOf(const char* imagePath) {
    return screen::stretchSource(screen::decodeSourceImage(bytesOf(imagePath)), screen::kPictureHeight);
}
std::unique_ptr<optimise::ErrorTable> tableOf(const screen::StretchedSource& source) {
    auto table = std::make_unique<optimise::ErrorTable>();
    static_cast<void>(optimise::fillErrorRows(source, screen::kLaooPalette, 0, screen::kPictureHeight, *table));
    return table;
}

// The picture that a directory's output.mch holds; none where it holds no picture file.
std::optional<screen::Picture> pictureIn(const char* directory) {
    const std::vector<std::uint8_t> bytes = bytesOf((std::string(directory) + "/output.mch").c_str());
    output::CombinedFile file{};
    if (bytes.size() != file.size()) return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), file.begin());
    return screen::pictureOf(file);
}

}  // namespace

// Scan lines evaluated a second on this core, the picture's lines in turn.
int rate(const char* imagePath, const char* directory) {
    const auto table = tableOf(sourceOf(imagePath));
    const std::optional<screen::Picture> picture = pictureIn(directory);
    if (!picture) return 1;
    const optimise::Candidate candidate = optimise::candidateOf(*picture);
    std::vector<optimise::MachineState> entries;
    optimise::MachineState machine = optimise::frameStart(candidate.registers);
    for (std::size_t y = 0; y < candidate.program.size(); ++y) {
        entries.push_back(machine);
        static_cast<void>(
            optimise::evaluateLine(*table, static_cast<int>(y), candidate.program[y], candidate.rows[y], machine));
    }
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t lines = 0;
    std::uint64_t sum = 0;  // kept, so that no evaluation is left out
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(3)) {
        for (std::size_t y = 0; y < candidate.program.size(); ++y) {
            optimise::MachineState state = entries[y];
            sum += optimise::evaluateLine(*table, static_cast<int>(y), candidate.program[y], candidate.rows[y], state);
        }
        lines += candidate.program.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%.0f lines/s (sum %llu)\n", static_cast<double>(lines) / seconds,
                static_cast<unsigned long long>(sum % 10));
    return 0;
}

// The search's own scan lines a second on `threads` threads, each searching a band of the
// picture's lines for 3 s, as mchopt's epochs do: how the cores keep their pace together.
int searchRate(const char* imagePath, const char* directory, unsigned threads) {
    const auto table = tableOf(sourceOf(imagePath));
    const std::optional<screen::Picture> picture = pictureIn(directory);
    if (!picture || threads == 0) return 1;
    optimise::SearchState state(*table, optimise::candidateOf(*picture));
    std::vector<std::unique_ptr<optimise::BandSearch>> bands;
    const int size = screen::kPictureHeight / static_cast<int>(threads);
    for (unsigned k = 0; k < threads; ++k) {
        const int last = k + 1 == threads ? screen::kPictureHeight : static_cast<int>(k + 1) * size;
        bands.push_back(std::make_unique<optimise::BandSearch>(state, static_cast<int>(k) * size, last, k + 1));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto began = std::chrono::steady_clock::now();
    for (const auto& band : bands)
        workers.emplace_back([&, searcher = band.get()] { searcher->run(UINT64_MAX, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop.store(true);
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::uint64_t lines = 0;
    for (const auto& band : bands) lines += band->evaluations();
    std::printf("%.0f lines/s\n", static_cast<double>(lines) / seconds);
    return 0;
}

// The two baselines of a picture, as mchview --source measures them: four colours for the whole
// picture, and each line's four best colours set before its pixels (the search's start).
int baselines(const char* imagePath) {
    const screen::StretchedSource source = sourceOf(imagePath);
    const auto table = tableOf(source);
    const auto meanOf = [&](const optimise::Candidate& candidate) {
        const auto drawn = std::make_unique<screen::Screen>(screen::drawScreen(optimise::pictureOf(*table, candidate)));
        return screen::measureDifference(source,
                                         screen::pictureColours(screen::imageOf(*drawn, screen::kLaooPalette, 1)))
            .mean;
    };
    std::printf("picture %.2f line %.2f\n", meanOf(optimise::pictureColoursStart(*table)),
                meanOf(optimise::greedyStart(*table)));
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--rate") return rate(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--baselines") return baselines(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--search-rate")
        return searchRate(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])));
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: opt_figures IMAGE DIR [DIR2]\n");
        return 2;
    }
    const screen::StretchedSource source = sourceOf(argv[1]);
    std::vector<screen::Screen> screens;
    for (int k = 2; k < argc; ++k) {
        const std::optional<screen::Picture> picture = pictureIn(argv[k]);
        if (!picture) return 1;
        screens.push_back(screen::drawScreen(*picture));
    }
    const screen::BlendTable blends(screen::kLaooPalette, screen::BlendMode::Yuv);
    const screen::Image drawn = screens.size() == 1 ? screen::imageOf(screens[0], screen::kLaooPalette, 1)
                                                    : screen::blendedImageOf(screens[0], screens[1], blends, 1);
    std::vector<screen::RgbValues> picture;
    for (const screen::Rgb& c : screen::pictureColours(drawn))
        picture.push_back({double(c.red), double(c.green), double(c.blue)});
    const double plain = screen::measureDifference(source, screen::pictureColours(drawn)).mean;
    const double blur = meanDifference(blurred(source.rgb), blurred(picture));
    std::printf("mean %.2f blurred %.2f", plain, blur);
    if (screens.size() == 2) {
        // The floor of a blend, over every pair of colours, on every core.
        std::vector<screen::Lab> pairs;
        for (int a = 0; a < 256; a += 2) {
            for (int b = a; b < 256; b += 2)
                pairs.push_back(screen::labOf(blends.of(std::uint8_t(a), std::uint8_t(b))));
        }
        const unsigned count = std::max(1U, std::thread::hardware_concurrency());
        std::vector<double> sums(count);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < count; ++t) {
            workers.emplace_back([&, t] {
                for (std::size_t at = t; at < source.lab.size(); at += count) {
                    double least = 1e9;
                    for (const screen::Lab& pair : pairs)
                        least = std::min(least, screen::ciede2000(source.lab[at], pair));
                    sums[t] += least;
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        double sum = 0;
        for (const double part : sums) sum += part;
        std::printf(" blendfloor %.2f", sum / static_cast<double>(source.lab.size()));
    }
    std::printf("\n");
    return 0;
}
