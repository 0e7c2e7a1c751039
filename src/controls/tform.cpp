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
    const auto found =
        std::find_if(controls_.begin(), controls_.end(),
                     [name](const TControl *control) { return control->Name() == name; });
    return found == controls_.end() ? nullptr : *found;
}
