/*
 * Each helper creates a control on the given form, sets its colours afterwards where they are
 * wanted, and returns a plain pointer to it.
 */
#include "app/controls.h"

TLabel *MakeCaption(TForm &form, const char *name, std::string text, TRect place, int pixelHeight,
                    bool bold, TColor colour, std::optional<TColor> background)
{
    auto *label = new TLabel(form, name, std::move(text), place, {pixelHeight, bold});
    label->SetColours(colour, background);
    return label;
}

TButton *MakeButton(TForm &form, const char *name, std::string text, TRect place, int pixelHeight,
                    std::optional<TColor> colour)
{
    auto *button = new TButton(form, name, std::move(text), place, {pixelHeight, true});
    if (colour)
        button->SetColours(*colour);
    return button;
}

TCheckBox *MakeCheckBox(TForm &form, const char *name, std::string text, TRect place,
                        int pixelHeight, TColor colour)
{
    // Whether there is a caption is noted before text is moved into the constructor, since a
    // moved-from string can no longer be relied on.
    const bool captioned = !text.empty();
    auto *box = new TCheckBox(form, name, std::move(text), place, {pixelHeight, true});
    if (captioned)
        box->SetColours(colour);
    return box;
}
