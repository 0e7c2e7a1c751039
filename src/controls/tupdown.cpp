#include "controls/tupdown.h"

#include <algorithm>

void TUpDown::step(int by)
{
    const int moved = std::clamp(position_ + by, min_, max_);
    if (moved == position_)
        return;
    position_ = moved;
    if (OnClick)
        OnClick();
}
