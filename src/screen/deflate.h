// The compression of a PNG file's image data: a zlib stream of one deflate block with the fixed
// codes, as stb_image_write writes it, found by a search that costs a few instructions a byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mchpack::screen {

// `data` as a zlib stream (RFC 1950): a header, one final deflate block with the fixed Huffman
// codes (RFC 1951, 3.2.6), and the Adler-32 of `data`. Repeats are found through a table of where
// each three-byte sequence last stood and the few places before it with the same hash; each is
// compared eight bytes at a time. Throws std::bad_alloc when memory runs out.
std::vector<std::uint8_t> zlibCompress(std::span<const std::uint8_t> data);

// The same for stb_image_write, in its own terms: `length` bytes at `data`; the stream in memory from
// malloc, which the library frees, and its length in `compressedLength`; nullptr when memory runs out.
unsigned char* compressForPngWriter(const unsigned char* data, int length, int* compressedLength);

}  // namespace mchpack::screen
