// The threshold pattern and the error diffusion.
#include "optimise/dither.h"

#include <algorithm>
#include <array>

#include "output/combined_file.h"

namespace mchpack::optimise {

namespace {

// Holds each of 0 to 15 once, with near values set far apart, so a flat area is raised and lowered
// evenly in each 4 x 4 block.
constexpr std::array<std::array<int, 4>, 4> kBayer{{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
// An error carried on is held to this much in each of L*, a* and b*, so that a run of colours that
// cannot be reached does not pile it up.
constexpr double kMostCarried = 24;

}  // namespace

// Works on a copy and changes lightness alone; a* and b* stay the source's.
screen::StretchedSource withOrderedPattern(const screen::StretchedSource& source) {
    screen::StretchedSource patterned = source;
    for (std::size_t at = 0; at < patterned.lab.size(); ++at) {
        const std::size_t x = at % screen::kPictureWidth;
        const std::size_t y = at / screen::kPictureWidth;
        // The half step centres the pattern on zero: entry 0 gives -0.46875 and entry 15 gives
        // 0.46875, so lightness moves by -5.625 to 5.625, and by nothing on average over a block.
        const double threshold = (kBayer[y % 4][x % 4] + 0.5) / 16 - 0.5;
        patterned.lab[at].lightness += threshold * kOrderedSpread;
    }
    return patterned;
}

void diffuseBitmap(const screen::StretchedSource& source, const screen::Palette& palette, const ErrorTable& table,
                   const Candidate& candidate, screen::Picture& picture) {
    std::array<screen::Lab, kColours> colours{};
    // The table has one entry for each two in the palette: colour k is measured by entry 2k, so
    // colour 3 by entry 6.
    for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = screen::labOf(palette[2 * k]);
    constexpr std::size_t kWidth = screen::kPictureWidth;
    // The errors carried to this line and to the next, one pixel of room at each end.
    std::array<screen::Lab, kWidth + 2> here{};
    // Pixel x has its error at x + 1. The end slots take what would fall off the line, so the
    // edges need no test and that share is dropped.
    std::array<screen::Lab, kWidth + 2> below{};
    const auto carry = [](screen::Lab& to, const screen::Lab& error, double share) {
        to.lightness += error.lightness * share;
        to.a += error.a * share;
        to.b += error.b * share;
    };
    // The state passes from each line to the next through evaluateLine(), so the lines must be
    // taken from the top down without a gap.
    MachineState machine = frameStart(picture.registers);
    picture.bitmap.fill(0);
    for (int y = 0; y < screen::kPictureHeight; ++y) {
        const auto line = static_cast<std::size_t>(y);
        PixelChoices choices{};
        static_cast<void>(
            evaluateLine(table, y, candidate.program[line], candidate.rows[line], machine, nullptr, &choices));
        for (std::size_t x = 0; x < kWidth; ++x) {
            const screen::Lab& wanted = source.lab[line * kWidth + x];
            const screen::Lab& carried = here[x + 1];
            // The limit is applied where the error is used, not where it is stored: a carried 30
            // adds only 24.
            const screen::Lab target{wanted.lightness + std::clamp(carried.lightness, -kMostCarried, kMostCarried),
                                     wanted.a + std::clamp(carried.a, -kMostCarried, kMostCarried),
                                     wanted.b + std::clamp(carried.b, -kMostCarried, kMostCarried)};
            std::size_t chosen = 0;
            double least = screen::ciede2000(target, colours[choices[x][0]]);
            for (std::size_t k = 1; k < 4; ++k) {
                const double d = screen::ciede2000(target, colours[choices[x][k]]);
                // A strict comparison, so of equally near colours the lowest pixel value wins.
                if (d < least) {
                    least = d;
                    chosen = k;
                }
            }
            const screen::Lab& shown = colours[choices[x][chosen]];
            // Taken from the target, not the source's pixel, so what was carried here and still
            // not met goes on.
            const screen::Lab error{target.lightness - shown.lightness, target.a - shown.a, target.b - shown.b};
            // The shares add up to one: an error of 16 sends 7 to the right and 3, 5 and 1 below.
            carry(here[x + 2], error, 7.0 / 16);
            carry(below[x], error, 3.0 / 16);
            carry(below[x + 1], error, 5.0 / 16);
            carry(below[x + 2], error, 1.0 / 16);
            // Several pixels share a byte, so it is updated in place; chosen, from 0 to 3, is the
            // pixel's value.
            std::uint8_t& byte = picture.bitmap[output::bitmapByteOf(static_cast<int>(x), y)];
            byte = output::withPixel(byte, static_cast<int>(x), static_cast<unsigned>(chosen));
        }
        // The next line takes over its errors, and below must be emptied or they would be counted
        // again a line later.
        here = below;
        below.fill({});
    }
}

}  // namespace mchpack::optimise
