// The plain controls on Qt Widgets: QLabel, QLineEdit, QPushButton and QCheckBox.

#include "controls/controls.h"
#include "controls/qt/qt_backend.h"
#include "controls/tform.h"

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
    if (room <= 0 || natural <= room)
        return;
    QFont font = widget->font();
    font.setStretch(std::max(50, 100 * room / natural));
    widget->setFont(font);
}

} // namespace

void TLabel::create()
{
    auto *label = new QLabel(DisplayPath(caption_), WindowOf(Form()));
    Attach(*this, label);
    showFont();
    if (autoSize_) {
        fitCaption(label, label->text(), CaptionRoom());
        label->adjustSize();
    } else {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

void TLabel::showCaption()
{
    auto *label = static_cast<QLabel *>(WidgetOf(*this));
    label->setText(DisplayPath(caption_));
    if (autoSize_)
        label->adjustSize();
}

bool TLabel::fits(const std::string &shown)
{
    auto *label = static_cast<QLabel *>(WidgetOf(*this));
    label->setText(DisplayPath(shown));
    return label->heightForWidth(label->width()) <= label->height();
}

void TLabel::SetSelectable(bool selectable)
{
    static_cast<QLabel *>(WidgetOf(*this))
        ->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void TEdit::create()
{
    auto *edit = new QLineEdit(WindowOf(Form()));
    Attach(*this, edit);
    showFont();
    // A dropped file goes to the window instead of becoming text here.
    edit->setAcceptDrops(false);
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] {
        if (Alive(*this) && OnReturn)
            OnReturn();
    });
}

std::string TEdit::Text() const
{
    return LocalPath(static_cast<QLineEdit *>(WidgetOf(*this))->text());
}

void TEdit::SetText(const std::string &text)
{
    static_cast<QLineEdit *>(WidgetOf(*this))->setText(DisplayPath(text));
}

void TButton::create()
{
    auto *button = new QPushButton(DisplayPath(caption_), WindowOf(Form()));
    Attach(*this, button);
    showFont();
    fitCaption(button, button->text(), CaptionRoom());
    button->setAutoDefault(true); // Enter presses the button that has the focus
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (Alive(*this))
            Click();
    });
}

void TButton::showCaption()
{
    auto *button = static_cast<QPushButton *>(WidgetOf(*this));
    button->setText(DisplayPath(caption_));
    showFont(); // unnarrowed, for the new caption
    fitCaption(button, button->text(), CaptionRoom());
}

void TCheckBox::create()
{
    auto *box = new QCheckBox(DisplayPath(caption_), WindowOf(Form()));
    Attach(*this, box);
    showFont();
    fitCaption(box, box->text(), CaptionRoom());
    // The box has turned already when it tells of the click.
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
        if (Alive(*this))
            UserClicked(checked);
    });
}

void TCheckBox::showChecked()
{
    static_cast<QCheckBox *>(WidgetOf(*this))->setChecked(checked_);
}
