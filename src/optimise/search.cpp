// The search's candidate, its line-by-line evaluation, the greedy start and the moves of a band.
#include "optimise/search.h"

#include <algorithm>
#include <numeric>

#include "output/combined_file.h"

namespace mchpack::optimise {

namespace {

constexpr std::size_t kSlots = raster::kSlotsPerLine;
constexpr int kWidth = screen::kPictureWidth;

// Player positions that keep every copy inside the picture (see keepsToTheMachine), and the stores
// that may set them.
constexpr int kLeastPosition = screen::kPlayerPositionBase;
constexpr int kPositionSpan = kWidth;  // 48 .. 207: a copy that starts on one of the 160 pixels
constexpr int kLastPositionCycle = 12;
// The pixels between a position store during the line and the copies it ends and begins: the
// machine's 4 pixels of lag, and as many again.
constexpr int kPositionRoom = 8;
constexpr int kFirstPixelCycle = 14;
constexpr int kLastPixelCycle = 47;

constexpr std::uint8_t kColPm2 = raster::kColPm0 + 2;

// The registers a store of the search may set, each as often as it is worth trying: the
// playfield's and the background's colours most, then the players' colours and positions.
constexpr std::array<std::uint8_t, 28> kTargets{raster::kColBak,
                                                raster::kColBak,
                                                raster::kColBak,
                                                raster::kColBak,
                                                raster::kColor0,
                                                raster::kColor0,
                                                raster::kColor0,
                                                raster::kColor0,
                                                raster::kColor0 + 1,
                                                raster::kColor0 + 1,
                                                raster::kColor0 + 1,
                                                raster::kColor0 + 1,
                                                raster::kColor0 + 2,
                                                raster::kColor0 + 2,
                                                raster::kColor0 + 2,
                                                raster::kColor0 + 2,
                                                raster::kColPm0,
                                                raster::kColPm0,
                                                raster::kColPm0 + 1,
                                                raster::kColPm0 + 1,
                                                kColPm2,
                                                kColPm2,
                                                raster::kColPm0 + 3,
                                                raster::kColPm0 + 3,
                                                0,
                                                1,
                                                2,
                                                3};

bool isPosition(std::uint8_t target) {
    return target < screen::kPlayers;
}

std::size_t countOf(const raster::ScanLineSlots& slots) {
    std::size_t count = kSlots;
    while (count > 0 && slots[count - 1] == raster::InstructionSlot{}) --count;
    return count;
}

bool isLoad(raster::InstructionSlot slot) {
    return slot.code >= raster::kCodeLda && slot.code <= raster::kCodeLdy;
}
bool isStore(raster::InstructionSlot slot) {
    return slot.code >= raster::kCodeSta && slot.code <= raster::kCodeSty;
}
// The processor register (0 A, 1 X, 2 Y) that a load or a store names.
int processorOf(raster::InstructionSlot slot) {
    return isLoad(slot) ? slot.code - raster::kCodeLda : slot.code - raster::kCodeSta;
}

// The four colour values of scan lines [first, last) that leave the least error, all four shown
// over every pixel of them: chosen one at a time, then each taken again while another value does
// better.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): the greedy choice and its rounds, read top to bottom
std::array<std::uint8_t, 4> bestColours(const ErrorTable& table, int first, int last) {
    const auto pixels = static_cast<std::size_t>(last - first) * kWidth;
    const auto entriesOf = [&](int colour) { return table.row(colour, first); };  // the lines' entries in a run
    std::array<int, 4> chosen{};
    std::vector<std::uint32_t> least(pixels, UINT32_MAX);
    const auto costWith = [&](int colour, const std::vector<std::uint32_t>& others) {
        std::uint64_t sum = 0;
        const std::uint16_t* entries = entriesOf(colour);
        for (std::size_t x = 0; x < pixels; ++x) sum += std::min<std::uint32_t>(others[x], entries[x]);
        return sum;
    };
    const auto leastOfOthers = [&](std::size_t leftOut) {
        std::vector<std::uint32_t> others(pixels, UINT32_MAX);
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (k == leftOut) continue;
            const std::uint16_t* entries = entriesOf(chosen[k]);
            for (std::size_t x = 0; x < pixels; ++x) others[x] = std::min<std::uint32_t>(others[x], entries[x]);
        }
        return others;
    };
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        std::uint64_t best = UINT64_MAX;
        for (int colour = 0; colour < kColours; ++colour) {
            const std::uint64_t cost = costWith(colour, least);
            if (cost < best) {
                best = cost;
                chosen[k] = colour;
            }
        }
        const std::uint16_t* entries = entriesOf(chosen[k]);
        for (std::size_t x = 0; x < pixels; ++x) least[x] = std::min<std::uint32_t>(least[x], entries[x]);
    }
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const std::vector<std::uint32_t> others = leastOfOthers(k);
            std::uint64_t best = costWith(chosen[k], others);
            for (int colour = 0; colour < kColours; ++colour) {
                const std::uint64_t cost = costWith(colour, others);
                if (cost < best) {
                    best = cost;
                    chosen[k] = colour;
                }
            }
        }
    }
    std::array<std::uint8_t, 4> values{};
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::uint8_t>(2 * chosen[k]);
    return values;
}

}  // namespace

namespace {

// Whether a store of `value` into a player's position on `cycle` keeps to the machine, where the
// player's latest copy on the line begins at `copy`; the copy is then the new one.
bool positionKeeps(int cycle, std::uint8_t value, int& copy) {
    if (value < kLeastPosition) return false;
    const int begins = value - screen::kPlayerPositionBase;
    if (cycle > kLastPositionCycle && cycle < screen::kFreeCycles) {
        // During the pixels: the machine takes the position some pixels after the model, so the
        // copy before must be over by then, or not yet begun, and the new one begin after it,
        // each with room to spare.
        const int from = screen::kCycleOffsets[static_cast<std::size_t>(cycle)] + 1;
        const bool before = copy + screen::kPlayerWidth + kPositionRoom <= from || copy >= from + kPositionRoom;
        if (!before || begins < from + kPositionRoom) return false;
    }
    copy = begins;
    return true;
}

}  // namespace

bool keepsToTheMachine(const raster::ScanLineSlots& slots, const MachineState& machine) {
    std::array<std::uint8_t, 3> processor{machine[raster::kEntryA], machine[raster::kEntryX], machine[raster::kEntryY]};
    // Where each player's latest copy begins on this line, as far as the stores so far say.
    std::array<int, screen::kPlayers> copies{};
    for (std::size_t n = 0; n < copies.size(); ++n) copies[n] = machine[n] - screen::kPlayerPositionBase;
    int cycle = 0;
    for (const raster::InstructionSlot slot : slots) {
        if (isLoad(slot)) {
            processor[static_cast<std::size_t>(processorOf(slot))] = slot.operand;
        } else if (isStore(slot)) {
            const std::uint8_t value = processor[static_cast<std::size_t>(processorOf(slot))];
            if (isPosition(slot.operand) && !positionKeeps(cycle, value, copies[slot.operand])) return false;
            if (slot.operand == kColPm2 && cycle >= kFirstPixelCycle && cycle <= kLastPixelCycle) return false;
        }
        cycle += raster::slotCycles(slot);
    }
    return cycle <= kMostCycles;
}

Candidate greedyStart(const ErrorTable& table) {
    Candidate candidate;
    constexpr std::array<std::uint8_t, 4> kColourRegisters{raster::kColBak, raster::kColor0, raster::kColor0 + 1,
                                                           raster::kColor0 + 2};
    constexpr std::array<std::uint8_t, 4> kPositions{48, 88, 128, 168};  // apart, showing nothing: their rows are 0
    for (std::size_t n = 0; n < kPositions.size(); ++n) candidate.registers[n] = kPositions[n];
    const std::array<std::uint8_t, 4> first = bestColours(table, 0, 1);
    for (std::size_t k = 0; k < kColourRegisters.size(); ++k) candidate.registers[kColourRegisters[k]] = first[k];
    raster::applyFixedOverrides(candidate.registers);

    MachineState machine = frameStart(candidate.registers);
    for (int y = 0; y < kLines; ++y) {
        std::array<std::uint8_t, 4> wanted = bestColours(table, y, y + 1);
        // A register that already shows one of the wanted colours keeps it; the others are loaded
        // and stored in turn through A, X and Y, before the line's pixels as far as time allows.
        std::array<bool, 4> placed{};
        std::array<bool, 4> settled{};
        for (std::size_t r = 0; r < kColourRegisters.size(); ++r) {
            for (std::size_t k = 0; k < wanted.size(); ++k) {
                if (!placed[k] && (machine[kColourRegisters[r]] & 0xFEU) == wanted[k]) {
                    placed[k] = settled[r] = true;
                    break;
                }
            }
        }
        raster::ScanLineSlots& slots = candidate.program[static_cast<std::size_t>(y)];
        std::size_t slot = 0;
        std::uint8_t processor = 0;
        for (std::size_t r = 0; r < kColourRegisters.size(); ++r) {
            if (settled[r]) continue;
            const auto k = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
            placed[k] = true;
            slots[slot++] = {static_cast<std::uint8_t>(raster::kCodeLda + processor), wanted[k]};
            slots[slot++] = {static_cast<std::uint8_t>(raster::kCodeSta + processor), kColourRegisters[r]};
            processor = static_cast<std::uint8_t>((processor + 1) % 3);
        }
        PlayerRows rows{};
        static_cast<void>(evaluateLine(table, y, slots, rows, machine));
    }
    return candidate;
}

Candidate pictureColoursStart(const ErrorTable& table) {
    Candidate candidate;
    constexpr std::array<std::uint8_t, 4> kColourRegisters{raster::kColBak, raster::kColor0, raster::kColor0 + 1,
                                                           raster::kColor0 + 2};
    const std::array<std::uint8_t, 4> colours = bestColours(table, 0, kLines);
    for (std::size_t k = 0; k < kColourRegisters.size(); ++k) candidate.registers[kColourRegisters[k]] = colours[k];
    raster::applyFixedOverrides(candidate.registers);
    return candidate;
}

screen::Picture pictureOf(const ErrorTable& table, const Candidate& candidate) {
    screen::Picture picture;
    picture.registers = candidate.registers;
    raster::applyFixedOverrides(picture.registers);
    picture.program = candidate.program;
    MachineState machine = frameStart(picture.registers);
    for (int y = 0; y < kLines; ++y) {
        const auto line = static_cast<std::size_t>(y);
        for (std::size_t n = 0; n < screen::kPlayers; ++n) {
            picture.pmg[screen::kPlayerPage * (n + 1) + line] = candidate.rows[line][n];
        }
        std::array<std::uint8_t, kWidth> values{};
        static_cast<void>(
            evaluateLine(table, y, candidate.program[line], candidate.rows[line], machine, values.data()));
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t& byte = picture.bitmap[output::bitmapByteOf(x, y)];
            byte = output::withPixel(byte, x, values[static_cast<std::size_t>(x)]);
        }
    }
    return picture;
}

Candidate candidateOf(const screen::Picture& picture) {
    Candidate candidate;
    candidate.registers = picture.registers;
    candidate.program = picture.program;
    for (std::size_t y = 0; y < candidate.rows.size(); ++y) {
        for (std::size_t n = 0; n < screen::kPlayers; ++n) {
            candidate.rows[y][n] = picture.pmg[screen::kPlayerPage * (n + 1) + y];
        }
    }
    return candidate;
}

SearchState::SearchState(const ErrorTable& table, const Candidate& candidate) : table_(&table), candidate_(candidate) {
    MachineState machine = frameStart(candidate_.registers);
    for (int y = 0; y < kLines; ++y) {
        const auto line = static_cast<std::size_t>(y);
        entries_[line] = machine;
        keeps_[line] = keepsToTheMachine(candidate_.program[line], machine);
        lineErrors_[line] = evaluateLine(table, y, candidate_.program[line], candidate_.rows[line], machine);
    }
    entries_[kLines] = machine;
    for (std::size_t pixel = 0; pixel < nearest_.size(); ++pixel) {
        int nearest = 0;
        for (int k = 1; k < kColours; ++k) {
            if (table.at(k, pixel) < table.at(nearest, pixel)) nearest = k;
        }
        nearest_[pixel] = static_cast<std::uint8_t>(2 * nearest);
    }
}

std::uint64_t SearchState::total() const {
    return std::accumulate(lineErrors_.begin(), lineErrors_.end(), std::uint64_t{0});
}

std::uint64_t SearchState::evaluateAll() const {
    MachineState machine = frameStart(candidate_.registers);
    std::uint64_t sum = 0;
    for (int y = 0; y < kLines; ++y) {
        const auto line = static_cast<std::size_t>(y);
        sum += evaluateLine(*table_, y, candidate_.program[line], candidate_.rows[line], machine);
    }
    return sum;
}

Random::Random(std::uint64_t seed) {
    // The state from splitmix64, as the generator's authors advise.
    for (std::uint64_t& word : state_) {
        seed += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        word = z ^ (z >> 31U);
    }
}

std::uint64_t Random::next() {
    const auto rotate = [](std::uint64_t x, unsigned k) { return (x << k) | (x >> (64U - k)); };
    const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17U;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotate(state_[3], 45);
    return result;
}

std::uint32_t slackAt(std::uint64_t done, std::uint64_t whole) {
    // Measured at 30 s on 15 cores, against none: astronaut 1.112 -> 1.104 x the floor, coffee
    // 1.036 -> 1.031, motorcycle 1.085 -> 1.078, hubble 1.011 -> 1.008, chelsea 1.013 -> 1.012,
    // rocket 1.006 as it was. Starting from 30 % did worse (coffee 1.036); a fixed allowance a
    // move, in place of the late acceptance, falling alike, did as well as this and no better.
    constexpr double kStart = 100000;
    if (whole == 0 || done >= whole) return 0;
    const double left = static_cast<double>(whole - done) / static_cast<double>(whole);
    return static_cast<std::uint32_t>(kStart * left * left);
}

BandSearch::BandSearch(SearchState& state, int first, int last, std::uint64_t seed, std::uint32_t slack)
    : state_(state), first_(first), last_(last), random_(seed) {
    for (int y = first; y < last; ++y) cost_ += state.lineError(y);
    // A late acceptance looks back further the fewer lines share the moves: measured on the
    // bench's hardest images, 2000 moves back was best for bands of 16 lines on 15 threads (1 %
    // better than 64) and ruinous for one band of 240 lines in 10 s (1.34 x the floor for 1.18).
    constexpr int kLookBackLines = 30000;
    const auto length = static_cast<std::size_t>(std::clamp(kLookBackLines / std::max(last - first, 1), 16, 2000));
    constexpr std::uint64_t kMillion = 1000000;
    history_.assign(length, cost_ + cost_ * slack / kMillion);
}

std::uint8_t BandSearch::colourFor(int y, int from) {
    // A pixel that a store acting from `from` reaches before the next store of that register, most
    // likely: one of the next kReach pixels.
    constexpr int kReach = 48;
    from = std::clamp(from, 0, kWidth - 1);
    const int x = from + static_cast<int>(random_.below(static_cast<std::uint32_t>(std::min(kReach, kWidth - from))));
    return state_.nearest_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

// One table of moves, each a few lines, chosen by one draw: kept together to be read as a whole.
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
bool BandSearch::propose(int y) {
    const auto line = static_cast<std::size_t>(y);
    raster::ScanLineSlots& slots = state_.candidate_.program[line];
    const std::size_t count = countOf(slots);
    const std::uint32_t kind = random_.below(100);
    const auto insert = [&](std::size_t at, raster::InstructionSlot slot) {
        std::copy_backward(slots.begin() + static_cast<std::ptrdiff_t>(at),
                           slots.begin() + static_cast<std::ptrdiff_t>(kSlots - 1), slots.end());
        slots[at] = slot;
    };
    const auto erase = [&](std::size_t at) {
        std::copy(slots.begin() + static_cast<std::ptrdiff_t>(at + 1), slots.end(),
                  slots.begin() + static_cast<std::ptrdiff_t>(at));
        slots.back() = {};
    };
    // A random slot of the line that holds what `wanted` says; kSlots when none does.
    const auto pick = [&](bool (*wanted)(raster::InstructionSlot)) {
        std::array<std::size_t, kSlots> found{};
        std::size_t many = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (wanted(slots[i])) found[many++] = i;
        }
        return many == 0 ? kSlots : found[random_.below(static_cast<std::uint32_t>(many))];
    };
    // The first pixel that a store in slot `at` acts on.
    const auto pixelOf = [&](std::size_t at) {
        int cycle = 0;
        for (std::size_t i = 0; i < at; ++i) cycle += raster::slotCycles(slots[i]);
        return cycle < screen::kFreeCycles ? screen::kCycleOffsets[static_cast<std::size_t>(cycle)] + 1 : 0;
    };
    constexpr std::uint32_t kNewValue = 30;
    constexpr std::uint32_t kNewTarget = 42;
    constexpr std::uint32_t kNewPair = 57;
    constexpr std::uint32_t kRemoval = 67;
    constexpr std::uint32_t kShift = 75;
    constexpr std::uint32_t kPlayerRow = 92;
    if (kind < kNewValue) {
        const std::size_t at = pick(isLoad);
        if (at == kSlots) return false;
        // The store that takes this load's value decides what kind of value it is.
        std::uint8_t target = raster::kColBak;
        int from = 0;
        for (std::size_t i = at + 1; i < count; ++i) {
            if (processorOf(slots[i]) != processorOf(slots[at])) continue;
            if (isLoad(slots[i])) break;
            if (isStore(slots[i])) {
                target = slots[i].operand;
                from = pixelOf(i);
                break;
            }
        }
        std::uint8_t& value = slots[at].operand;
        constexpr std::uint32_t kNudges = 17;  // -8 .. 8
        if (isPosition(target)) {
            value = random_.below(4) == 0 ? static_cast<std::uint8_t>(kLeastPosition + random_.below(kPositionSpan))
                                          : static_cast<std::uint8_t>(value + random_.below(kNudges) - kNudges / 2);
        } else {
            const std::uint32_t how = random_.below(10);
            if (how < 5) {
                value = colourFor(y, from);
            } else if (how < 8) {  // a step in luminance, the hue kept
                const int step = random_.below(2) == 0 ? 2 : -2;
                value = static_cast<std::uint8_t>((value & 0xF0U) | (static_cast<unsigned>(value + step) & 0x0EU));
            } else {  // the next or the last hue
                value = static_cast<std::uint8_t>(value + (random_.below(2) == 0 ? 16 : -16));
            }
        }
        return true;
    }
    if (kind < kNewTarget) {
        const std::size_t at = pick(isStore);
        if (at == kSlots) return false;
        slots[at].operand = kTargets[random_.below(kTargets.size())];
        return true;
    }
    if (kind < kNewPair) {
        if (count + 2 > kSlots) return false;
        const auto at = static_cast<std::size_t>(random_.below(static_cast<std::uint32_t>(count + 1)));
        const auto processor = static_cast<std::uint8_t>(random_.below(3));
        const std::uint8_t target = kTargets[random_.below(kTargets.size())];
        const std::uint8_t value = isPosition(target)
                                       ? static_cast<std::uint8_t>(kLeastPosition + random_.below(kPositionSpan))
                                       : colourFor(y, pixelOf(at) + 12);  // the store, 2 cycles on
        insert(at, {static_cast<std::uint8_t>(raster::kCodeSta + processor), target});
        insert(at, {static_cast<std::uint8_t>(raster::kCodeLda + processor), value});
        return true;
    }
    if (kind < kRemoval) {
        if (count == 0) return false;
        erase(random_.below(static_cast<std::uint32_t>(count)));
        return true;
    }
    if (kind < kShift) {
        if (count < 2) return false;
        if (random_.below(2) == 0) {  // two neighbours swapped: a few cycles earlier or later
            const std::size_t at = random_.below(static_cast<std::uint32_t>(count - 1));
            std::swap(slots[at], slots[at + 1]);
            return true;
        }
        const raster::InstructionSlot moved = slots[random_.below(static_cast<std::uint32_t>(count))];
        const auto from = static_cast<std::size_t>(std::find(slots.begin(), slots.end(), moved) - slots.begin());
        erase(from);
        insert(random_.below(static_cast<std::uint32_t>(count)), moved);
        return true;
    }
    PlayerRows& rows = state_.candidate_.rows[line];
    if (kind < kPlayerRow) {
        std::uint8_t& row = rows[random_.below(screen::kPlayers)];
        const std::uint32_t how = random_.below(10);
        if (how < 6) {
            row = static_cast<std::uint8_t>(row ^ (1U << random_.below(8)));
        } else if (how < 8) {
            row = static_cast<std::uint8_t>(random_.next());
        } else if (how < 9) {
            row = 0;
        } else if (y > first_) {
            row = state_.candidate_.rows[line - 1][random_.below(screen::kPlayers)];
        }
        return true;
    }
    // The program of the line above or below, within the band.
    const int other = random_.below(2) == 0 ? y - 1 : y + 1;
    if (other < first_ || other >= last_) return false;
    slots = state_.candidate_.program[static_cast<std::size_t>(other)];
    if (random_.below(2) == 0) rows = state_.candidate_.rows[static_cast<std::size_t>(other)];
    return true;
}

bool BandSearch::proposeRegisterBlock() {
    constexpr std::array<std::uint8_t, 12> kDrawnRegisters{0, 1, 2, 3, 18, 19, 20, 21, 22, 23, 24, 26};
    const std::uint8_t target = kDrawnRegisters[random_.below(kDrawnRegisters.size())];
    state_.candidate_.registers[target] =
        isPosition(target) ? static_cast<std::uint8_t>(kLeastPosition + random_.below(kPositionSpan)) : colourFor(0);
    return true;
}

bool BandSearch::tryLine(int y, bool registerBlock) {
    MachineState machine =
        registerBlock ? frameStart(state_.candidate_.registers) : state_.entries_[static_cast<std::size_t>(y)];
    std::int64_t delta = 0;
    int z = y;
    for (;;) {
        const auto line = static_cast<std::size_t>(z);
        const bool keeps = keepsToTheMachine(state_.candidate_.program[line], machine);
        if (!keeps && state_.keeps_[line]) return false;
        trialKeeps_[line] = keeps;
        trialEntries_[line] = machine;
        trialErrors_[line] =
            evaluateLine(*state_.table_, z, state_.candidate_.program[line], state_.candidate_.rows[line], machine);
        ++evaluations_;
        delta += static_cast<std::int64_t>(trialErrors_[line]) - state_.lineErrors_[line];
        ++z;
        if (z == last_) {
            if (!drawsAlike(machine, state_.entries_[static_cast<std::size_t>(z)])) return false;
            break;
        }
        if (drawsAlike(machine, state_.entries_[static_cast<std::size_t>(z)])) break;
    }
    const auto candidateCost = static_cast<std::uint64_t>(static_cast<std::int64_t>(cost_) + delta);
    std::uint64_t& late = history_[step_++ % history_.size()];
    const bool accepted = candidateCost <= cost_ || candidateCost < late;
    if (accepted) {
        for (int k = y; k < z; ++k) {
            const auto line = static_cast<std::size_t>(k);
            state_.entries_[line] = trialEntries_[line];
            state_.lineErrors_[line] = trialErrors_[line];
            state_.keeps_[line] = trialKeeps_[line];
        }
        cost_ = candidateCost;
    }
    late = std::min(late, cost_);
    return accepted;
}

void BandSearch::run(std::uint64_t evaluations, const std::atomic<bool>& stop) {
    const std::uint64_t until = evaluations_ + evaluations;
    const auto lines = static_cast<std::uint32_t>(last_ - first_);
    constexpr std::uint32_t kRegisterBlockOdds = 64;  // one move in 64 of the first band
    constexpr unsigned kLookEvery = 255;
    for (std::uint64_t attempt = 0; evaluations_ < until; ++attempt) {
        if ((attempt & kLookEvery) == 0 && stop.load(std::memory_order_relaxed)) break;
        const bool registerBlock = first_ == 0 && random_.below(kRegisterBlockOdds) == 0;
        const int y = registerBlock ? 0 : first_ + static_cast<int>(random_.below(lines));
        const auto line = static_cast<std::size_t>(y);
        // Only the first band reads the register block: the others' threads never touch it.
        const raster::RegisterImage oldRegisters =
            registerBlock ? state_.candidate_.registers : raster::RegisterImage{};
        const raster::ScanLineSlots oldSlots = state_.candidate_.program[line];
        const PlayerRows oldRows = state_.candidate_.rows[line];
        if (!(registerBlock ? proposeRegisterBlock() : propose(y))) continue;
        if (registerBlock && !tryLine(0, true)) {
            state_.candidate_.registers = oldRegisters;
        } else if (!registerBlock && !tryLine(y, false)) {
            state_.candidate_.program[line] = oldSlots;
            state_.candidate_.rows[line] = oldRows;
        }
    }
}

}  // namespace mchpack::optimise
