// One scan line as the screen model draws it, evaluated against the error table: the program run
// from the registers the line above handed on, each pixel given the bitmap value whose colour is
// nearest, and the line's error summed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "optimise/error_table.h"
#include "raster/interpreter.h"
#include "raster/registers.h"
#include "screen/screen_model.h"

namespace mchpack::optimise {

// The chip's registers 0-27 and A, X and Y (entries 29-31), as the model's machine holds them
// between scan lines.
using MachineState = raster::RegisterImage;

// The registers that the model draws from, and A, X and Y, which later stores take.
inline constexpr std::array<std::uint8_t, 15> kDrawnEntries{
    0, 1, 2, 3, 18, 19, 20, 21, 22, 23, 24, 26, raster::kEntryA, raster::kEntryX, raster::kEntryY};

// Whether two machines draw the next lines alike.
bool drawsAlike(const MachineState& first, const MachineState& second);

// The machine at a frame's start: the register block's registers, A = X = Y = 0.
MachineState frameStart(const raster::RegisterImage& registers);

// A scan line's four player rows, players 0 to 3.
using PlayerRows = std::array<std::uint8_t, 4>;

// What each pixel of a line may show: the colour of bitmap value 0 (COLBAK or a player's), of 1, 2
// and 3 (COLOR0-2), each as its table entry (colour value / 2).
using PixelChoices = std::array<std::array<std::uint8_t, 4>, screen::kPictureWidth>;

// Evaluates scan line `y`: runs `slots` on `machine` (left as the line leaves it), and gives the sum
// of the table's entries of each pixel's nearest choice. Where `bitmap` is given, each pixel's
// chosen bitmap value (0-3) goes there, 160 of them; of equal entries the lowest value is chosen.
// Where `choices` is given, each pixel's four choices go there.
std::uint32_t evaluateLine(const ErrorTable& table, int y, const raster::ScanLineSlots& slots, const PlayerRows& rows,
                           MachineState& machine, std::uint8_t* bitmap = nullptr, PixelChoices* choices = nullptr);

}  // namespace mchpack::optimise
