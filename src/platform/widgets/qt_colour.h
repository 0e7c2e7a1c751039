#pragma once

#include "platform/colour.h"

#include <QColor>

/// The colour that a platform colour value stands for now, as Qt draws it; a system colour is
/// resolved at the call.
inline QColor QtColour(TColor colour)
{
    const TColor rgb = ColorToRGB(colour);
    return QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
}

/// The plain platform colour value of a Qt colour (its alpha is dropped).
inline TColor FromQtColour(const QColor &colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}
