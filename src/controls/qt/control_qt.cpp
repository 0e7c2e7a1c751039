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
    if (natural <= room || natural == 0)
        return;
    QFont font = widget->font();
    font.setStretch(std::max(50, 100 * room / natural));
    widget->setFont(font);
}

QRect qtRect(TRect place)
{
    return QRect(place.left, place.top, place.width, place.height);
}

/// Makes widget, a child of the form's window, the control's native one, named as the control.
std::unique_ptr<TControl::Native> nativeOf(TControl &control, QWidget *widget)
{
    widget->setObjectName(QString::fromStdString(control.Name()));
    auto made = std::make_unique<TControl::Native>();
    made->widget = widget;
    if (widget->parentWidget()->isVisible())
        widget->show();
    return made;
}

} // namespace

TControl::TControl(TForm &form, std::string name)
    : form_(form)
    , name_(std::move(name))
{
    form_.adopt(this);
}

TControl::~TControl()
{
    form_.release(this);
    if (native_)
        delete native_->widget.data();
}

void TControl::attach(std::unique_ptr<Native> native)
{
    native_ = std::move(native);
}

void *TControl::NativeHandle() const
{
    return native_->widget.data();
}

TRect TControl::Bounds() const
{
    const QRect place = native_->widget->geometry();
    return {place.x(), place.y(), place.width(), place.height()};
}

void TControl::SetBounds(TRect place)
{
    native_->widget->setGeometry(qtRect(place));
}

bool TControl::Enabled() const
{
    return native_->widget->isEnabled();
}

void TControl::SetEnabled(bool enabled)
{
    native_->widget->setEnabled(enabled);
}

void TControl::SetFocus()
{
    native_->widget->setFocus();
}

bool TControl::Focused() const
{
    return native_->widget->hasFocus();
}

void TControl::SetFont(TFontSpec font)
{
    native_->widget->setFont(WindowFont(font));
}

void TControl::SetColours(TColor text, std::optional<TColor> background)
{
    text_ = text;
    background_ = background;
    QWidget *widget = native_->widget;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QtColour(text));
    palette.setColor(QPalette::ButtonText, QtColour(text));
    // The caption's colour is no colour for a check box's tick, which the style draws in the
    // text colour on the box's white.
    palette.setColor(QPalette::Text, QtColour(qobject_cast<QCheckBox *>(widget) ? clBlack : text));
    if (background) {
        palette.setColor(QPalette::Window, QtColour(*background));
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

void TControl::SetHint(const std::string &hint)
{
    hint_ = hint;
    native_->widget->setToolTip(DisplayPath(hint));
}

TLabel::TLabel(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font,
               bool autoSize)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
    , autoSize_(autoSize)
    , place_(place)
{
    auto *label = new QLabel(DisplayPath(caption_), WindowOf(form));
    attach(nativeOf(*this, label));
    SetFont(font);
    if (autoSize_) {
        label->move(place.left, place.top);
        fitCaption(label, label->text(), place.width);
        label->adjustSize();
    } else {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(qtRect(place));
    }
}

void TLabel::SetCaption(const std::string &caption)
{
    caption_ = caption;
    auto *label = static_cast<QLabel *>(WidgetOf(*this));
    label->setText(DisplayPath(caption));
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

TEdit::TEdit(TForm &form, std::string name, TRect place)
    : TControl(form, std::move(name))
{
    auto *edit = new QLineEdit(WindowOf(form));
    attach(nativeOf(*this, edit));
    SetFont({11, false});
    SetColours(clBlack);
    edit->setGeometry(qtRect(place));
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

TButton::TButton(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
{
    auto *button = new QPushButton(DisplayPath(caption_), WindowOf(form));
    attach(nativeOf(*this, button));
    SetFont(font);
    button->setGeometry(qtRect(place));
    fitCaption(button, button->text(), place.width - 8);
    button->setAutoDefault(true); // Enter presses the button that has the focus
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (Alive(*this))
            Click();
    });
}

TCheckBox::TCheckBox(TForm &form, std::string name, std::string caption, TRect place,
                     TFontSpec font)
    : TControl(form, std::move(name))
    , caption_(std::move(caption))
{
    auto *box = new QCheckBox(DisplayPath(caption_), WindowOf(form));
    attach(nativeOf(*this, box));
    if (!caption_.empty()) {
        SetFont(font);
        // The indicator and its spacing take about 24 pixels of the room.
        fitCaption(box, box->text(), place.width - 24);
    }
    box->setGeometry(qtRect(place));
    QObject::connect(box, &QCheckBox::toggled, box, [this] {
        if (Alive(*this) && OnChange)
            OnChange();
    });
    QObject::connect(box, &QCheckBox::clicked, box, [this] {
        if (Alive(*this) && OnClick)
            OnClick();
    });
}

bool TCheckBox::Checked() const
{
    return static_cast<QCheckBox *>(WidgetOf(*this))->isChecked();
}

void TCheckBox::SetChecked(bool checked)
{
    static_cast<QCheckBox *>(WidgetOf(*this))->setChecked(checked);
}
