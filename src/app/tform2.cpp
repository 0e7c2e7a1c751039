#include "app/tform2.h"

#include "app/fonts.h"
#include "core/work_store.h"
#include "platform/widgets/timage.h"
#include "preview/charset_sheet.h"

#include <QLabel>

TForm2 *Form2 = nullptr;

namespace {

QColor qColour(TColor colour)
{
    const TColor rgb = ColorToRGB(colour);
    return QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
}

QLabel *staticText(QWidget *parent, const char *text, QRect place, int pixelHeight, TColor colour)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setFont(WindowFont(pixelHeight, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qColour(colour));
    label->setPalette(palette);
    label->setGeometry(place);
    return label;
}

} // namespace

TForm2::TForm2(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qColour(clTeal));
    palette.setColor(QPalette::WindowText, qColour(clWindowText));
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(WindowFont(11, false));

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, SheetWidth, SheetHeight);
    Image1->Stretch = true;
    StaticText1 = staticText(this, "Code:", QRect(251, 295, 37, 17), 11, clWindow);
    StaticText2 = staticText(this, "255", QRect(293, 291, 34, 24), 16, clYellow);
    connect(Image1, &TImage::MouseMove, this, &TForm2::Image1MouseMove);

    // Outer size 581 x 342 at (448, 256) with a classic frame of 4 pixels and a title bar of
    // 19, which leaves this client area; the window manager adds its own frame around it.
    resize(573, 315);
    move(448, 256);
}

void TForm2::Image1MouseMove(int x, int y)
{
    StaticText2->setText(QString::number(x / 36 + 16 * (y / 36)));
}

TForm2 *OpenCharsetViewer(int k, QWidget *parent)
{
    Form2 = new TForm2(parent);
    Form2->setAttribute(Qt::WA_DeleteOnClose);
    Form2->setWindowTitle(QString::number(Store.UsedCount[static_cast<std::size_t>(k)]) +
                          QStringLiteral(" Chars is used in Charset #0") + QString::number(k) +
                          QStringLiteral(" (max.128 chars)"));
    DrawCharsetSheet(Form2->Image1->Canvas(), k);
    Form2->Image1->resize(572, Form2->Image1->height());
    Form2->Image1->resize(572, 284);
    return Form2;
}
