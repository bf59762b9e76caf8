#pragma once
// A PNG file of 8-bit RGB pixels, written by us: the Windows build of the
// toolkit has no PNG library. Deflate's stored blocks need no compressor;
// a plot's picture is small enough as it is.
#include <cstdint>
#include <string>
#include <vector>

// The whole file; rgb holds width * height pixels, row by row, 3 bytes each
// (nothing when it holds fewer).
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);
