#include "graphics/colour.h"

namespace {

/// Classic values of the system colours, for programs that install no resolver.
TColor classicSystemColour(int index)
{
    switch (index) {
    case 1:
        return RGB(0, 128, 128);
    case 2:
        return RGB(0, 0, 128);
    case 3:
    case 16:
    case 17:
        return RGB(128, 128, 128);
    case 4:
    case 10:
    case 11:
    case 15:
    case 22:
    case 30:
        return RGB(192, 192, 192);
    case 5:
    case 9:
    case 14:
    case 20:
        return RGB(255, 255, 255);
    case 12:
        return RGB(128, 128, 128);
    case 13:
    case 29:
        return RGB(0, 0, 128);
    case 19:
        return RGB(192, 192, 192);
    case 24:
        return RGB(255, 255, 225);
    case 26:
        return RGB(0, 0, 255);
    case 27:
        return RGB(16, 132, 208);
    case 28:
        return RGB(181, 181, 181);
    default:
        return RGB(0, 0, 0);
    }
}

SystemColourResolver currentResolver = classicSystemColour;

} // namespace

void SetSystemColourResolver(SystemColourResolver resolver)
{
    currentResolver = resolver != nullptr ? resolver : classicSystemColour;
}

TColor SystemColourValue(int index)
{
    return currentResolver(index) & 0xFFFFFF;
}
