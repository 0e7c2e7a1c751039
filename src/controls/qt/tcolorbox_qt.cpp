/*
 * Shows the colours of ColourEntries in a combo box, each as a framed swatch with its name. Rows
 * are added in the order of the entries, so a row's index is also the entry's index, both in what
 * UserSelected is told and in what show is given.
 */
#include "controls/qt/qt_backend.h"
#include "controls/tcolorbox.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <vector>

namespace {

QIcon swatch(TColor colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(QtColour(colour));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // The outline reaches one pixel beyond the width and height given, so 15 by 11 frames all of
    // the 16 by 12 pixmap.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

void TColorBox::create()
{
    auto *box = new QComboBox(WindowOf(Form()));
    Attach(*this, box);
    box->setIconSize(QSize(16, 12));
    box->setMaxVisibleItems(20);
    // The swatches are the same in every box: made once.
    static const std::vector<QIcon> swatches = [] {
        std::vector<QIcon> made;
        for (const ColourEntry &entry : ColourEntries())
            made.push_back(swatch(entry.colour));
        return made;
    }();
    const std::span<const ColourEntry> entries = ColourEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        box->addItem(swatches[i],
                     QString::fromLatin1(entries[i].name.data(),
                                         static_cast<qsizetype>(entries[i].name.size())));
    }
    // QComboBox sends activated for a choice by the user only, so a row set through show does not
    // come back as a selection.
    QObject::connect(box, &QComboBox::activated, box, [this](int index) {
        if (Alive(*this))
            UserSelected(index);
    });
}

void TColorBox::show(int index)
{
    static_cast<QComboBox *>(WidgetOf(*this))->setCurrentIndex(index);
}
