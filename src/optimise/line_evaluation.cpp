// A scan line evaluated as the screen model draws it (screen/screen_model.cpp), in segments: the
// registers change only where a store lands, and a player's copy only where its position meets the
// walk along the line, so each pixel is one look at four table entries.
#include "optimise/line_evaluation.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "screen/screen_model.h"

namespace mchpack::optimise {

namespace {

constexpr int kNoPlayer = screen::kPlayers;
constexpr int kWidth = screen::kPictureWidth;

// A store: the first pixel drawn with its value (walk positions from kFirstPosition on), the
// register and the value.
struct Store {
    int from;
    std::uint8_t target;
    std::uint8_t value;
};

// The stores of a line that the drawing sees, in order, and the machine run to the line's end.
// Only the first `count` are ever read: the rest are left as they come.
struct RunLine {
    std::array<Store, raster::kSlotsPerLine> stores;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::size_t count = 0;
};

// The pixels of a line where a player shows, a bit each, pixel x in bit x % 64 of word x / 64.
using Covered = std::array<std::uint64_t, 3>;

// Which registers the model draws from, by number.
constexpr std::array<bool, raster::kRegisterCount> kDrawn = [] {
    std::array<bool, raster::kRegisterCount> drawn{};
    for (const std::uint8_t entry : kDrawnEntries) {
        if (entry <= raster::kLastStoredRegister) drawn[entry] = true;
    }
    return drawn;
}();

bool drawn(std::uint8_t target) {
    return target < kDrawn.size() && kDrawn[target];
}

// Runs the slots as the model times them: each instruction starts where the one before ended, and
// one that starts at cycle c acts from the pixel right of kCycleOffsets[c], or after the line's
// last position from cycle 57 on.
RunLine runSlots(const raster::ScanLineSlots& slots, MachineState& machine) {
    RunLine run;
    int cycle = 0;
    for (const raster::InstructionSlot slot : slots) {
        if (slot.code >= raster::kCodeLda && slot.code <= raster::kCodeLdy) {
            machine[raster::kEntryA + slot.code - raster::kCodeLda] = slot.operand;
            cycle += raster::kLoadCycles;
        } else if (slot.code >= raster::kCodeSta && slot.code <= raster::kCodeSty) {
            const std::uint8_t value = machine[raster::kEntryA + slot.code - raster::kCodeSta];
            const int from =
                cycle < screen::kFreeCycles ? screen::kCycleOffsets[static_cast<std::size_t>(cycle)] + 1 : INT_MAX;
            if (drawn(slot.operand)) run.stores[run.count++] = {from, slot.operand, value};
            if (slot.operand <= raster::kLastStoredRegister) machine[slot.operand] = value;
            cycle += raster::kStoreCycles;
        } else {
            cycle += raster::slotCycles(slot);
        }
    }
    return run;
}

// A row byte as the 32 pixels of its copy, pixel k of the copy in bit k: each bit four times, bit
// 7, the leftmost, on the first four.
constexpr std::array<std::uint32_t, 256> kCopyPixels = [] {
    std::array<std::uint32_t, 256> pixels{};
    for (unsigned row = 0; row != pixels.size(); ++row) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((row >> bit & 1U) != 0) pixels[row] |= 0xFU << (4 * (7 - bit));
        }
    }
    return pixels;
}();
static_assert(kCopyPixels[0x80] == 0xFU && kCopyPixels[0x01] == 0xF0000000U && kCopyPixels[0xFF] == 0xFFFFFFFFU,
              "bit 7, the leftmost, shows on a copy's first four pixels");

// Sets the pixels [first, first + 32) of a line where `pixels` has bits, pixel first + k for bit k,
// those before pixel 0 left out.
void cover(Covered& covered, int first, std::uint32_t pixels) {
    if (first < 0) {
        if (first <= -32) return;
        pixels >>= static_cast<unsigned>(-first);
        first = 0;
    }
    const auto word = static_cast<std::size_t>(first) / 64;
    const auto shift = static_cast<unsigned>(first) % 64;
    covered[word] |= std::uint64_t{pixels} << shift;
    if (shift > 32 && word + 1 < covered.size()) covered[word + 1] |= std::uint64_t{pixels} >> (64 - shift);
}

// The pixels where player n's copies show. A copy begins where the walk's position plus 48 equals
// the position register as the walk reaches it (that is, with the stores that acted before the
// position before it); it shows until the next copy begins.
Covered playerPixels(int n, const MachineState& start, const RunLine& run, std::uint8_t row) {
    struct Copy {
        int begins;
        int hpos;
    };
    std::array<Copy, raster::kSlotsPerLine + 1> copies;  // NOLINT(cppcoreguidelines-pro-type-member-init): as stores
    std::size_t count = 0;
    int hpos = start[static_cast<std::size_t>(n)];
    int pieceStart = screen::kFirstPosition;
    const auto look = [&](int pieceEnd) {  // the walk's positions pieceStart..pieceEnd see `hpos`
        const int begins = hpos - screen::kPlayerPositionBase;
        if (begins >= pieceStart && begins <= std::min(pieceEnd, screen::kLastPosition))
            copies[count++] = {begins, hpos};
    };
    for (std::size_t i = 0; i < run.count; ++i) {
        const Store& store = run.stores[i];
        if (store.target != n || store.from == INT_MAX) continue;
        look(store.from);  // a store acting before pixel `from` is seen from position from + 1
        hpos = store.value;
        pieceStart = store.from + 1;
    }
    look(screen::kLastPosition);
    Covered covered{};
    if (row == 0) return covered;
    int kept = 0;
    for (std::size_t j = 0; j < count; ++j) {
        constexpr int kPositionValues = 256;
        const int distance = ((copies[j].hpos - kept) % kPositionValues + kPositionValues) % kPositionValues;
        const int carried = distance > 0 && distance < screen::kPlayerWidth ? distance : 0;
        kept = copies[j].hpos;
        const int begins = copies[j].begins;
        const int ends =
            std::min({begins + screen::kPlayerWidth, j + 1 < count ? copies[j + 1].begins : INT_MAX, kWidth});
        if (ends <= begins) continue;
        // A copy that runs on into this one shows, at each pixel, also the bit `carried` further on.
        std::uint32_t pixels = kCopyPixels[row];
        if (carried != 0) pixels |= pixels >> static_cast<unsigned>(carried);
        if (ends - begins < 32) pixels &= (std::uint32_t{1} << static_cast<unsigned>(ends - begins)) - 1;
        cover(covered, begins, pixels);
    }
    return covered;
}

// Calls `visit(x)` for each pixel from `from` up to `to` that `pixels` has.
template <typename Visit>
void eachPixel(const Covered& pixels, int from, int to, Visit visit) {
    for (int word = from / 64; word <= (to - 1) / 64; ++word) {
        std::uint64_t bits = pixels[static_cast<std::size_t>(word)];
        const int low = std::max(from - word * 64, 0);
        const int high = std::min(to - word * 64, 64);
        if (low > 0) bits &= ~std::uint64_t{0} << static_cast<unsigned>(low);
        if (high < 64) bits &= (std::uint64_t{1} << static_cast<unsigned>(high)) - 1;
        for (; bits != 0; bits &= bits - 1) visit(word * 64 + std::countr_zero(bits));
    }
}

}  // namespace

bool drawsAlike(const MachineState& first, const MachineState& second) {
    return std::all_of(kDrawnEntries.begin(), kDrawnEntries.end(),
                       [&](std::uint8_t entry) { return first[entry] == second[entry]; });
}

MachineState frameStart(const raster::RegisterImage& registers) {
    MachineState machine = registers;
    machine[raster::kEntryA] = machine[raster::kEntryX] = machine[raster::kEntryY] = 0;
    return machine;
}

// The line's run, its players and its pixels, in the order the model draws them; apart, they would
// hand a dozen locals from one to the next.
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
std::uint32_t evaluateLine(const ErrorTable& table, int y, const raster::ScanLineSlots& slots, const PlayerRows& rows,
                           MachineState& machine, std::uint8_t* bitmap, PixelChoices* choices) {
    const MachineState start = machine;
    const RunLine run = runSlots(slots, machine);

    // Where each player shows over the background: player n over any of a higher number.
    std::array<Covered, screen::kPlayers> shows;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled next
    Covered above{};
    for (int n = 0; n < screen::kPlayers; ++n) {
        const Covered pixels = playerPixels(n, start, run, rows[static_cast<std::size_t>(n)]);
        for (std::size_t word = 0; word < above.size(); ++word) {
            shows[static_cast<std::size_t>(n)][word] = pixels[word] & ~above[word];
            above[word] |= pixels[word];
        }
    }

    // The colours as entries of the table: players 0-3 and COLBAK behind a pixel of value 0, then
    // COLOR0-2.
    std::array<std::uint8_t, screen::kPlayers + 1> behind{};
    std::array<std::uint8_t, 3> playfield{};
    const auto take = [&](std::uint8_t target, std::uint8_t value) {
        const auto entry = static_cast<std::uint8_t>(value >> 1U);
        if (target >= raster::kColPm0 && target < raster::kColPm0 + screen::kPlayers)
            behind[target - raster::kColPm0] = entry;
        if (target >= raster::kColor0 && target < raster::kColor0 + 3) playfield[target - raster::kColor0] = entry;
        if (target == raster::kColBak) behind[kNoPlayer] = entry;
    };
    for (const std::uint8_t entry : kDrawnEntries) {
        if (entry <= raster::kLastStoredRegister) take(entry, start[entry]);
    }
    std::uint32_t sum = 0;
    int x = 0;
    // A run of pixels between stores: each pixel's least of four entries, the background's first,
    // which the compiler takes several pixels at a time; then, where a player shows, its entry for
    // the background's. With the players' pixels as masks (playerPixels), against a walk that marked
    // each pixel and took every run with a player pixel by pixel: astronaut's 60 s picture 1.97 M
    // lines a second a core against 1.72 M, motorcycle's 2.07 M against 1.75 M (mchopt's runs are
    // of fixed seconds: that many more evaluations in each). Leaving `shows` unzeroed: 1.97 M
    // against 1.90 M.
    const auto drawTo = [&](int end) {
        if (x >= end) return;
        const std::uint16_t* background = table.row(behind[kNoPlayer], y);
        const std::uint16_t* first = table.row(playfield[0], y);
        const std::uint16_t* second = table.row(playfield[1], y);
        const std::uint16_t* third = table.row(playfield[2], y);
        if (bitmap == nullptr && choices == nullptr) {
            std::uint32_t segment = 0;
            for (int at = x; at < end; ++at) {
                segment += std::min(std::min(background[at], first[at]), std::min(second[at], third[at]));
            }
            for (int n = 0; n < screen::kPlayers; ++n) {
                const std::uint16_t* player = table.row(behind[static_cast<std::size_t>(n)], y);
                eachPixel(shows[static_cast<std::size_t>(n)], x, end, [&](int at) {
                    const std::uint16_t playfieldLeast = std::min(std::min(first[at], second[at]), third[at]);
                    segment += std::min(player[at], playfieldLeast);
                    segment -= std::min(background[at], playfieldLeast);
                });
            }
            sum += segment;
            x = end;
            return;
        }
        // Which player shows at each pixel of the run, kNoPlayer where none does.
        std::array<std::uint8_t, kWidth> owner;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled next
        std::fill(owner.begin() + x, owner.begin() + end, kNoPlayer);
        for (int n = screen::kPlayers - 1; n >= 0; --n) {
            eachPixel(shows[static_cast<std::size_t>(n)], x, end,
                      [&](int at) { owner[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(n); });
        }
        for (; x < end; ++x) {
            const std::uint8_t shown = owner[static_cast<std::size_t>(x)];
            const std::array<std::uint16_t, 4> errors{table.row(behind[shown], y)[x], first[x], second[x], third[x]};
            if (choices != nullptr) {
                (*choices)[static_cast<std::size_t>(x)] = {behind[shown], playfield[0], playfield[1], playfield[2]};
            }
            const auto* const best = std::min_element(errors.begin(), errors.end());
            sum += *best;
            if (bitmap != nullptr) bitmap[x] = static_cast<std::uint8_t>(best - errors.begin());
        }
    };
    for (std::size_t i = 0; i < run.count; ++i) {
        drawTo(std::clamp(run.stores[i].from, 0, kWidth));
        take(run.stores[i].target, run.stores[i].value);
    }
    drawTo(kWidth);
    return sum;
}

}  // namespace mchpack::optimise
