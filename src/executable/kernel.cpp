// A frame's scan lines as machine code that runs in step with the beam: each line planned, tried on
// the model, and the nearest plan kept where none shows the line as the model does.
#include "executable/kernel.h"

#include <algorithm>
#include <stdexcept>

#include "report/messages.h"

namespace mchpack::executable {

namespace {

using raster::machineInstruction;
using raster::Mode;

constexpr const raster::MachineInstruction& kNop = machineInstruction("NOP", Mode::Implied);
constexpr const raster::MachineInstruction& kCompareZeroPage = machineInstruction("CMP", Mode::ZeroPage);
constexpr int kFreeCycles = screen::kFreeCycles;

// The registers whose values the model draws with: the players' positions and every colour it shows.
constexpr std::array<std::uint8_t, 12> kDrawnRegisters{
    raster::registerNumber("HPOSP0"), raster::registerNumber("HPOSP1"), raster::registerNumber("HPOSP2"),
    raster::registerNumber("HPOSP3"), raster::registerNumber("COLPM0"), raster::registerNumber("COLPM1"),
    raster::registerNumber("COLPM2"), raster::registerNumber("COLPM3"), raster::registerNumber("COLOR0"),
    raster::registerNumber("COLOR1"), raster::registerNumber("COLOR2"), raster::registerNumber("COLBAK")};

// Registers that a kernel stores into as the program names them: the model draws them, or storing
// them changes nothing that shows (COLOR3, seen only in the border's missiles; VDELAY, which has no
// effect at single-line resolution; HITCLR).
constexpr std::array<bool, raster::kRegisterCount> kStoredAsNamed = [] {
    std::array<bool, raster::kRegisterCount> stored{};
    for (const std::uint8_t number : kDrawnRegisters) stored[number] = true;
    stored[raster::registerNumber("COLOR3")] = true;
    stored[raster::registerNumber("VDELAY")] = true;
    stored[raster::registerNumber("HITCLR")] = true;
    return stored;
}();

// One instruction of a planned line: the machine's, what the model makes of it, and its cycles.
struct Step {
    MachineStep machine;
    raster::InstructionSlot effect;
    int cycles;
    screen::ValueOrigin origin;
};

// A line's plan, held in place: the planner makes several a line. At most a line's 28 instructions
// and the 27 loads and stores that hand its registers on, or, within the line's cycles, its
// fillers. A real run is as fast with a vector; the executable's fuzz target, whose allocations
// the sanitizers track, ran 278 times a second a worker so, and 560 with plans held in place.
class Plan {
public:
    static constexpr std::size_t kCapacity = 64;

    Plan() = default;
    Plan(const Step* first, const Step* last) {
        for (; first != last; ++first) push_back(*first);
    }
    // Copies hold only the steps in use.
    Plan(const Plan& other) : size_(other.size_) { std::copy(other.begin(), other.end(), steps_.begin()); }
    Plan& operator=(const Plan& other) {
        if (this == &other) return *this;
        size_ = other.size_;
        std::copy(other.begin(), other.end(), steps_.begin());
        return *this;
    }
    ~Plan() = default;

    void push_back(const Step& step) {
        if (size_ == kCapacity) throw std::length_error("a line's plan holds at most 64 steps");
        steps_[size_++] = step;
    }
    // `count` copies of a step, put in at once rather than pushed one by one (see `choose`).
    void fill(std::size_t count, const Step& step) {
        if (count > kCapacity - size_) throw std::length_error("a line's plan holds at most 64 steps");
        std::fill_n(steps_.begin() + static_cast<std::ptrdiff_t>(size_), count, step);
        size_ += count;
    }
    void append(const Plan& other) {
        for (const Step& step : other) push_back(step);
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    Step& operator[](std::size_t at) { return steps_[at]; }
    const Step* begin() const { return steps_.data(); }
    const Step* end() const { return steps_.data() + size_; }

private:
    std::array<Step, kCapacity>
        steps_;  // NOLINT(cppcoreguidelines-pro-type-member-init): only those below size_ are read
    std::size_t size_ = 0;
};

const raster::MachineInstruction& loadInto(std::uint8_t entry, Mode mode) {
    static constexpr std::array<const raster::MachineInstruction*, 3> kImmediate{
        &machineInstruction("LDA", Mode::Immediate), &machineInstruction("LDX", Mode::Immediate),
        &machineInstruction("LDY", Mode::Immediate)};
    static constexpr std::array<const raster::MachineInstruction*, 3> kZeroPage{
        &machineInstruction("LDA", Mode::ZeroPage), &machineInstruction("LDX", Mode::ZeroPage),
        &machineInstruction("LDY", Mode::ZeroPage)};
    const auto which = static_cast<std::size_t>(entry - raster::kEntryA);
    return mode == Mode::Immediate ? *kImmediate[which] : *kZeroPage[which];
}

std::uint8_t loadCode(std::uint8_t entry) {
    return static_cast<std::uint8_t>(raster::kCodeLda + (entry - raster::kEntryA));
}

// The machine's form of an instruction of the program.
Step stepOf(const screen::TimedInstruction& timed) {
    const raster::Instruction& instruction = *raster::instructionOf(timed.slot);
    std::uint16_t operand = 0;
    if (instruction.form == raster::Form::Load) operand = timed.slot.operand;
    if (instruction.form == raster::Form::Store) operand = storeAddress(timed.slot.operand);
    if (instruction.form == raster::Form::Compare) operand = address::kFirstValueCell;
    return {{&raster::machineFormOf(instruction), operand}, timed.slot, instruction.cycles, timed.origin};
}

Step loadStep(std::uint8_t entry, std::uint8_t value) {
    return {
        {&loadInto(entry, Mode::Immediate), value}, {loadCode(entry), value}, raster::kLoadCycles, screen::kFromNoLoad};
}

Step storeStep(std::uint8_t entry, std::uint8_t number) {
    static constexpr std::array<const raster::MachineInstruction*, 3> kStores{
        &machineInstruction("STA", Mode::Absolute), &machineInstruction("STX", Mode::Absolute),
        &machineInstruction("STY", Mode::Absolute)};
    const auto which = static_cast<std::size_t>(entry - raster::kEntryA);
    return {{kStores[which], storeAddress(number)},
            {static_cast<std::uint8_t>(raster::kCodeSta + which), number},
            raster::kStoreCycles,
            screen::kFromNoLoad};
}

int cyclesOfPlan(const Plan& plan) {
    int cycles = 0;
    for (const Step& step : plan) cycles += step.cycles;
    return cycles;
}

// Makes a plan up to the line's cycles with NOPs and, for an odd count, one compare on zero page;
// false where one cycle is left, which no filler makes up.
bool padded(Plan& plan) {
    int left = kFreeCycles - cyclesOfPlan(plan);
    if (left < 0 || left == 1) return false;
    if (left % 2 == 1) {
        plan.push_back({{&kCompareZeroPage, address::kFirstValueCell},
                        {raster::kCodeDelay, raster::kCyclesCmp},
                        3,
                        screen::kFromNoLoad});
        left -= 3;
    }
    plan.fill(static_cast<std::size_t>(left / 2),
              {{&kNop, 0}, {raster::kCodeDelay, raster::kCyclesNop}, 2, screen::kFromNoLoad});
    return true;
}

screen::LineProgram programOf(const Plan& plan) {
    screen::LineProgram program;
    for (const Step& step : plan) {
        program.instructions[program.count++] = {step.effect, program.cycles, step.origin};
        program.cycles += step.cycles;
    }
    return program;
}

bool sameState(const screen::ModelMachine& a, const screen::ModelMachine& b) {
    return a.processor == b.processor &&
           std::all_of(kDrawnRegisters.begin(), kDrawnRegisters.end(),
                       [&](std::uint8_t number) { return a.chip[number] == b.chip[number]; });
}

// The steps that take the registers from `from` to `to`: a store of each drawn register that
// differs, from whichever of A, X and Y holds its value or from A loaded with it; then A, X and Y.
Plan mending(const screen::ModelMachine& from, const screen::ModelMachine& to) {
    Plan plan;
    std::array<std::uint8_t, 3> held = from.processor;
    for (const std::uint8_t number : kDrawnRegisters) {
        const std::uint8_t value = to.chip[number];
        if (from.chip[number] == value) continue;
        std::size_t which = 0;
        while (which < held.size() && held[which] != value) ++which;
        if (which == held.size()) {
            which = 0;
            plan.push_back(loadStep(raster::kEntryA, value));
            held[0] = value;
        }
        plan.push_back(storeStep(static_cast<std::uint8_t>(raster::kEntryA + which), number));
    }
    for (std::size_t which = held.size(); which-- > 0;) {
        if (held[which] != to.processor[which]) {
            plan.push_back(loadStep(static_cast<std::uint8_t>(raster::kEntryA + which), to.processor[which]));
        }
    }
    return plan;
}

// How near a plan comes to the model's line: whether it leaves the registers as the model does, and
// how many of the line's pixels differ.
struct Outcome {
    bool stateRight = false;
    int differing = 0;
    bool operator<(const Outcome& other) const {
        if (stateRight != other.stateRight) return stateRight;
        return differing < other.differing;
    }
    bool exact() const { return stateRight && differing == 0; }
};

class LinePlanner {
public:
    LinePlanner(const screen::Picture& picture, ValueCells& cells)
        : picture_(picture),
          cells_(cells),
          model_(picture.registers),
          machine_(picture.registers),
          before_(picture.registers) {}

    Kernel planLines() {
        Kernel kernel;
        for (int y = 0; y < screen::kPictureHeight; ++y) {
            line_ = screen::timedLine(picture_.program[static_cast<std::size_t>(y)], y);
            const screen::LineProgram& line = line_;
            // The model's line is drawn only when a plan must be measured against it.
            before_ = model_;
            drawn_ = false;
            for (std::size_t i = 0; i < line.count; ++i)
                model_.run(line.instructions[i].slot, line.instructions[i].origin);
            const Plan& chosen = choose(line, y);
            if (!best_.exact()) kernel.problems.push_back({y, faultOf(line)});
            std::vector<MachineStep>& steps = kernel.lines[static_cast<std::size_t>(y)];
            // Gathered, then put in the line at once: one copy rather than a checked push a step.
            std::transform(chosen.begin(), chosen.end(), machineSteps_.begin(),
                           [](const Step& step) { return step.machine; });
            steps.assign(machineSteps_.begin(), machineSteps_.begin() + static_cast<std::ptrdiff_t>(chosen.size()));
        }
        return kernel;
    }

private:
    static LineFault faultOf(const screen::LineProgram& line) {
        if (line.cycles > kFreeCycles) return LineFault::Overlong;
        if (line.cycles == kFreeCycles - 1) return LineFault::OneShort;
        return LineFault::LeftOtherwise;
    }

    // The line's instructions as steps, in `steps_`; true when they run on the cycles that the model
    // gives them.
    bool takeSteps(const screen::LineProgram& line) {
        steps_.clear();
        bool ownCycles = true;
        int start = 0;
        for (std::size_t i = 0; i < line.count; ++i) {
            // A slot that no instruction gives (none that a file mchunpack accepts holds one) does nothing.
            if (raster::instructionOf(line.instructions[i].slot) == nullptr) continue;
            const Step step = stepOf(line.instructions[i]);
            steps_.push_back(step);
            ownCycles = ownCycles && line.instructions[i].start == start;
            start += step.cycles;
        }
        return ownCycles;
    }

    // The first plan that shows the line as the model does, else the nearest; the machine is left
    // as that plan leaves it.
    const Plan& choose(const screen::LineProgram& line, int y) {
        const bool ownCycles = takeSteps(line);
        const Plan& steps = steps_;
        found_ = false;
        Plan& whole = whole_;
        whole = steps;
        if (padded(whole)) {
            if (ownCycles && takenUntried()) return whole;
            if (consider(whole, y)) return finish();
        }
        if (cyclesOfPlan(steps) == kFreeCycles - 1 && oneCycleMore(steps, y)) return finish();
        // A prefix of the line's own instructions on their cycles, then stores that hand the
        // registers on as the model does, as long a prefix as the cycles allow.
        for (std::size_t kept = steps.size() + 1; kept-- > 0;) {
            Plan plan(steps.begin(), steps.begin() + kept);
            if (cyclesOfPlan(plan) > kFreeCycles) continue;
            screen::ModelMachine after = machine_;
            for (const Step& step : plan) after.run(step.effect, step.origin);
            const Plan mend = mending(after, model_);
            plan.append(mend);
            if (padded(plan) && consider(plan, y)) return finish();
        }
        if (!found_) {
            // Nothing fits: not even handing the registers on. The line runs what fits of its own.
            Plan plan;
            for (const Step& step : steps) {
                if (cyclesOfPlan(plan) + step.cycles > kFreeCycles) break;
                plan.push_back(step);
            }
            if (!padded(plan)) {
                plan.pop_back();  // one cycle short: one instruction fewer leaves two or more
                padded(plan);
            }
            consider(plan, y);
        }
        return finish();
    }

    // The line's own loads and stores on their own cycles, from the registers as the model starts
    // the line: shown as the model shows it, as `consider` would find, so taken untried, the machine
    // run on. Nearly every line of a real picture is planned so. For the executable's fuzz target,
    // whose pace is a guard's (mchxex's own run, about 1.4 ms, gains about 1 %): 788-815 runs a
    // second a worker with every line tried, 1,007-1,146 so and with the fillers put in at once (60
    // s from the kept corpus, three runs each, alternating).
    bool takenUntried() {
        if (machine_.chip != before_.chip || machine_.processor != before_.processor) return false;
        for (const Step& step : steps_) machine_.run(step.effect, step.origin);
        best_ = {true, 0};
        found_ = true;
        return true;
    }

    // A line one cycle short: one of its fillers or loads takes a cycle more, where that moves no
    // store after it off what the model shows.
    bool oneCycleMore(const Plan& steps, int y) {
        for (std::size_t i = steps.size(); i-- > 0;) {
            Plan plan = steps;
            Step& step = plan[i];
            const raster::Instruction& instruction = *raster::instructionOf(step.effect);
            std::optional<std::uint8_t> cell;
            if (instruction.form == raster::Form::Nop) {
                step.machine = {&kCompareZeroPage, address::kFirstValueCell};
                step.effect = {raster::kCodeDelay, raster::kCyclesCmp};
            } else if (instruction.form == raster::Form::Load) {
                cell = cells_.cellFor(step.effect.operand, false);
                if (!cell) continue;
                step.machine = {&loadInto(instruction.entry, Mode::ZeroPage), *cell};
            } else {
                continue;
            }
            ++step.cycles;
            // A load from a cell is kept only where it shows the line exactly, and then takes the cell.
            if (consider(plan, y, !cell)) {
                if (cell) cells_.cellFor(step.effect.operand, true);
                return true;
            }
        }
        return false;
    }

    // Tries a plan on the model; true when it shows the line exactly. The nearest plan so far is
    // kept for the line, an exact one always, another where `nearest` allows.
    bool consider(const Plan& plan, int y, bool nearest = true) {
        screen::ModelMachine trial = machine_;
        const screen::LineProgram program = programOf(plan);
        Outcome outcome;
        if (drawsAsTheLine(program)) {
            for (std::size_t i = 0; i < program.count; ++i)
                trial.run(program.instructions[i].slot, program.instructions[i].origin);
            outcome.stateRight = true;
        } else {
            if (!drawn_) {
                screen::ModelMachine model = before_;
                reference_ = screen::scanLineColours(picture_, y, line_, model);
                drawn_ = true;
            }
            const screen::LineColours shown = screen::scanLineColours(picture_, y, program, trial);
            outcome.stateRight = sameState(trial, model_);
            for (std::size_t x = 0; x < shown.size(); ++x) {
                if (shown[x] != reference_[x]) ++outcome.differing;
            }
        }
        if (outcome.exact() || (nearest && (!found_ || outcome < best_))) {
            found_ = true;
            best_ = outcome;
            bestPlan_ = plan;
            bestMachine_ = trial;
        }
        return outcome.exact();
    }

    // Whether a plan must show the line exactly as the model does, undrawn: the machine starts the
    // line with the registers as the model does, and the plan loads and stores as the line does, on
    // the same cycles. What draws a line is which loads and stores run before each pixel; the rest
    // (fillers, a slot that no instruction gives) changes nothing. Most lines of a real picture are
    // planned so: mchxex on a picture of two frames that mchopt made took 6.8 ms with every line
    // drawn both ways, 3.6 ms so.
    bool drawsAsTheLine(const screen::LineProgram& program) const {
        if (machine_.chip != before_.chip || machine_.processor != before_.processor) return false;
        std::size_t mine = 0;
        std::size_t theirs = 0;
        for (;; ++mine, ++theirs) {
            while (mine < program.count && !changesState(program.instructions[mine])) ++mine;
            while (theirs < line_.count && !changesState(line_.instructions[theirs])) ++theirs;
            if (mine == program.count || theirs == line_.count) break;
            const screen::TimedInstruction& a = program.instructions[mine];
            const screen::TimedInstruction& b = line_.instructions[theirs];
            if (a.slot != b.slot || a.start != b.start || a.origin != b.origin) return false;
        }
        return mine == program.count && theirs == line_.count;
    }

    static bool changesState(const screen::TimedInstruction& timed) {
        const raster::Instruction* instruction = raster::instructionOf(timed.slot);
        return instruction != nullptr &&
               (instruction->form == raster::Form::Load || instruction->form == raster::Form::Store);
    }

    const Plan& finish() {
        machine_ = bestMachine_;
        return bestPlan_;
    }

    const screen::Picture& picture_;
    ValueCells& cells_;
    // The model's colours of the line being planned, once drawn. Only colours are compared: a line
    // drawn as colours alone, with no screen of the whole picture made for the planner (two of 422
    // KB, zeroed, where a line had to be drawn), took the executable's fuzz target from 511-513 runs
    // a second to 706-710 on the corpus that 900 s of fuzzing grew (60 s, two runs each, alternating).
    screen::LineColours reference_{};
    screen::ModelMachine model_;    // as the model leaves the registers
    screen::ModelMachine machine_;  // as the planned lines leave them
    screen::ModelMachine before_;   // as the model starts the line being planned
    screen::LineProgram line_;      // the line being planned, as the model times it
    bool drawn_ = false;            // whether `reference_` holds it
    bool found_ = false;
    Outcome best_;
    Plan bestPlan_;
    // Held, not made anew a line: the line's own instructions, the first plan made of them, and
    // the machine's steps of the plan chosen, gathered to go into the kernel's line in one copy
    // rather than one checked push a step. For the executable's fuzz target (its allocations and
    // copies tracked by the sanitizers) the plans held took 12,000 runs from 20.1 s to 19.1 s, and
    // the steps gathered its runs in 30 s from 22,470 to 24,650.
    Plan steps_;
    Plan whole_;
    std::array<MachineStep, Plan::kCapacity> machineSteps_{};
    screen::ModelMachine bestMachine_{raster::RegisterImage{}};
};

}  // namespace

std::optional<std::uint8_t> ValueCells::cellFor(std::uint8_t value, bool take) {
    if (cells_[value] >= 0) return static_cast<std::uint8_t>(cells_[value]);
    if (used_ == values_.size()) return std::nullopt;
    const auto cell = static_cast<std::uint8_t>(address::kFirstValueCell + used_);
    if (take) {
        cells_[value] = cell;
        values_[used_++] = value;
    }
    return cell;
}

std::uint16_t storeAddress(std::uint8_t number) {
    const std::uint8_t target =
        number < kStoredAsNamed.size() && kStoredAsNamed[number] ? number : raster::registerNumber("HITCLR");
    return static_cast<std::uint16_t>(raster::kChipBase + target);
}

Kernel planKernel(const screen::Picture& picture, ValueCells& cells) {
    return LinePlanner(picture, cells).planLines();
}

int cyclesOf(const std::vector<MachineStep>& steps) {
    int cycles = 0;
    for (const MachineStep& step : steps) cycles += step.instruction->cycles;
    return cycles;
}

std::vector<std::string> kernelWarnings(const std::vector<LineProblem>& problems, std::string_view frame) {
    std::vector<std::string> lines;
    for (const LineProblem& problem : problems) {
        if (lines.size() == report::kXexNamedLines) {
            lines.push_back(report::filled(report::kXexWarningSummed,
                                           {frame, std::to_string(problems.size() - report::kXexNamedLines)}));
            break;
        }
        const std::string_view text = problem.fault == LineFault::Overlong   ? report::kXexWarningOverlong
                                      : problem.fault == LineFault::OneShort ? report::kXexWarningOneShort
                                                                             : report::kXexWarningLeftOtherwise;
        lines.push_back(report::filled(text, {frame, std::to_string(problem.line)}));
    }
    return lines;
}

}  // namespace mchpack::executable
