/*
 * Fits a window's frame into the available area, one axis at a time.
 */
#include "app/screen_place.h"

#include <algorithm>

TPoint PlaceOnScreen(TPoint wanted, TPoint frameSize, TRect available)
{
    // max comes last, so first wins when size exceeds room: wanted 50, size 300, first 0, room 200
    // gives -100, then 0.
    const auto place = [](int wanted, int size, int first, int room) {
        return std::max(first, std::min(wanted, first + room - size));
    };
    return {place(wanted.x, frameSize.x, available.left, available.width),
            place(wanted.y, frameSize.y, available.top, available.height)};
}
