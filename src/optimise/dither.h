// Dithering, for those who want smooth gradients shown as mixtures of the colours a line has: a
// fixed threshold pattern on the source the search aims at, or error diffusion as the bitmap is
// chosen for the registers in effect at each pixel.
#pragma once

#include "optimise/error_table.h"
#include "optimise/search.h"
#include "screen/difference.h"
#include "screen/palette.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

// The lightness that the threshold pattern moves a pixel by, from its least to its most.
inline constexpr double kOrderedSpread = 12;

// The source with a 4 x 4 Bayer threshold pattern added to each pixel's CIELAB lightness, from
// -kOrderedSpread / 2 to +kOrderedSpread / 2: the picture aimed at mixes a line's colours where the
// source lies between them.
screen::StretchedSource withOrderedPattern(const screen::StretchedSource& source);

// Chooses the picture's bitmap again by error diffusion (Floyd and Steinberg's weights) in CIELAB:
// pixel by pixel along each line, each takes the nearest by CIEDE2000 of the four colours the
// registers give it there, to the source plus the error carried to it; what it misses by goes on to
// the pixel right of it and to the three below.
void diffuseBitmap(const screen::StretchedSource& source, const screen::Palette& palette, const ErrorTable& table,
                   const Candidate& candidate, screen::Picture& picture);

}  // namespace mchpack::optimise
