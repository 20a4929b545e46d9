// Where the values of a picture came from: the raster listings interpreted again, line by line, with
// each load's place kept beside the value it gave.
#include "raster/origins.h"

#include <algorithm>
#include <functional>

#include "report/console.h"
#include "text/line_splitter.h"

namespace mchpack::raster {

namespace {

// What the interpreter prints is the conversion's to say; tracing says nothing.
class SilentConsole : public report::Console {
public:
    void printLine(std::string_view /*line*/) override {}
    void printErrorLine(std::string_view /*line*/) override {}
};

struct Tracer {
    RasterState& state;
    ValueOrigins& origins;
    Listing listing;
    std::string_view text;
    // Where the next line of the listing starts, for a line that the splitter hands over from its
    // own buffer (the last one, where no line end follows it).
    std::size_t nextStart = 0;

    void operator()(std::string_view line) {
        const bool inText = line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size();
        const std::size_t lineStart = inText ? static_cast<std::size_t>(line.data() - text.data()) : nextStart;
        nextStart = lineStart + line.size();
        if (nextStart < text.size() && text[nextStart] == '\r') ++nextStart;
        if (nextStart < text.size() && text[nextStart] == '\n') ++nextStart;

        const text::ListingState before = state.listing;
        SilentConsole console;
        interpretRasterLine(line, state, console);
        const bool carriedOut =
            state.listing.lineNumber == before.lineNumber && state.listing.slotCounter == before.slotCounter + 1;
        if (!carriedOut) return;
        const LineInstruction read = readInstructionLine(line);
        if (read.instruction == nullptr) return;
        const auto processor = static_cast<std::size_t>(read.instruction->entry);
        if (read.instruction->form == Form::Load) {
            const auto index = static_cast<LoadIndex>(origins.loads.size());
            origins.loads.push_back({listing, lineStart + read.operandAt, read.operandEnd - read.operandAt, 0});
            origins.registerLoads[processor] = index;
            const auto scanLine = static_cast<std::size_t>(before.lineNumber);
            const auto slot = static_cast<std::size_t>(before.slotCounter);
            if (state.recordsSlots && scanLine < kScanLines && slot < kSlotsPerLine) {
                origins.slotLoads[scanLine][slot] = index;
            }
        } else if (read.instruction->form == Form::Store && read.operand <= kLastStoredRegister) {
            const LoadIndex load = origins.registerLoads[processor];
            origins.registerLoads[read.operand] = load;
            if (load != kNoLoad) ++origins.loads[static_cast<std::size_t>(load)].stores;
        }
    }
};

void trace(std::string_view text, Listing listing, RasterState& state, ValueOrigins& origins) {
    text::ListingSplitter splitter;
    Tracer tracer{state, origins, listing, text};
    splitter.feed(text, std::ref(tracer));
    splitter.finish(std::ref(tracer));
}

}  // namespace

ValueOrigins traceValueOrigins(std::string_view rasterListing, std::string_view initListing) {
    ValueOrigins origins;
    for (auto& line : origins.slotLoads) line.fill(kNoLoad);
    origins.registerLoads.fill(kNoLoad);
    RasterState state;
    state.listing = {-1, 0};
    state.recordsSlots = true;
    trace(rasterListing, Listing::Raster, state, origins);
    // The trailing delays that the conversion trims hold no loads, so the slots stay as they are.
    state.listing = {0, 0};
    state.labelNumbering = LabelNumbering::Open;
    state.recordsSlots = false;
    trace(initListing, Listing::Init, state, origins);
    for (const FixedOverride& fixed : kFixedOverrides) origins.registerLoads[fixed.entry] = kNoLoad;
    return origins;
}

std::size_t lineNumberAt(std::string_view listing, std::size_t at) {
    std::size_t number = 1;
    for (std::size_t i = 0; i < at && i < listing.size(); ++i) {
        if (listing[i] == '\n' || (listing[i] == '\r' && (i + 1 >= listing.size() || listing[i + 1] != '\n'))) ++number;
    }
    return number;
}

std::string_view lineAt(std::string_view listing, std::size_t at) {
    at = std::min(at, listing.size());
    std::size_t start = at;
    while (start > 0 && listing[start - 1] != '\n' && listing[start - 1] != '\r') --start;
    std::size_t end = at;
    while (end < listing.size() && listing[end] != '\n' && listing[end] != '\r') ++end;
    return listing.substr(start, end - start);
}

}  // namespace mchpack::raster
