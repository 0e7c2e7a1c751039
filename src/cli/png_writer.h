#pragma once

#include <cstdint>
#include <string>

/// Writes a picture of 0xFFRRGGBB pixels as a PNG file. Qt's image classes do the writing;
/// they live in a module that is loaded only when a picture is written, so that converting
/// sets does not pay for loading them. Returns an empty string on success, else what failed.
std::string WritePng(const std::uint32_t *pixels, int width, int height, const std::string &path);
