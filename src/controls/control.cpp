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

void TControl::SetHint(const std::string &hint)
{
    hint_ = hint;
    showHint();
}
