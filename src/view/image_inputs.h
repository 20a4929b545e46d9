// The source image and the palette file that mchview and mchopt take, read and checked alike.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "screen/palette.h"
#include "screen/source_image.h"

namespace mchpack::view {

// Says a line of the program's own on standard error and gives the status it ends with.
using Trouble = std::function<int(const std::string& text)>;

// The warning for a source that ends before its image does and is drawn all the same, naming the
// lines that are missing.
std::string endsEarlyWarning(const std::string& name, const screen::SourceImage& image);

// The image of that name, decoded (a warning said where it ends early); nothing, with `trouble` told why, where it
// cannot be read.
std::optional<screen::SourceImage> readSourceImage(platform::Environment& environment, const std::string& name,
                                                   int& status, const Trouble& trouble);

// The palette of that palette file; nothing, with `trouble` told why, where it is none.
std::optional<screen::Palette> readPaletteFile(platform::Environment& environment, const std::string& name, int& status,
                                               const Trouble& trouble);

}  // namespace mchpack::view
