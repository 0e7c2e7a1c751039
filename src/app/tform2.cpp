#include "app/tform2.h"

#include "app/controls.h"
#include "app/fonts.h"
#include "app/mark_colours.h"
#include "core/work_store.h"
#include "platform/widgets/qt_colour.h"
#include "platform/widgets/timage.h"
#include "preview/charset_sheet.h"

#include <QLabel>
#include <algorithm>

QPointer<TForm2> Form2;

namespace {
/// The view enlarges the sheet four times: a cell of 9 sheet pixels is 36 on the screen.
constexpr int ViewScale = 4;
constexpr int CellPitch = 9 * ViewScale;
} // namespace

TForm2::TForm2(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QtColour(clTeal));
    palette.setColor(QPalette::WindowText, QtColour(clWindowText));
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(WindowFont(11, false));

    Image1 = MakeImage(this, "Image1", QRect(0, 0, SheetWidth, SheetHeight));
    Image1->Stretch = true;
    StaticText1 = MakeCaption(this, "StaticText1", QStringLiteral("Code:"), QRect(251, 295, 37, 17),
                              11, true, clWindow);
    StaticText2 = MakeCaption(this, "StaticText2", QStringLiteral("255"), QRect(293, 291, 34, 24),
                              16, true, clYellow);
    connect(Image1, &TImage::MouseMove, this, &TForm2::Image1MouseMove);
    connect(Image1, &TImage::MouseLeave, this, [this] { hover(-1); });

    // Outer size 581 x 342 at (448, 256) with a classic frame of 4 pixels and a title bar of
    // 19, which leaves this client area; the window manager adds its own frame around it.
    resize(573, 315);
    move(448, 256);
}

void TForm2::Image1MouseMove(int x, int y)
{
    const int code = x / CellPitch + 16 * (y / CellPitch);
    SetNumber(StaticText2, code);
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
    emit CodeHovered(code);
}

TForm2 *OpenCharsetViewer(int k, int extraGlyphs, QWidget *parent)
{
    Form2 = new TForm2(parent);
    Form2->setAttribute(Qt::WA_DeleteOnClose);
    Form2->setWindowTitle(QString::number(Store.UsedCount[static_cast<std::size_t>(k)]) +
                          QStringLiteral(" Chars is used in Charset #0") + QString::number(k) +
                          QStringLiteral(" (max.128 chars)"));
    DrawCharsetSheet(Form2->Image1->Canvas(), k);
    // Opened, the sheet is shown four times its size: 572 x 284.
    Form2->Image1->resize(4 * SheetWidth, 4 * SheetHeight);

    ImageMarks extraSlots{MarkColour({clYellow, clWhite, Store.Palette[0], Store.Palette[1],
                                      Store.Palette[2], Store.Palette[3]}),
                          {}};
    for (int slot = FirstExtraSlot(extraGlyphs); slot < ExtraSlotsEnd; ++slot)
        extraSlots.cells.emplace_back(9 * (slot % 16), 9 * (slot / 16), 8, 8);
    Form2->Image1->SetMarks(0, std::move(extraSlots));
    return Form2;
}
