#include "app/tform2.h"

#include "app/controls.h"
#include "app/mark_colours.h"
#include "core/work_store.h"
#include "preview/charset_sheet.h"

#include <string>

TForm2 *Form2 = nullptr;

namespace {
/// The view enlarges the sheet four times: a cell of 9 sheet pixels is 36 on the screen.
constexpr int ViewScale = 4;
constexpr int CellPitch = 9 * ViewScale;
} // namespace

TForm2::TForm2(TForm &owner)
    : TForm(Kind::Dialog, &owner)
{
    SetColours(clWindowText, clTeal);
    SetFont({11, false});

    Image1 = new TImage(*this, "Image1", {0, 0, SheetWidth, SheetHeight});
    Image1->Stretch = true;
    StaticText1 =
        MakeCaption(*this, "StaticText1", "Code:", {251, 295, 37, 17}, 11, true, clWindow);
    StaticText2 = MakeCaption(*this, "StaticText2", "255", {293, 291, 34, 24}, 16, true, clYellow);
    Image1->OnMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
    Image1->OnMouseLeave = [this] { hover(-1); };

    // Outer size 581 x 342 at (448, 256) with a classic frame of 4 pixels and a title bar of
    // 19, which leaves this client area; the window manager adds its own frame around it.
    SetClientSize(573, 315);
    SetPosition(448, 256);
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::Image1MouseMove(int x, int y)
{
    const int code = x / CellPitch + 16 * (y / CellPitch);
    StaticText2->SetNumber(code);
    const bool overACell = x >= 0 && y >= 0 && x < 16 * CellPitch && y < 8 * CellPitch;
    hover(overACell ? code : -1);
}

void TForm2::hover(int code)
{
    // Each change outlines the glyph's uses on the main window anew: not for every pixel
    // that the pointer moves within a cell.
    if (code == hovered_)
        return;
    hovered_ = code;
    if (OnCodeHovered)
        OnCodeHovered(code);
}

std::unique_ptr<TForm2> OpenCharsetViewer(int k, int extraGlyphs, TForm &owner)
{
    auto viewer = std::make_unique<TForm2>(owner);
    Form2 = viewer.get();
    viewer->SetCaption(std::to_string(Store.UsedCount[static_cast<std::size_t>(k)]) +
                       " Chars is used in Charset #0" + std::to_string(k) + " (max.128 chars)");
    DrawCharsetSheet(viewer->Image1->Canvas(), k);
    // Opened, the sheet is shown four times its size: 572 x 284.
    viewer->Image1->SetBounds({0, 0, ViewScale * SheetWidth, ViewScale * SheetHeight});

    ImageMarks extraSlots{MarkColour({clYellow, clWhite, Store.Palette[0], Store.Palette[1],
                                      Store.Palette[2], Store.Palette[3]}),
                          {}};
    for (int slot = FirstExtraSlot(extraGlyphs); slot < ExtraSlotsEnd; ++slot)
        extraSlots.cells.push_back({9 * (slot % 16), 9 * (slot / 16), 8, 8});
    viewer->Image1->SetMarks(0, std::move(extraSlots));
    viewer->Image1->Invalidate();
    return viewer;
}
