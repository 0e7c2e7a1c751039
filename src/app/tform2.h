#pragma once

#include "controls/controls.h"
#include "controls/tform.h"
#include "controls/timage.h"

#include <functional>
#include <memory>

/// The charset viewer: one output charset on a sheet of 16 x 8 cells, enlarged four times,
/// with the code of the cell under the pointer.
class TForm2 : public TForm
{
public:
    explicit TForm2(TForm &owner);
    ~TForm2() override;

    /// Shows the code of the cell under the pointer at (x, y) of Image1.
    void Image1MouseMove(int x, int y);

    /// The pointer has come over the cell of glyph code (0-127) of the sheet; -1 when it is
    /// over no cell or has left the sheet. Given once for each cell, not for each move.
    std::function<void(int code)> OnCodeHovered;

private:
    void hover(int code);

    TImage *Image1;
    TLabel *StaticText1;
    TLabel *StaticText2;
    /// The code of the cell under the pointer, as OnCodeHovered last gave it.
    int hovered_ = -1;

    friend std::unique_ptr<TForm2> OpenCharsetViewer(int k, int extraGlyphs, TForm &owner);
};

/// The viewer being shown, while it lives; each click of an S button points it at a new
/// window, and it turns null once that window is gone.
extern TForm2 *Form2;

/// Makes a fresh viewer of output charset k over owner, in Form2: caption, sheet and enlarged
/// image, with the slots that extraGlyphs extra glyphs took (96 - extraGlyphs to 95)
/// outlined. The caller shows it and owns it.
std::unique_ptr<TForm2> OpenCharsetViewer(int k, int extraGlyphs, TForm &owner);
