#pragma once

#include "controls/control.h"

#include <functional>
#include <span>
#include <string_view>

/// One entry of a colour box: the value and its identifier, such as clBlue.
struct ColourEntry
{
    TColor colour;
    std::string_view name;
};

/// The entries of every colour box in their order: the 16 standard colours, the 4 extended
/// ones (money green, sky blue, cream, medium grey) and the system colours.
std::span<const ColourEntry> ColourEntries();

/// A drop-down list of the colours of ColourEntries, each with a swatch and its identifier.
/// OnChange follows when the user picks another colour.
class TColorBox : public TControl
{
public:
    TColorBox(TForm &form, std::string name, TRect place, TColor selected);

    /// The colour value of the selected entry (a system colour stays a reference).
    TColor Selected() const;
    /// The index of the selected entry in ColourEntries.
    int SelectedIndex() const { return selected_; }
    /// Selects the entry of colour; false when the list has none.
    bool SetSelected(TColor colour);
    /// Selects the entry of colour as the user would, OnChange following when it moves.
    bool Pick(TColor colour);

    std::function<void()> OnChange;

    /// The backend's report that the user selected entry index.
    void UserSelected(int index);

private:
    /// The backend's part: makes the native list with every entry; shows entry index as the
    /// selected one.
    void create();
    void show(int index);

    int selected_ = 0;
};
