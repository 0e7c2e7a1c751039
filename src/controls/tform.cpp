/*
 * Holds the part of a form that needs no window system: its list of controls and its stored
 * values. A setter stores first and then calls the matching show method, which reads the fields
 * and not arguments.
 */
#include "controls/tform.h"

#include <algorithm>

void TForm::adopt(TControl *control)
{
    controls_.push_back(control);
}

void TForm::release(TControl *control)
{
    std::erase(controls_, control);
}

void TForm::deleteControls()
{
    // Each control leaves the list as it is deleted.
    while (!controls_.empty())
        delete controls_.back();
}

TControl *TForm::FindControl(std::string_view name) const
{
    // The match is exact, case included; of two controls with one name, the one made first is
    // found.
    const auto found =
        std::find_if(controls_.begin(), controls_.end(),
                     [name](const TControl *control) { return control->Name() == name; });
    return found == controls_.end() ? nullptr : *found;
}

void TForm::SetCaption(const std::string &caption)
{
    caption_ = caption;
    showCaption();
}

void TForm::SetClientSize(int width, int height)
{
    width_ = width;
    height_ = height;
    showClientSize();
}

void TForm::SetFont(TFontSpec font)
{
    font_ = font;
    showFont();
}

void TForm::SetColours(TColor text, TColor background, std::optional<TColor> focusRing)
{
    text_ = text;
    background_ = background;
    focusRing_ = focusRing;
    showColours();
}

void TForm::SetDropHandler(DropHandler handler)
{
    // Stored before showDrops, which asks TakesDrops whether a handler is there.
    drop_ = std::move(handler);
    showDrops();
}

void TForm::Dropped(const std::string &path, int x, int y)
{
    if (!drop_)
        return;
    // A copy: the handler may replace itself.
    const DropHandler drop = drop_;
    drop(path, x, y);
}
