#pragma once

#include <cstdint>

/// A platform colour value: red in the low byte, green in the next, blue in the third.
/// Values with the high byte 0xFF name a system colour by its index in the low byte; those
/// are resolved when drawn.
using TColor = std::int32_t;

constexpr TColor RGB(int red, int green, int blue)
{
    return red | green << 8 | blue << 16;
}

// The 16 standard colours.
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);

// The 4 extended colours.
constexpr TColor clMoneyGreen = RGB(192, 220, 192);
constexpr TColor clSkyBlue = RGB(166, 202, 240);
constexpr TColor clCream = RGB(255, 251, 240);
constexpr TColor clMedGray = RGB(160, 160, 164);

/// The system colour with the given index.
constexpr TColor SystemColour(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<std::uint32_t>(index));
}

constexpr bool IsSystemColour(TColor colour)
{
    return (static_cast<std::uint32_t>(colour) & 0xFF000000u) == 0xFF000000u;
}

// The system colours, by the index of the element whose colour they name.
constexpr TColor clScrollBar = SystemColour(0);
constexpr TColor clBackground = SystemColour(1);
constexpr TColor clActiveCaption = SystemColour(2);
constexpr TColor clInactiveCaption = SystemColour(3);
constexpr TColor clMenu = SystemColour(4);
constexpr TColor clWindow = SystemColour(5);
constexpr TColor clWindowFrame = SystemColour(6);
constexpr TColor clMenuText = SystemColour(7);
constexpr TColor clWindowText = SystemColour(8);
constexpr TColor clCaptionText = SystemColour(9);
constexpr TColor clActiveBorder = SystemColour(10);
constexpr TColor clInactiveBorder = SystemColour(11);
constexpr TColor clAppWorkSpace = SystemColour(12);
constexpr TColor clHighlight = SystemColour(13);
constexpr TColor clHighlightText = SystemColour(14);
constexpr TColor clBtnFace = SystemColour(15);
constexpr TColor clBtnShadow = SystemColour(16);
constexpr TColor clGrayText = SystemColour(17);
constexpr TColor clBtnText = SystemColour(18);
constexpr TColor clInactiveCaptionText = SystemColour(19);
constexpr TColor clBtnHighlight = SystemColour(20);
constexpr TColor cl3DDkShadow = SystemColour(21);
constexpr TColor cl3DLight = SystemColour(22);
constexpr TColor clInfoText = SystemColour(23);
constexpr TColor clInfoBk = SystemColour(24);
constexpr TColor clHotLight = SystemColour(26);
constexpr TColor clGradientActiveCaption = SystemColour(27);
constexpr TColor clGradientInactiveCaption = SystemColour(28);
constexpr TColor clMenuHighlight = SystemColour(29);
constexpr TColor clMenuBar = SystemColour(30);

/// Gives the plain colour value of a system colour index.
using SystemColourResolver = TColor (*)(int index);

/// Installs the resolver of system colours; the window installs one that reads its palette.
/// Without one, classic fixed values are used.
void SetSystemColourResolver(SystemColourResolver resolver);

/// The plain colour value of system colour index, from the installed resolver.
TColor SystemColourValue(int index);

/// The plain colour value (no system colour) that colour stands for now.
inline TColor ColorToRGB(TColor colour)
{
    return IsSystemColour(colour) ? SystemColourValue(colour & 0xFF) : colour & 0xFFFFFF;
}
