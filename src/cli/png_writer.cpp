/*
 * Repacks 32-bit pixels into three bytes each and has stb_image_write pass the encoded bytes to a
 * callback that collects them in png.
 */
#include "cli/png_writer.h"

#include <cstddef>
#include <stb_image_write.h>

std::string EncodePng(const std::uint32_t *pixels, int width, int height,
                      std::vector<std::uint8_t> &png)
{
    // Eight-bit RGB, rows from the top, as the picture is drawn.
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
         ++i) {
        const std::uint32_t pixel = pixels[i];
        // The casts keep the low byte of each shift and the top byte is dropped: 0xFF102030 gives
        // 0x10, 0x20, 0x30.
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    png.clear();
    // Captures nothing, so it converts to the plain function pointer that stb takes; png arrives
    // through context.
    const auto append = [](void *context, void *bytes, int size) {
        auto *out = static_cast<std::vector<std::uint8_t> *>(context);
        const auto *begin = static_cast<const std::uint8_t *>(bytes);
        out->insert(out->end(), begin, begin + size);
    };
    if (width <= 0 || height <= 0 ||
        stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) == 0)
        return "the picture cannot be encoded as PNG";
    return {};
}
