// A picture as an Atari executable: each part laid out for its region, and the segments in the
// order that lets a two-frame picture load under the ROMs.
#include "executable/executable_file.h"

#include <algorithm>

#include "executable/assembler.h"
#include "executable/display_program.h"

namespace mchpack::executable {

namespace {

// Display list instructions: a mode E line that loads its memory address, and the jump that waits
// for the vertical blank.
constexpr std::uint8_t kModeELine = 0x4E;
constexpr std::uint8_t kJumpAtVerticalBlank = 0x41;

constexpr std::uint8_t low(std::size_t address) {
    return static_cast<std::uint8_t>(address & 0xFFU);
}
// Addresses and sizes go out low byte first, as the 6502 and Atari binary files keep them: 0x1234
// becomes 0x34, 0x12.
constexpr std::uint8_t high(std::size_t address) {
    return static_cast<std::uint8_t>((address >> 8U) & 0xFFU);
}

// Words for the DoesNotFit error that checkFits throws. Both frames' parts share a name, and the
// kernels break out of the switch to the last return.
const char* partName(Part part) {
    switch (part) {
        case Part::DisplayA:
        case Part::DisplayB:
            return "the display list and players";
        case Part::BitmapA:
        case Part::BitmapB:
            return "the bitmap";
        case Part::Program:
            return "the display program";
        case Part::KernelA:
        case Part::KernelB:
            break;
    }
    return "the scan lines' code";
}

// The display list, then the players at their scan lines.
std::vector<std::uint8_t> displayPart(const screen::Picture& picture, Part display, Part bitmap) {
    // Bytes that neither the list nor the players fill stay zero.
    std::vector<std::uint8_t> bytes(kPmgMemory, 0);
    const Region& region = regionOf(display);
    for (std::size_t y = 0; y < raster::kScanLines; ++y) {
        // Each line carries its own address, so the bitmap's lines need not follow one another in
        // memory.
        const std::uint16_t line = bitmapLineAddress(regionOf(bitmap), y);
        bytes[3 * y] = kModeELine;
        bytes[3 * y + 1] = low(line);
        bytes[3 * y + 2] = high(line);
    }
    // The list ends by jumping to its own start, so it repeats until the display program points
    // ANTIC at another. Its 3 * kScanLines + 3 bytes must end before kPmgBlockOffset, or the
    // players' copy would overwrite its tail.
    const std::size_t jump = 3 * raster::kScanLines;
    bytes[jump] = kJumpAtVerticalBlank;
    bytes[jump + 1] = low(region.first);
    bytes[jump + 2] = high(region.first);
    std::copy_n(picture.pmg.begin(), kPmgBytesKept, bytes.begin() + static_cast<std::ptrdiff_t>(kPmgBlockOffset));
    return bytes;
}

std::vector<std::uint8_t> bitmapPart(const screen::Picture& picture, Part bitmap) {
    const Region& region = regionOf(bitmap);
    std::vector<std::uint8_t> bytes(region.size(), 0);
    for (std::size_t y = 0; y < raster::kScanLines; ++y) {
        // The picture's lines are packed, while the region's stand where bitmapLineAddress puts
        // them; what lies between stays zero.
        const std::size_t at = bitmapLineAddress(region, y) - region.first;
        std::copy_n(picture.bitmap.begin() + static_cast<std::ptrdiff_t>(y * kBitmapLineBytes), kBitmapLineBytes,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

// Assembled at the region's own origin and closed with a jump to frameLoop, so the display program
// must be assembled before any kernel.
std::vector<std::uint8_t> kernelPart(const Kernel& kernel, Part part, std::uint16_t frameLoop) {
    Assembler code(regionOf(part).first);
    for (const std::vector<MachineStep>& line : kernel.lines) {
        for (const MachineStep& step : line) code.emit(*step.instruction, step.operand);
    }
    code.emit(raster::machineInstruction("JMP", raster::Mode::Absolute), frameLoop);
    return code.finish();
}

// A two-byte segment that sets a loader vector: through INITAD the loader calls the target as soon
// as the segment is in, through RUNAD once the whole file is.
Segment vector(std::uint16_t at, std::uint16_t target) {
    return {at, {low(target), high(target)}};
}

class Layout {
public:
    void load(Part part, std::vector<std::uint8_t> bytes) {
        checkFits(part, bytes.size());
        segments.push_back({regionOf(part).first, std::move(bytes)});
    }

    // Bytes for RAM under the ROMs, in pieces through the buffer, each copied on as it loads.
    void loadUnderRom(std::uint16_t first, std::span<const std::uint8_t> bytes, std::uint16_t copyPiece) {
        // The header shares the buffer with the data, so a piece carries that much less.
        constexpr std::size_t kPiece = kLoadBufferBytes - kPieceHeader;
        for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
            const std::size_t size = std::min(kPiece, bytes.size() - done);
            const std::size_t to = first + done;
            // The header copyPiece reads: destination, then size, whose high byte counts whole
            // pages and low byte the rest. A size of 0x0234 copies two pages, then 52 bytes. These
            // four bytes must agree with kPieceHeader.
            std::vector<std::uint8_t> piece{low(to), high(to), low(size), high(size)};
            piece.insert(piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                         bytes.begin() + static_cast<std::ptrdiff_t>(done + size));
            segments.push_back({kLoadBuffer, std::move(piece)});
            // The call has to come before the next piece, which loads over the same buffer.
            segments.push_back(vector(address::kInitAd, copyPiece));
        }
    }

    std::vector<Segment> segments;
};

}  // namespace

// A part that fills its region exactly still fits.
void checkFits(Part part, std::size_t size) {
    const std::size_t free = regionOf(part).size();
    if (size > free) throw DoesNotFit(partName(part), size, free);
}

// The 0xFF 0xFF mark, then each segment behind its first and last address. The last is inclusive:
// three bytes at 0x2000 end at 0x2002, so a segment needs at least one byte.
std::vector<std::uint8_t> executableBytes(std::span<const Segment> segments) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFF};
    for (const Segment& segment : segments) {
        const std::size_t last = segment.first + segment.bytes.size() - 1;
        bytes.insert(bytes.end(), {low(segment.first), high(segment.first), low(last), high(last)});
        bytes.insert(bytes.end(), segment.bytes.begin(), segment.bytes.end());
    }
    return bytes;
}

// Takes one or two files; any count but one goes the two-frame way, which reads the second
// picture.
Executable makeExecutable(std::span<const output::CombinedFile> files) {
    Executable executable;
    std::vector<screen::Picture> pictures;
    std::vector<raster::RegisterImage> registers;
    ValueCells cells;
    pictures.reserve(files.size());
    registers.reserve(files.size());
    executable.kernels.reserve(files.size());
    for (const output::CombinedFile& file : files) {
        pictures.push_back(screen::pictureOf(file));
        registers.push_back(pictures.back().registers);
        // The frames share one set of value cells, so the contents are read only after the last
        // kernel is planned.
        executable.kernels.push_back(planKernel(pictures.back(), cells));
    }
    const DisplayProgram program = assembleDisplayProgram(registers, cells.contents());
    Layout layout;
    // The program loads first because the INITAD calls that follow run code inside it.
    layout.load(Part::Program, program.bytes);
    if (pictures.size() == 1) {
        layout.load(Part::DisplayA, displayPart(pictures[0], Part::DisplayA, Part::BitmapA));
        layout.load(Part::BitmapA, bitmapPart(pictures[0], Part::BitmapA));
        layout.load(Part::KernelA, kernelPart(executable.kernels[0], Part::KernelA, program.frameLoop));
    } else {
        // First what goes under the ROMs, through the buffer, while the machine's own memory is free.
        layout.segments.push_back(vector(address::kInitAd, program.checkMachine));
        const std::vector<std::uint8_t> kernelB = kernelPart(executable.kernels[1], Part::KernelB, program.frameLoop);
        // The whole kernel is checked here: loadUnderRom checks nothing, and load sees only the
        // part below the ROMs.
        checkFits(Part::KernelB, kernelB.size());
        // Splits the kernel at kFirstRom. If its region began 0x1000 bytes below and it took
        // 0x1800, 0x1000 would load directly and 0x800 through the buffer. A kernel that ends
        // below the ROMs leaves an empty rest, which adds no segments.
        const std::size_t belowRom = std::min(kernelB.size(), std::size_t{kFirstRom} - regionOf(Part::KernelB).first);
        layout.loadUnderRom(kFirstRom, std::span(kernelB).subspan(belowRom), program.copyPiece);
        layout.loadUnderRom(regionOf(Part::BitmapB).first, bitmapPart(pictures[1], Part::BitmapB), program.copyPiece);
        layout.load(Part::DisplayA, displayPart(pictures[0], Part::DisplayA, Part::BitmapA));
        layout.load(Part::DisplayB, displayPart(pictures[1], Part::DisplayB, Part::BitmapB));
        layout.load(Part::BitmapA, bitmapPart(pictures[0], Part::BitmapA));
        layout.load(Part::KernelA, kernelPart(executable.kernels[0], Part::KernelA, program.frameLoop));
        layout.load(Part::KernelB, {kernelB.begin(), kernelB.begin() + static_cast<std::ptrdiff_t>(belowRom)});
    }
    layout.segments.push_back(vector(address::kRunAd, program.start));
    executable.segments = std::move(layout.segments);
    // Made from the executable's own list, since the layout's has just been moved away.
    executable.bytes = executableBytes(executable.segments);
    return executable;
}

}  // namespace mchpack::executable
