#pragma once

#include "controls/control.h"
#include "core/file_layout.h"

// Cells of the 256 x 240 previews, whose pixels are those of the picture.

/// The screen position under point (x, y) of a preview, or -1 outside the visible screen.
inline int PositionAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= 8 * ScreenColumns || y >= 8 * ScreenRows)
        return -1;
    return ScreenIndex(y / 8, x / 8);
}

/// The cell of screen position p on a preview.
inline TRect CellOf(int p)
{
    return {GlyphLeft(p), GlyphTop(p), 8, 8};
}
