/*
 * Keeps the state that all controls share: each setter stores its value first and then has the
 * backend show it. A control joins its form when it is built and leaves it when it is destroyed.
 */
#include "controls/control.h"

#include "controls/tform.h"

TControl::TControl(TForm &form, std::string name, TRect place, std::optional<TFontSpec> font)
    : form_(form)
    , name_(std::move(name))
    , place_(place)
    , font_(font)
    , native_(newNative())
{
    form_.adopt(this);
}

TControl::~TControl()
{
    form_.release(this);
}

void TControl::SetBounds(TRect place)
{
    place_ = place;
    showBounds();
    resized();
}

void TControl::SetFont(TFontSpec font)
{
    font_ = font;
    showFont();
}

void TControl::SetColours(TColor text, std::optional<TColor> background)
{
    text_ = text;
    background_ = background;
    showColours();
}

TColor TControl::TextColour() const
{
    return text_.value_or(form_.TextColour());
}

bool TControl::Wheeled(int delta)
{
    if (!OnWheel)
        return false;
    constexpr int Notch = 120;
    // A turn the other way starts afresh.
    if ((delta > 0) != (wheelLeft_ > 0))
        wheelLeft_ = 0;
    wheelLeft_ += delta;
    // Division drops the fraction towards zero both ways: turns of 50, 50 and 50 add up to 150,
    // which reports one notch and keeps 30; -150 reports -1 and keeps -30.
    const int notches = wheelLeft_ / Notch;
    wheelLeft_ -= notches * Notch;
    if (notches != 0)
        OnWheel(notches);
    return true;
}

void TControl::SetHint(const std::string &hint)
{
    hint_ = hint;
    showHint();
}
