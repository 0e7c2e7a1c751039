#pragma once

#include "controls/control.h"

/// Where a window with a frame of frameSize stands that should stand at wanted: as near to it
/// as keeps the whole frame inside available, or, where the frame is larger than available,
/// at available's left or top edge so that its title bar stays reachable.
TPoint PlaceOnScreen(TPoint wanted, TPoint frameSize, TRect available);
