#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Encodes a picture of 0xFFRRGGBB pixels as a PNG file's bytes, into png. Qt's image classes
/// do the encoding; they live in a module that is loaded only when a picture is made, so that
/// converting sets does not pay for loading them. Returns an empty string on success, else
/// what failed.
std::string EncodePng(const std::uint32_t *pixels, int width, int height,
                      std::vector<std::uint8_t> &png);
