/*
 * Fills a combo box from a fixed table, storing each colour value as the entry's item data, which
 * later lookups and reads go by. shownIndex_ holds the entry last reported or set by code, and
 * Change is emitted when an activation lands elsewhere. SetSelected moves both the box and
 * shownIndex_, so it stays silent. Pick moves the box alone and then emits activated, which takes
 * the same path as a user's choice.
 */
#include "platform/widgets/tcolorbox.h"

#include "platform/widgets/qt_colour.h"

#include <QPainter>
#include <QPixmap>
#include <iterator>
#include <vector>

namespace {

struct NamedColour
{
    TColor colour;
    const char *identifier;
};

constexpr NamedColour Offered[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

QIcon swatch(TColor colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(QtColour(colour));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel pen covers one pixel more than the given size, so 15 x 11 frames the full 16 x
    // 12 pixmap.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

TColorBox::TColorBox(QWidget *parent)
    : QComboBox(parent)
{
    setIconSize(QSize(16, 12));
    setMaxVisibleItems(20);
    // The swatches are the same in every box: made once.
    static const std::vector<QIcon> swatches = [] {
        // Runs while the first box is constructed, when the application object that QPixmap needs
        // exists; at namespace scope it could run too early.
        std::vector<QIcon> made;
        for (const NamedColour &named : Offered)
            made.push_back(swatch(named.colour));
        return made;
    }();
    for (std::size_t i = 0; i < std::size(Offered); ++i)
        addItem(swatches[i], QString::fromLatin1(Offered[i].identifier), Offered[i].colour);
    // Qt makes the first added entry current, so this starts at 0 and picking clBlack first emits
    // nothing.
    shownIndex_ = currentIndex();
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Qt emits activated even when the user picks the current entry again.
        if (index == shownIndex_)
            return;
        shownIndex_ = index;
        emit Change();
    });
}

TColor TColorBox::Selected() const
{
    return currentData().toInt();
}

bool TColorBox::SetSelected(TColor colour)
{
    // Matches the stored value, not the resolved colour: a plain RGB value equal to clWindow's
    // present colour does not find clWindow.
    const int index = findData(colour);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    shownIndex_ = index;
    return true;
}

bool TColorBox::Pick(TColor colour)
{
    const int index = findData(colour);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    emit activated(index);
    return true;
}
