#pragma once

#include "controls/control.h"

#include <functional>

/// A vertical spin button: two arrows that move a position between Min and Max by one,
/// without wrapping. OnClick follows only an arrow click that moved the position.
class TUpDown : public TControl
{
public:
    TUpDown(TForm &form, std::string name, TRect place, int min, int max, int position);

    int Position() const { return position_; }

    /// What a click on the up or down arrow does.
    void ClickUp() { step(1); }
    void ClickDown() { step(-1); }
    /// Steps up (or down, for a negative number) as often as steps says, each step as a click
    /// on an arrow: the mouse wheel, which turns it a step a notch, and an arrow held down.
    void StepBy(int steps);

    /// How many steps an arrow held down for so many milliseconds moves the position at each
    /// of its repeats: one, and more once it has been held for a second.
    static int HeldSteps(int milliseconds);
    /// The same as a table, for a system that speeds up its arrows itself: from each time
    /// held on, that many steps a repeat.
    struct Acceleration
    {
        int milliseconds;
        int steps;
    };
    static constexpr Acceleration HeldAcceleration[] = {{0, 1}, {1000, 5}};

    std::function<void()> OnClick;

private:
    void create();
    void step(int by);

    int min_;
    int max_;
    int position_;
};
