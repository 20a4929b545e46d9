// stb_image_write's PNG encoder, from Debian's libstb-dev, compiled here once and without its file
// functions: the programs' own environment writes files. Static analysis leaves this file to the
// library's authors.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
