#pragma once

// Four-colour pictures drawn in code for measuring the fit: each is a whole font file, 128 x 256
// pixels (32 x 32 glyphs), rows 30 and 31 included.

#include "fit/glyph_fit.h"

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

/// Drawn in the window's start colours (0 blue, 1 black, 2 white, 3 red), shaded as an
/// artist dithers: a red ball lit from the side, shaded from black through red to white, over
/// a sky from blue to black and a grey floor; in ordered dithering or in error diffusion.
FontBytes DrawBall(bool diffused);
/// Folds of red and white cloth with black shadows in error diffusion, like a robe.
FontBytes DrawDrapery(std::uint64_t seed);

/// The pictures above (two seeds of the noise and the bricks), each with its name.
std::vector<FitPicture> FourColourPictures();

/// The shaded pictures in display colours: the ball in both ditherings and the drapery.
std::vector<FitPicture> ShadedPictures();

/// The font file of examples/scene, read from EXAMPLES_DIR. Empty name when it cannot be read.
FitPicture ExampleScene();
