/*
 * Keeps the selection of a colour box as an index into one fixed table, and has the backend show
 * it. Changes come by two ways: SetSelected is the program's and stays silent, while Pick and the
 * backend's reports go through UserSelected, which calls OnChange.
 */
#include "controls/tcolorbox.h"

#include <array>

namespace {

// The position in this table is the index that show, UserSelected and SelectedIndex share, so
// moving an entry changes what an index means. The size must match the rows: a larger one would
// add entries without a name.
constexpr std::array<ColourEntry, 50> Entries = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
}};

/// The index of colour's entry, or -1.
int indexOf(TColor colour)
{
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (Entries[i].colour == colour)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

std::span<const ColourEntry> ColourEntries()
{
    return Entries;
}

TColorBox::TColorBox(TForm &form, std::string name, TRect place, TColor selected)
    : TControl(form, std::move(name), place)
{
    // The native list must exist before an entry can be shown in it.
    create();
    // A colour outside the table leaves selected_ at 0, so the box shows clBlack to agree with it.
    if (!SetSelected(selected))
        show(0);
}

TColor TColorBox::Selected() const
{
    // The index is always in range: it starts at 0 and changes only to one that was found or
    // checked.
    return Entries[static_cast<std::size_t>(selected_)].colour;
}

bool TColorBox::SetSelected(TColor colour)
{
    const int index = indexOf(colour);
    if (index < 0)
        return false;
    // Stored before show: should the backend report this change as the user's, UserSelected finds
    // the same index and OnChange stays silent.
    selected_ = index;
    show(index);
    return true;
}

bool TColorBox::Pick(TColor colour)
{
    const int index = indexOf(colour);
    if (index < 0)
        return false;
    // Here selected_ is left to UserSelected, which compares it with the new index; setting it
    // first would suppress OnChange.
    show(index);
    UserSelected(index);
    return true;
}

void TColorBox::UserSelected(int index)
{
    // With entry 2 selected, reports of 2, -1 and 50 all end here.
    if (index == selected_ || index < 0 || index >= static_cast<int>(Entries.size()))
        return;
    // Stored first, so that OnChange reads the new colour from Selected.
    selected_ = index;
    if (OnChange)
        OnChange();
}
