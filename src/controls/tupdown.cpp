/*
 * Moves a bounded position one step at a time, whether the request comes from the wheel, an arrow
 * or StepBy.
 */
#include "controls/tupdown.h"

#include <algorithm>

TUpDown::TUpDown(TForm &form, std::string name, TRect place, int min, int max, int position)
    : TControl(form, std::move(name), place)
    , min_(min)
    , max_(max)
    , position_(std::clamp(position, min, max))
{
    OnWheel = [this](int notches) { StepBy(notches); };
    create();
}

void TUpDown::StepBy(int steps)
{
    for (; steps > 0; --steps)
        step(1);
    for (; steps < 0; ++steps)
        step(-1);
}

int TUpDown::HeldSteps(int milliseconds)
{
    int steps = 1;
    // The times ascend, so the last entry reached wins: 999 ms gives 1 step, 1000 ms gives 5.
    for (const Acceleration &from : HeldAcceleration) {
        if (milliseconds >= from.milliseconds)
            steps = from.steps;
    }
    return steps;
}

void TUpDown::step(int by)
{
    const int moved = std::clamp(position_ + by, min_, max_);
    // At a limit nothing moves, and OnClick is not called.
    if (moved == position_)
        return;
    position_ = moved;
    if (OnClick)
        OnClick();
}
