#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Encodes a picture of 0xFFRRGGBB pixels as a PNG file's bytes (8-bit RGB), into png, with
/// stb_image_write. Returns an empty string on success, else what failed.
std::string EncodePng(const std::uint32_t *pixels, int width, int height,
                      std::vector<std::uint8_t> &png);
