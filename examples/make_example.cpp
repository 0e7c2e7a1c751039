// Draws the example export set: a landscape with a sun, clouds, hills, a house, a tree and
// water. Large areas of one texture repeat the same glyphs; outlines and curves give unique
// ones. Every band stays below 86 distinct glyphs.
//
//     make_example [FOLDER]   writes FOLDER/scene.FNT, scene.SCR and scene.COL (default: .)

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int Height = 240; // pixel rows: 30 glyph rows of 8

// Pixel values, shown in the converter's start colours.
constexpr int Sky = 0;     // blue
constexpr int Outline = 1; // black
constexpr int Light = 2;   // white
constexpr int Warm = 3;    // red

bool inEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

/// The one-pixel-wide rim of an ellipse.
bool onEllipseRim(double x, double y, double cx, double cy, double rx, double ry)
{
    return inEllipse(x, y, cx, cy, rx, ry) && !inEllipse(x, y, cx, cy, rx - 1, ry - 1);
}

double hillTop(int x)
{
    return 150.0 + 14.0 * std::sin(x / 10.0) + 6.0 * std::sin(x / 4.0 + 1.0);
}

int pixel(int x, int y)
{
    // Water along the bottom: a wave texture that repeats every glyph.
    if (y >= 216)
        return ((x + (y / 2)) % 4 == 0 || (y % 8 == 0)) ? Light : Sky;

    // The house: walls, roof, door and two windows.
    if (x >= 20 && x < 52 && y >= 160 && y < 208) {
        if (x == 20 || x == 51 || y == 160 || y == 207)
            return Outline;
        if (x >= 32 && x < 40 && y >= 184)
            return Outline;
        if ((x >= 24 && x < 30 && y >= 168 && y < 178) ||
            (x >= 42 && x < 48 && y >= 168 && y < 178))
            return (x == 27 || y == 172) ? Outline : Warm;
        return Light;
    }
    if (y >= 128 && y < 160 && x >= 16 && x < 56 && std::abs(x - 36) <= (y - 128) * 20 / 32 + 1)
        return std::abs(x - 36) == (y - 128) * 20 / 32 + 1 ? Outline : Warm;

    // The tree: a crown on a trunk.
    if (onEllipseRim(x, y, 92, 150, 12, 20))
        return Outline;
    if (inEllipse(x, y, 92, 150, 12, 20))
        return ((x / 2 + y / 3) % 5 == 0) ? Outline : Light;
    if (x >= 90 && x < 95 && y >= 168 && y < 208)
        return x == 90 || x == 94 ? Outline : Warm;

    // Hills with a tiled ground texture below their outline.
    const double top = hillTop(x);
    if (y >= top) {
        if (y < top + 1.0)
            return Outline;
        return ((x % 4 == 1 && y % 8 == 3) || (x % 4 == 3 && y % 8 == 7)) ? Outline : Light;
    }

    // The sun with its rim and the clouds.
    if (onEllipseRim(x, y, 104, 36, 14, 24))
        return Outline;
    if (inEllipse(x, y, 104, 36, 14, 24))
        return Warm;
    if (onEllipseRim(x, y, 30, 40, 18, 12) || onEllipseRim(x, y, 54, 72, 14, 9))
        return Outline;
    if (inEllipse(x, y, 30, 40, 18, 12) || inEllipse(x, y, 54, 72, 14, 9))
        return Light;

    // Sparse stars on the sky, the same few glyphs again and again.
    return (x % 16 == 5 && y % 16 == 3) ? Light : Sky;
}

bool writeFile(const std::string &path, const std::uint8_t *bytes, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "";

    // Screen position (row r, column c) shows glyph (r mod 4) * 32 + c of charset r div 4.
    std::array<std::uint8_t, 8192> font{};
    for (int r = 0; r < Height / 8; ++r) {
        for (int c = 0; c < 32; ++c) {
            const int glyph = (r / 4) * 128 + (r % 4) * 32 + c;
            for (int y = 0; y < 8; ++y) {
                int byte = 0;
                for (int p = 0; p < 4; ++p)
                    byte = byte << 2 | pixel(c * 4 + p, r * 8 + y);
                font[glyph * 8 + y] = static_cast<std::uint8_t>(byte);
            }
        }
    }

    // Only bit 7 of a screen byte reaches the output: set it under the house and the tree,
    // where a game would put its sprites behind the background.
    std::array<std::uint8_t, 960> screen{};
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 32; ++c) {
            const bool behind = r >= 20 && r < 26 && ((c >= 5 && c < 13) || (c >= 22 && c < 24));
            screen[r * 32 + c] =
                static_cast<std::uint8_t>((r * 32 + c) % 128 | (behind ? 0x80 : 0));
        }
    }

    // Five colour tables; byte 8r of each is the value for screen row r.
    std::array<std::uint8_t, 1280> colours{};
    for (int t = 0; t < 5; ++t) {
        for (int i = 0; i < 256; ++i)
            colours[t * 256 + i] = static_cast<std::uint8_t>(t * 0x20 + i / 8);
    }

    const bool ok = writeFile(folder + "scene.FNT", font.data(), font.size()) &&
                    writeFile(folder + "scene.SCR", screen.data(), screen.size()) &&
                    writeFile(folder + "scene.COL", colours.data(), colours.size());
    if (!ok) {
        std::perror("make_example");
        return 1;
    }
    return 0;
}
