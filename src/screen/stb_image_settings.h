// stb_image as the programs compile and call it: the four formats a source image may have, read from
// memory only, and no image larger than SourceImage holds. Included instead of <stb_image.h>.
#pragma once

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384

#include <stb_image.h>
