#pragma once

#include <functional>
#include <string>

using PathNotification = std::function<void(const std::string &path)>;
using Notification = std::function<void()>;

inline constexpr const char *FontSizeError = "Bad size of the *.FNT file! Must be 8192 bytes.";
inline constexpr const char *ScreenSizeError = "Bad size of the *.SCR file! Must be 960 bytes.";
inline constexpr const char *ColourSizeError = "Bad size of the *.COL file! Must be 1280 bytes.";
inline constexpr const char *ExtraFontSizeError = "Bad size of the *.FNT file! Must be 1024 bytes.";

/// Reads the font, screen and colour file of the export set that pickedPath belongs to
/// (its extension replaced by ".FNT", ".SCR" and ".COL"), in this order, each after testing
/// its exact size. OnFontAccepted gets the font file's path once it has passed its size
/// test; OnFontLoaded comes once the font is in the store. The first file that fails shows
/// its error box and ends the load; all three load flags are then false, and only a load
/// that completes makes the set convertible again.
void LoadInputSet(const std::string &pickedPath, const PathNotification &OnFontAccepted,
                  const Notification &OnFontLoaded);

/// Reads an extra font of exactly 1024 bytes from pickedPath. OnExtraFontAccepted gets the
/// path once the file has passed its size test.
void LoadExtraFont(const std::string &pickedPath, const PathNotification &OnExtraFontAccepted);
