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

    std::function<void()> OnClick;

private:
    void create();
    void step(int by);

    int min_;
    int max_;
    int position_;
};
