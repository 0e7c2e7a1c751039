#pragma once

#include "controls/controls.h"
#include "graphics/colour.h"

#include <optional>
#include <string>

// The controls of both windows, made alike: placed in pixels of the client area, in the
// window font at a pixel height, in platform colours, each with its name.

/// A label or static text at the top left of place, sized to its caption.
TLabel *MakeCaption(TForm &form, const char *name, std::string text, TRect place, int pixelHeight,
                    bool bold, TColor colour, std::optional<TColor> background = {});

/// A push button filling place, its caption bold; without a colour it keeps the system's.
TButton *MakeButton(TForm &form, const char *name, std::string text, TRect place, int pixelHeight,
                    std::optional<TColor> colour);

/// A check box filling place, with a caption (which may be empty) in colour.
TCheckBox *MakeCheckBox(TForm &form, const char *name, std::string text, TRect place,
                        int pixelHeight, TColor colour);
