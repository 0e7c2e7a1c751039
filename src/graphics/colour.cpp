/*
 * Turns a system colour index into a plain colour through one replaceable function, held in a
 * variable that the whole program shares. Until another is installed, a fixed table answers.
 */
#include "graphics/colour.h"

namespace {

/// Classic values of the system colours, for programs that install no resolver; the system
/// colours not listed are black.
struct ClassicColour
{
    // Holds the full value with the high byte 0xFF, not the bare index, which is why the look-up
    // wraps its index in SystemColour().
    TColor system;
    TColor value;
};
constexpr ClassicColour ClassicColours[] = {
    {clBackground, RGB(0, 128, 128)},
    {clActiveCaption, RGB(0, 0, 128)},
    {clInactiveCaption, RGB(128, 128, 128)},
    {clMenu, RGB(192, 192, 192)},
    {clWindow, RGB(255, 255, 255)},
    {clCaptionText, RGB(255, 255, 255)},
    {clActiveBorder, RGB(192, 192, 192)},
    {clInactiveBorder, RGB(192, 192, 192)},
    {clAppWorkSpace, RGB(128, 128, 128)},
    {clHighlight, RGB(0, 0, 128)},
    {clHighlightText, RGB(255, 255, 255)},
    {clBtnFace, RGB(192, 192, 192)},
    {clBtnShadow, RGB(128, 128, 128)},
    {clGrayText, RGB(128, 128, 128)},
    {clInactiveCaptionText, RGB(192, 192, 192)},
    {clBtnHighlight, RGB(255, 255, 255)},
    {cl3DLight, RGB(192, 192, 192)},
    {clInfoBk, RGB(255, 255, 225)},
    {clHotLight, RGB(0, 0, 255)},
    {clGradientActiveCaption, RGB(16, 132, 208)},
    {clGradientInactiveCaption, RGB(181, 181, 181)},
    {clMenuHighlight, RGB(0, 0, 128)},
    {clMenuBar, RGB(192, 192, 192)},
};

TColor classicSystemColour(int index)
{
    for (const ClassicColour &classic : ClassicColours) {
        if (classic.system == SystemColour(index))
            return classic.value;
    }
    return clBlack;
}

SystemColourResolver currentResolver = classicSystemColour;

} // namespace

void SetSystemColourResolver(SystemColourResolver resolver)
{
    // Null brings the classic table back, so currentResolver can be called without a check.
    currentResolver = resolver != nullptr ? resolver : classicSystemColour;
}

TColor SystemColourValue(int index)
{
    // The mask clears the high byte, so whatever the resolver returns, the result cannot be taken
    // for a system colour again.
    return currentResolver(index) & 0xFFFFFF;
}
