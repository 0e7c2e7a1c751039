#pragma once

#include "graphics/colour.h"

#include <initializer_list>

/// A bright colour (a plain colour value) for outlines that is far from every colour in avoid
/// (system colours resolved now); nth > 0 gives further such colours, each different from the ones
/// before.
TColor MarkColour(std::initializer_list<TColor> avoid, int nth = 0);
