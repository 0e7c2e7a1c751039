#pragma once

#include <QFont>

/// The window font: "MS Sans Serif" where installed, else "Liberation Sans", else the
/// default sans-serif face, pixelHeight pixels high.
QFont WindowFont(int pixelHeight, bool bold);
