#include "app/controls.h"

#include "app/fonts.h"
#include "platform/widgets/qt_colour.h"
#include "platform/widgets/timage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

/// Narrows the font of a control whose caption is wider than room; the height stays.
void fitCaption(QWidget *widget, const QString &text, int room)
{
    const int natural = QFontMetrics(widget->font()).horizontalAdvance(text);
    if (natural <= room || natural == 0)
        return;
    QFont font = widget->font();
    font.setStretch(std::max(50, 100 * room / natural));
    widget->setFont(font);
}

} // namespace

void SetColours(QWidget *widget, TColor text, std::optional<TColor> background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QtColour(text));
    palette.setColor(QPalette::ButtonText, QtColour(text));
    palette.setColor(QPalette::Text, QtColour(text));
    if (background) {
        palette.setColor(QPalette::Window, QtColour(*background));
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

QLabel *MakeCaption(QWidget *parent, const char *name, const QString &text, QRect place,
                    int pixelHeight, bool bold, TColor colour, std::optional<TColor> background)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(WindowFont(pixelHeight, bold));
    SetColours(label, colour, background);
    label->move(place.topLeft());
    fitCaption(label, text, place.width());
    label->adjustSize();
    return label;
}

void SetNumber(QLabel *label, int number)
{
    label->setText(QString::number(number));
    label->adjustSize();
}

void SetFittedText(QLabel *label, const QString &text)
{
    const auto fits = [label](const QString &shown) {
        label->setText(shown);
        return label->heightForWidth(label->width()) <= label->height();
    };
    label->setToolTip(QString());
    if (fits(text))
        return;
    // The fewest characters taken from the middle; a character outside the basic plane is
    // taken whole.
    const auto without = [&text](qsizetype removed) {
        qsizetype head = (text.size() - removed + 1) / 2;
        qsizetype tail = text.size() - removed - head;
        if (head > 0 && text[head - 1].isHighSurrogate())
            --head;
        if (tail > 0 && text[text.size() - tail].isLowSurrogate())
            --tail;
        return text.left(head) + QChar(0x2026) + text.right(tail);
    };
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (fits(without(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    label->setText(without(low));
    label->setToolTip(text);
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, QRect place,
                        int pixelHeight, std::optional<TColor> colour)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(WindowFont(pixelHeight, true));
    if (colour)
        SetColours(button, *colour);
    button->setGeometry(place);
    fitCaption(button, text, place.width() - 8);
    return button;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect place)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(WindowFont(11, false));
    SetColours(edit, clBlack);
    edit->setGeometry(place);
    return edit;
}

TImage *MakeImage(QWidget *parent, const char *name, QRect place)
{
    auto *image = new TImage(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(place);
    return image;
}

QCheckBox *MakeCheckBox(QWidget *parent, const char *name, const QString &text, QRect place,
                        int pixelHeight, TColor colour)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    if (!text.isEmpty()) {
        box->setFont(WindowFont(pixelHeight, true));
        SetColours(box, colour);
        // The caption's colour is no colour for the tick, which the style draws in the text
        // colour on the box's white.
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, QtColour(clBlack));
        box->setPalette(palette);
        // The indicator and its spacing take about 24 pixels of the room.
        fitCaption(box, text, place.width() - 24);
    }
    box->setGeometry(place);
    return box;
}
