// The reader that took PNG, BMP and GIF files before libpng, giflib and the BMP reader: kept for the
// tests alone, on files that they make themselves, as the measure of "the same pixels as ever".
#pragma once

#include "support/image_files.h"

namespace mchpack::testing {

// The file's pixels as RGBA, with its size; empty where stb_image cannot read it.
Bytes stbPixels(const Bytes& file, int& width, int& height);

}  // namespace mchpack::testing
