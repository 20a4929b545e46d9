// stb_image's readers of PNG, JPEG, BMP and GIF, from Debian's libstb-dev, compiled here once and
// without their file functions: the programs' own environment reads files. Static analysis leaves
// this file to the library's authors.
#define STB_IMAGE_IMPLEMENTATION
#include "screen/stb_image_settings.h"
