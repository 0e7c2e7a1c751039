#pragma once

/// Resolves the system colours from the application's palette, and again whenever that
/// palette changes.
void InstallPaletteColours();
