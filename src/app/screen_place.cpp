#include "app/screen_place.h"

#include <algorithm>

QPoint PlaceOnScreen(QPoint wanted, QSize frameSize, QRect available)
{
    const auto place = [](int wanted, int size, int first, int room) {
        return std::max(first, std::min(wanted, first + room - size));
    };
    return {place(wanted.x(), frameSize.width(), available.left(), available.width()),
            place(wanted.y(), frameSize.height(), available.top(), available.height())};
}
