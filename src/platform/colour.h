#pragma once

#include <cstdint>

/// A platform colour value: red in the low byte, green in the next, blue in the third.
/// Values with the high byte set name a system colour that is resolved when drawn.
using TColor = std::int32_t;
