#pragma once

// Four-colour pictures drawn in code for measuring the fit: each is a whole font file, 128 x 256
// pixels (32 x 32 glyphs), rows 30 and 31 included.

#include "core/glyph_fit.h"

#include <cstdint>
#include <string>
#include <vector>

struct FitPicture
{
    std::string name;
    FontBytes font;
};

/// A smooth two-way gradient in ordered dithering: few patterns, repeated in runs.
FontBytes DrawGradient();
/// Photo-like clouds of value noise over several scales in error diffusion: nearly every
/// glyph differs from every other.
FontBytes DrawNoise(std::uint64_t seed);
/// A wall of bricks, each shaded on its own, with mortar lines and speckles of dirt.
FontBytes DrawBricks(std::uint64_t seed);
/// Flat areas of one colour with a disc, a ring and letter-like bars: few glyphs apart from
/// the edges.
FontBytes DrawLogo();

/// The pictures above (two seeds of the noise and the bricks), each with its name.
std::vector<FitPicture> FourColourPictures();

/// The font file of examples/scene, read from EXAMPLES_DIR. Empty name when it cannot be read.
FitPicture ExampleScene();
