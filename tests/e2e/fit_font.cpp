// Writes the font file of an export set fitted to a number of glyphs a band, for the
// end-to-end test to convert with trelk2dat and compare with what the window wrote when
// asked to fit.
//
// usage: fit_font IN.FNT TARGET OUT.FNT

#include "core/glyph_fit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fit_font IN.FNT TARGET OUT.FNT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const int target = std::atoi(argv[2]);
    if (bytes.size() != FontFileSize || target < 1 || target > 128) {
        std::fprintf(stderr, "fit_font: %s is not a font file of 8192 bytes, or %s not 1-128\n",
                     argv[1], argv[2]);
        return 1;
    }
    FontBytes font;
    std::copy(bytes.begin(), bytes.end(), font.begin());
    const FitResult fitted = FitFont(font, target);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(fitted.font.data()), FontFileSize);
    return out ? 0 : 1;
}
