// Nanoseconds per line for the two line handlers on typical lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pmg/decoder.h"
#include "raster/interpreter.h"
#include "report/console.h"

namespace {

using namespace mchpack;

// Times the two line handlers inside Google Benchmark's loop, which decides how often each body
// runs. NullConsole drops what the handlers print, so that no output enters the timing. The raster
// state lives across iterations, while the player/missile benchmark starts its listing state
// afresh in each one.
class NullConsole : public report::Console {
public:
    void printLine(std::string_view) override {}
    void printErrorLine(std::string_view) override {}
};

void interpretRasterLines(benchmark::State& benchState) {
    const std::vector<std::string> lines{"line12", "\tlda #$0E", "\tsta COLBAK",  "\tldx #34", "\tstx COLPM0 ; colour",
                                         "\tnop",  "\tcmp byt2", "; scan line 12"};
    raster::RasterState state;
    NullConsole console;
    for (auto _ : benchState) {
        for (const std::string& line : lines) raster::interpretRasterLine(line, state, console);
        // Makes the registers count as used, so that the optimiser cannot drop the loop's work.
        benchmark::DoNotOptimize(state.registers);
    }
    // One iteration handles all eight lines, so 1000 iterations count as 8000 items.
    benchState.SetItemsProcessed(benchState.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(interpretRasterLines);

void decodePmgLines(benchmark::State& benchState) {
    const std::string line = " .he 00 3C 7E FF FF 7E 3C 00 18 24 42 81 81 42 24 18";
    pmg::PmgStream stream{};
    for (auto _ : benchState) {
        text::ListingState listing{0, 0};  // a fresh stream each time, so that every token is stored
        pmg::decodePmgLine(line, listing, stream);
        benchmark::DoNotOptimize(stream);
    }
    benchState.SetItemsProcessed(benchState.iterations());
}
BENCHMARK(decodePmgLines);

}  // namespace

BENCHMARK_MAIN();
