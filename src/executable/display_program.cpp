// The display program of a picture's executable, put together instruction by instruction.
#include "executable/display_program.h"

#include <array>
#include <string_view>

#include "executable/assembler.h"

namespace mchpack::executable {

namespace {

using raster::machineInstruction;
using raster::Mode;

constexpr const raster::MachineInstruction& kAndImmediate = machineInstruction("AND", Mode::Immediate);
constexpr const raster::MachineInstruction& kBcc = machineInstruction("BCC", Mode::Relative);
constexpr const raster::MachineInstruction& kBcs = machineInstruction("BCS", Mode::Relative);
constexpr const raster::MachineInstruction& kBeq = machineInstruction("BEQ", Mode::Relative);
constexpr const raster::MachineInstruction& kBne = machineInstruction("BNE", Mode::Relative);
constexpr const raster::MachineInstruction& kBpl = machineInstruction("BPL", Mode::Relative);
constexpr const raster::MachineInstruction& kCli = machineInstruction("CLI", Mode::Implied);
constexpr const raster::MachineInstruction& kCmpImmediate = machineInstruction("CMP", Mode::Immediate);
constexpr const raster::MachineInstruction& kCmpZeroPage = machineInstruction("CMP", Mode::ZeroPage);
constexpr const raster::MachineInstruction& kCmpAbsolute = machineInstruction("CMP", Mode::Absolute);
constexpr const raster::MachineInstruction& kDex = machineInstruction("DEX", Mode::Implied);
constexpr const raster::MachineInstruction& kEorImmediate = machineInstruction("EOR", Mode::Immediate);
constexpr const raster::MachineInstruction& kIncZeroPage = machineInstruction("INC", Mode::ZeroPage);
constexpr const raster::MachineInstruction& kIny = machineInstruction("INY", Mode::Implied);
constexpr const raster::MachineInstruction& kJmp = machineInstruction("JMP", Mode::Absolute);
constexpr const raster::MachineInstruction& kJmpIndirect = machineInstruction("JMP", Mode::Indirect);
constexpr const raster::MachineInstruction& kJsr = machineInstruction("JSR", Mode::Absolute);
constexpr const raster::MachineInstruction& kLdaImmediate = machineInstruction("LDA", Mode::Immediate);
constexpr const raster::MachineInstruction& kLdaZeroPage = machineInstruction("LDA", Mode::ZeroPage);
constexpr const raster::MachineInstruction& kLdaAbsolute = machineInstruction("LDA", Mode::Absolute);
constexpr const raster::MachineInstruction& kLdaAbsoluteX = machineInstruction("LDA", Mode::AbsoluteX);
constexpr const raster::MachineInstruction& kLdaIndirectY = machineInstruction("LDA", Mode::IndirectY);
constexpr const raster::MachineInstruction& kLdxImmediate = machineInstruction("LDX", Mode::Immediate);
constexpr const raster::MachineInstruction& kLdxAbsolute = machineInstruction("LDX", Mode::Absolute);
constexpr const raster::MachineInstruction& kLdyImmediate = machineInstruction("LDY", Mode::Immediate);
constexpr const raster::MachineInstruction& kNop = machineInstruction("NOP", Mode::Implied);
constexpr const raster::MachineInstruction& kOraImmediate = machineInstruction("ORA", Mode::Immediate);
constexpr const raster::MachineInstruction& kOraAbsolute = machineInstruction("ORA", Mode::Absolute);
constexpr const raster::MachineInstruction& kPha = machineInstruction("PHA", Mode::Implied);
constexpr const raster::MachineInstruction& kPhp = machineInstruction("PHP", Mode::Implied);
constexpr const raster::MachineInstruction& kPla = machineInstruction("PLA", Mode::Implied);
constexpr const raster::MachineInstruction& kPlp = machineInstruction("PLP", Mode::Implied);
constexpr const raster::MachineInstruction& kRti = machineInstruction("RTI", Mode::Implied);
constexpr const raster::MachineInstruction& kRts = machineInstruction("RTS", Mode::Implied);
constexpr const raster::MachineInstruction& kSei = machineInstruction("SEI", Mode::Implied);
constexpr const raster::MachineInstruction& kStaZeroPage = machineInstruction("STA", Mode::ZeroPage);
constexpr const raster::MachineInstruction& kStaAbsolute = machineInstruction("STA", Mode::Absolute);
constexpr const raster::MachineInstruction& kStaAbsoluteX = machineInstruction("STA", Mode::AbsoluteX);
constexpr const raster::MachineInstruction& kStaIndirectY = machineInstruction("STA", Mode::IndirectY);
constexpr const raster::MachineInstruction& kStxAbsolute = machineInstruction("STX", Mode::Absolute);
constexpr const raster::MachineInstruction& kTax = machineInstruction("TAX", Mode::Implied);
constexpr const raster::MachineInstruction& kTay = machineInstruction("TAY", Mode::Implied);

// DMACTL: normal playfield width, player DMA at single-line resolution, the display list.
constexpr std::uint8_t kDisplayDma = 0x3A;
// GRACTL: players from memory; the missiles keep GRAFM's value, the border masks of the register block.
constexpr std::uint8_t kPlayersFromMemory = 0x02;
// NMIEN as the OS keeps it: the vertical blank's interrupt only.
constexpr std::uint8_t kOsNmis = 0x40;
// PORTB: bit 0 clear switches the OS ROM out, bit 1 set switches BASIC's out.
constexpr std::uint8_t kOsRomOff = 0xFE;
constexpr std::uint8_t kBasicOff = 0x02;
// Where a two-frame picture looks for RAM under the OS ROM, and the two patterns it tries.
constexpr std::uint16_t kRamProbe = 0xD800;
// The OS's count of the pages of RAM from address 0.
constexpr std::uint8_t kRamTop = 0x6A;
// The scan line, in VCOUNT's units of two, where the frame's last line is over, and where the
// frame's first is near: VCOUNT 3 is scan lines 6 and 7, and the display starts at 8.
constexpr std::uint8_t kAfterLastLine = 124;
constexpr std::uint8_t kBeforeFirstLine = 3;
// The machine's registers that end the show: a key held (SKSTAT bit 2 clear), a console key (a
// CONSOL bit clear), the joystick's button (TRIG0 0).
constexpr std::uint8_t kKeyDown = 0x04;
constexpr std::uint8_t kConsoleKeys = 0x07;
// CIO's commands for IOCB 0, the screen editor.
constexpr std::uint8_t kCioOpen = 3;
constexpr std::uint8_t kCioPutBytes = 11;
constexpr std::uint8_t kCioClose = 12;
constexpr std::uint8_t kReadWrite = 12;
constexpr std::uint16_t kPokMsk = 0x0010;
constexpr std::uint16_t kIrqEn = 0xD20E;
constexpr std::uint8_t kEndOfLine = 0x9B;  // ATASCII's
// What a machine without the memory says, in lines of the screen editor's 38 columns.
constexpr std::string_view kNeeds48K = "This picture needs an Atari of 48 KB.";
constexpr std::string_view kNeedsXl =
    "This two-frame picture needs a 64 KB\x9B"
    "Atari XL or XE.";
constexpr std::string_view kEditor = "E:";

class ProgramWriter {
public:
    ProgramWriter(std::span<const raster::RegisterImage> frames,
                  std::span<const std::uint8_t, address::kValueCells> values)
        : frames_(frames), values_(values), a_(regionOf(Part::Program).first) {}

    DisplayProgram write() {
        if (two()) {
            checkMachine();
            copyPiece();
        }
        start();
        frameLoop();
        pressed();
        for (std::size_t frame = 0; frame < frames_.size(); ++frame) frameStart(frame);
        endShow();
        data();
        DisplayProgram program{a_.finish(), a_.addressOf(start_), a_.addressOf(loop_), 0, 0};
        if (two()) {
            program.checkMachine = a_.addressOf(check_);
            program.copyPiece = a_.addressOf(copy_);
        }
        return program;
    }

private:
    bool two() const { return frames_.size() == 2; }
    std::string_view needs() const { return two() ? kNeedsXl : kNeeds48K; }

    void emit(const raster::MachineInstruction& instruction, std::uint16_t operand = 0) {
        a_.emit(instruction, operand);
    }
    void to(const raster::MachineInstruction& instruction, Label target) { a_.emitTo(instruction, target); }
    void store(std::uint8_t value, std::uint16_t at) {
        emit(kLdaImmediate, value);
        emit(kStaAbsolute, at);
    }
    void storeAddressOf(Label target, std::uint16_t at) {
        a_.emitLowOf(kLdaImmediate, target);
        emit(kStaAbsolute, at);
        a_.emitHighOf(kLdaImmediate, target);
        emit(kStaAbsolute, static_cast<std::uint16_t>(at + 1));
    }

    // Interrupts off: the IRQs, and the NMIs with the OS's vertical blank.
    void interruptsOff() {
        emit(kSei);
        store(0, address::kNmiEn);
    }
    void romsOut() {
        emit(kLdaAbsolute, address::kPortB);
        emit(kAndImmediate, kOsRomOff);
        emit(kOraImmediate, kBasicOff);
        emit(kStaAbsolute, address::kPortB);
    }

    // A CIO call on IOCB 0, the screen editor, with a buffer and its length.
    void cio(std::uint8_t command, Label buffer, std::uint16_t length) {
        emit(kLdxImmediate, 0);
        store(command, address::kIccom);
        a_.emitLowOf(kLdaImmediate, buffer);
        emit(kStaAbsolute, address::kIcbal);
        a_.emitHighOf(kLdaImmediate, buffer);
        emit(kStaAbsolute, address::kIcbah);
        store(static_cast<std::uint8_t>(length & 0xFFU), address::kIcbll);
        store(static_cast<std::uint8_t>(length >> 8U), address::kIcblh);
    }

    // Called as soon as it has loaded: whether there is RAM under the OS ROM to copy pieces into.
    void checkMachine() {
        a_.bind(check_);
        const Label none = a_.newLabel();
        emit(kPhp);
        interruptsOff();
        emit(kLdaAbsolute, address::kPortB);
        emit(kPha);
        romsOut();
        emit(kLdxAbsolute, kRamProbe);
        for (const std::uint8_t pattern : {std::uint8_t{0x55}, std::uint8_t{0xAA}}) {
            emit(kLdaImmediate, pattern);
            emit(kStaAbsolute, kRamProbe);
            emit(kCmpAbsolute, kRamProbe);
            to(kBne, none);
        }
        emit(kLdaImmediate, 1);
        to(kStaAbsolute, ramUnderRom_);
        a_.bind(none);
        emit(kStxAbsolute, kRamProbe);
        emit(kPla);
        emit(kStaAbsolute, address::kPortB);
        store(kOsNmis, address::kNmiEn);
        emit(kPlp);
        emit(kRts);
    }

    // Called after each piece has loaded into the buffer: copies it to its place under the ROMs.
    void copyPiece() {
        a_.bind(copy_);
        const Label go = a_.newLabel();
        const Label page = a_.newLabel();
        const Label rest = a_.newLabel();
        const Label byte = a_.newLabel();
        const Label done = a_.newLabel();
        to(kLdaAbsolute, ramUnderRom_);
        to(kBne, go);
        emit(kRts);
        a_.bind(go);
        emit(kPhp);
        for (std::uint8_t cell = address::kCopyFrom; cell < address::kCopyTo + 2; ++cell) {
            emit(kLdaZeroPage, cell);
            emit(kPha);
        }
        interruptsOff();
        emit(kLdaAbsolute, address::kPortB);
        emit(kPha);
        romsOut();
        emit(kLdaAbsolute, kLoadBuffer);
        emit(kStaZeroPage, address::kCopyTo);
        emit(kLdaAbsolute, kLoadBuffer + 1);
        emit(kStaZeroPage, address::kCopyTo + 1);
        const auto bytes = static_cast<std::uint16_t>(kLoadBuffer + kPieceHeader);
        emit(kLdaImmediate, bytes & 0xFFU);
        emit(kStaZeroPage, address::kCopyFrom);
        emit(kLdaImmediate, bytes >> 8U);
        emit(kStaZeroPage, address::kCopyFrom + 1);
        emit(kLdyImmediate, 0);
        emit(kLdxAbsolute, kLoadBuffer + 3);  // whole pages
        to(kBeq, rest);
        a_.bind(page);
        emit(kLdaIndirectY, address::kCopyFrom);
        emit(kStaIndirectY, address::kCopyTo);
        emit(kIny);
        to(kBne, page);
        emit(kIncZeroPage, address::kCopyFrom + 1);
        emit(kIncZeroPage, address::kCopyTo + 1);
        emit(kDex);
        to(kBne, page);
        a_.bind(rest);
        emit(kLdxAbsolute, kLoadBuffer + 2);  // the bytes after them
        to(kBeq, done);
        a_.bind(byte);
        emit(kLdaIndirectY, address::kCopyFrom);
        emit(kStaIndirectY, address::kCopyTo);
        emit(kIny);
        emit(kDex);
        to(kBne, byte);
        a_.bind(done);
        emit(kPla);
        emit(kStaAbsolute, address::kPortB);
        store(kOsNmis, address::kNmiEn);
        for (std::uint8_t cell = address::kCopyTo + 2; cell-- > address::kCopyFrom;) {
            emit(kPla);
            emit(kStaZeroPage, cell);
        }
        emit(kPlp);
        emit(kRts);
    }

    // Run once everything has loaded: on a machine without the memory the picture needs, it says
    // so and returns to DOS. A one-frame picture needs RAM up to its kernel's region (a 48 KB Atari:
    // RAMTOP counts the OS's pages of RAM), a two-frame picture RAM under the ROMs.
    void start() {
        a_.bind(start_);
        const Label fits = a_.newLabel();
        if (two()) {
            to(kLdaAbsolute, ramUnderRom_);
            to(kBne, fits);
        } else {
            emit(kLdaZeroPage, kRamTop);
            emit(kCmpImmediate, static_cast<std::uint8_t>((regionOf(Part::KernelA).last >> 8U) + 1));
            to(kBcs, fits);
        }
        // What loaded where the machine has RAM may have loaded over the screen editor's screen.
        to(kJsr, reopenEditor_);
        cio(kCioPutBytes, message_, static_cast<std::uint16_t>(needs().size() + 1));
        emit(kJsr, address::kCiov);
        emit(kJmpIndirect, address::kDosVec);
        a_.bind(fits);
        interruptsOff();
        emit(kStaAbsolute, address::kDmaCtl);
        // Zero page $80-$FF is kept, and holds the kernels' values while the picture shows.
        const Label keep = a_.newLabel();
        emit(kLdxImmediate, address::kValueCells - 1);
        a_.bind(keep);
        emit(kLdaAbsoluteX, address::kFirstValueCell);
        to(kStaAbsoluteX, zeroPageKept_);
        to(kLdaAbsoluteX, zeroPageValues_);
        emit(kStaAbsoluteX, address::kFirstValueCell);
        emit(kDex);
        to(kBpl, keep);
        if (two()) {
            emit(kLdaAbsolute, address::kPortB);
            to(kStaAbsolute, portB_);
            romsOut();
            storeAddressOf(returnFromInterrupt_, kNmiVector);
            storeAddressOf(reset_, kResetVector);
            storeAddressOf(returnFromInterrupt_, kIrqVector);
        }
        emit(kLdaImmediate, 0);
        to(kStaAbsolute, armed_);
        to(kStaAbsolute, shown_);
        store(kPlayersFromMemory, address::kGraCtl);
    }

    // Each frame: once the last scan line is over, the keys are looked at, then the next frame set up.
    void frameLoop() {
        a_.bind(loop_);
        const Label released = a_.newLabel();
        const Label show = a_.newLabel();
        emit(kLdaAbsolute, address::kVCount);
        emit(kCmpImmediate, kAfterLastLine);
        to(kBcc, loop_);
        to(kJsr, pressed_);
        to(kBeq, released);
        // A key held since the start (as the loader began the program) ends nothing until let go.
        to(kLdaAbsolute, armed_);
        to(kBeq, show);
        to(kJmp, exit_);
        a_.bind(released);
        emit(kLdaImmediate, 1);
        to(kStaAbsolute, armed_);
        a_.bind(show);
        if (two()) {
            const Label first = a_.newLabel();
            to(kLdaAbsolute, shown_);
            emit(kEorImmediate, 1);
            to(kStaAbsolute, shown_);
            to(kBne, first);
            to(kJmp, frameLabels_[1]);
            a_.bind(first);
        }
        to(kJmp, frameLabels_[0]);
    }

    // A zero result (Z set) when no key, console key or button is down.
    void pressed() {
        a_.bind(pressed_);
        emit(kLdaAbsolute, address::kSkStat);
        emit(kAndImmediate, kKeyDown);
        emit(kEorImmediate, kKeyDown);
        to(kStaAbsolute, held_);
        emit(kLdaAbsolute, address::kConsol);
        emit(kAndImmediate, kConsoleKeys);
        emit(kEorImmediate, kConsoleKeys);
        to(kOraAbsolute, held_);
        to(kStaAbsolute, held_);
        emit(kLdaAbsolute, address::kTrig0);
        emit(kAndImmediate, 1);
        emit(kEorImmediate, 1);
        to(kOraAbsolute, held_);
        emit(kRts);
    }

    // A frame's start: its display list and players, the register block, A = X = Y = 0, then in
    // step with the beam into its kernel. The synchronisation always takes the same form: the first
    // WSYNC releases at the end of scan line 6, and the second, written on the line of that release,
    // at the end of line 7.
    void frameStart(std::size_t frame) {
        a_.bind(frameLabels_[frame]);
        const Region& display = regionOf(frame == 0 ? Part::DisplayA : Part::DisplayB);
        store(kDisplayDma, address::kDmaCtl);
        store(static_cast<std::uint8_t>(display.first & 0xFFU), address::kDListL);
        store(static_cast<std::uint8_t>(display.first >> 8U), address::kDListH);
        store(static_cast<std::uint8_t>(display.first >> 8U), address::kPmBase);
        const raster::RegisterImage& registers = frames_[frame];
        for (std::uint8_t number = 0; number <= raster::kVDelay; ++number) {
            // The players' graphics come from memory on the display's lines; above and below them none shows.
            const bool graphics =
                number >= raster::registerNumber("GRAFP0") && number <= raster::registerNumber("GRAFP3");
            store(graphics ? 0 : registers[number], static_cast<std::uint16_t>(address::kGtia + number));
        }
        emit(kLdaImmediate, 0);
        emit(kTax);
        emit(kTay);
        const Label sync = a_.newLabel();
        emit(kLdaImmediate, kBeforeFirstLine);
        a_.bind(sync);
        emit(kCmpAbsolute, address::kVCount);
        to(kBne, sync);
        emit(kLdaImmediate, 0);
        emit(kStaAbsolute, address::kWSync);
        emit(kStaAbsolute, address::kWSync);
        constexpr int kJumpCycles = 3;
        int left = kLeadCycles - kJumpCycles;
        if (left % 2 == 1) {
            emit(kCmpZeroPage, address::kFirstValueCell);
            left -= 3;
        }
        for (; left > 0; left -= 2) emit(kNop);
        emit(kJmp, regionOf(frame == 0 ? Part::KernelA : Part::KernelB).first);
    }

    // A key pressed: the machine as the OS keeps it, the screen editor opened again, and back to DOS.
    void endShow() {
        a_.bind(exit_);
        const Label release = a_.newLabel();
        const Label clear = a_.newLabel();
        const Label give = a_.newLabel();
        store(0, address::kDmaCtl);
        a_.bind(release);
        to(kJsr, pressed_);
        to(kBne, release);
        emit(kLdaImmediate, 0);
        emit(kLdxImmediate, raster::kVDelay);
        a_.bind(clear);
        emit(kStaAbsoluteX, address::kGtia);
        emit(kDex);
        to(kBpl, clear);
        emit(kStaAbsolute, address::kGraCtl);
        emit(kLdxImmediate, address::kValueCells - 1);
        a_.bind(give);
        to(kLdaAbsoluteX, zeroPageKept_);
        emit(kStaAbsoluteX, address::kFirstValueCell);
        emit(kDex);
        to(kBpl, give);
        if (two()) {
            to(kLdaAbsolute, portB_);
            emit(kStaAbsolute, address::kPortB);
        }
        // The key that ended the show is not handed on: the keyboard's waiting interrupt is cleared.
        store(0, kIrqEn);
        emit(kLdaZeroPage, static_cast<std::uint8_t>(kPokMsk));
        emit(kStaAbsolute, kIrqEn);
        store(0xFF, address::kCh);
        store(kOsNmis, address::kNmiEn);
        emit(kCli);
        to(kJsr, reopenEditor_);
        emit(kJmpIndirect, address::kDosVec);
        // The screen editor opened again, its screen made anew where the OS keeps it.
        a_.bind(reopenEditor_);
        emit(kLdxImmediate, 0);
        store(kCioClose, address::kIccom);
        emit(kJsr, address::kCiov);
        cio(kCioOpen, editor_, 0);
        store(kReadWrite, address::kIcax1);
        store(0, address::kIcax2);
        emit(kJsr, address::kCiov);
        emit(kRts);
        if (two()) {
            // The RESET key with the OS ROM out: the ROM back in, and its own reset.
            a_.bind(reset_);
            to(kLdaAbsolute, portB_);
            emit(kStaAbsolute, address::kPortB);
            emit(kJmpIndirect, kResetVector);
            a_.bind(returnFromInterrupt_);
            emit(kRti);
        }
    }

    void data() {
        for (const Label variable : {ramUnderRom_, portB_, armed_, shown_, held_}) {
            a_.bind(variable);
            a_.byte(0);
        }
        a_.bind(zeroPageKept_);
        for (std::size_t i = 0; i < address::kValueCells; ++i) a_.byte(0);
        a_.bind(zeroPageValues_);
        for (const std::uint8_t value : values_) a_.byte(value);
        a_.bind(editor_);
        for (const char c : kEditor) a_.byte(static_cast<std::uint8_t>(c));
        a_.byte(kEndOfLine);
        a_.bind(message_);
        for (const char c : needs()) a_.byte(static_cast<std::uint8_t>(c));
        a_.byte(kEndOfLine);
    }

    static constexpr std::uint16_t kNmiVector = 0xFFFA;
    static constexpr std::uint16_t kResetVector = 0xFFFC;
    static constexpr std::uint16_t kIrqVector = 0xFFFE;

    std::span<const raster::RegisterImage> frames_;
    std::span<const std::uint8_t, address::kValueCells> values_;
    Assembler a_;
    Label check_ = a_.newLabel();
    Label copy_ = a_.newLabel();
    Label start_ = a_.newLabel();
    Label loop_ = a_.newLabel();
    Label pressed_ = a_.newLabel();
    Label exit_ = a_.newLabel();
    Label reopenEditor_ = a_.newLabel();
    Label reset_ = a_.newLabel();
    Label returnFromInterrupt_ = a_.newLabel();
    std::array<Label, 2> frameLabels_{a_.newLabel(), a_.newLabel()};
    Label ramUnderRom_ = a_.newLabel();
    Label portB_ = a_.newLabel();
    Label armed_ = a_.newLabel();
    Label shown_ = a_.newLabel();
    Label held_ = a_.newLabel();
    Label zeroPageKept_ = a_.newLabel();
    Label zeroPageValues_ = a_.newLabel();
    Label editor_ = a_.newLabel();
    Label message_ = a_.newLabel();
};

}  // namespace

DisplayProgram assembleDisplayProgram(std::span<const raster::RegisterImage> frames,
                                      std::span<const std::uint8_t, address::kValueCells> values) {
    return ProgramWriter(frames, values).write();
}

}  // namespace mchpack::executable
