// What every control has, on Qt Widgets: its widget's place, font, colours and hint.

#include "controls/qt/qt_backend.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWheelEvent>

namespace {

/// Passes the wheel turned over a control's widget, or over a child of it that leaves the
/// wheel to its parent, to the control.
class WheelFilter : public QObject
{
public:
    WheelFilter(TControl &control, QWidget *widget)
        : QObject(widget)
        , control_(control)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !Alive(control_))
            return false;
        return control_.Wheeled(static_cast<QWheelEvent *>(event)->angleDelta().y());
    }

private:
    TControl &control_;
};

} // namespace

void Attach(TControl &control, QWidget *widget)
{
    new WheelFilter(control, widget);
    widget->setObjectName(QString::fromStdString(control.Name()));
    control.native().widget = widget;
    widget->setGeometry(QtRect(control.Place()));
    if (widget->parentWidget()->isVisible())
        widget->show();
}

TControl::Native *TControl::newNative()
{
    return new Native;
}

void TControl::NativeDeleter::operator()(Native *native) const
{
    delete native->widget.data();
    delete native;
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

void TControl::showBounds()
{
    native_->widget->setGeometry(QtRect(place_));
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

void TControl::showFont()
{
    if (font_)
        native_->widget->setFont(WindowFont(*font_));
}

void TControl::showColours()
{
    QWidget *widget = native_->widget;
    const TColor text = TextColour();
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QtColour(text));
    palette.setColor(QPalette::ButtonText, QtColour(text));
    // The caption's colour is no colour for a check box's tick, which the style draws in the
    // text colour on the box's white.
    palette.setColor(QPalette::Text, QtColour(qobject_cast<QCheckBox *>(widget) ? clBlack : text));
    if (background_) {
        // An edit field draws its own background in the base colour, and a disabled one in
        // the style's; other widgets are filled.
        if (qobject_cast<QLineEdit *>(widget) != nullptr) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::Base, QtColour(*background_));
        } else {
            palette.setColor(QPalette::Window, QtColour(*background_));
            widget->setAutoFillBackground(true);
        }
    }
    widget->setPalette(palette);
}

void TControl::showHint()
{
    native_->widget->setToolTip(DisplayPath(hint_));
}
