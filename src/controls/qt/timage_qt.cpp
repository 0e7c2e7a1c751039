/*
 * Shows a TImage in a Qt widget and passes the pointer's events back to it. Painting is pulled:
 * repaint only asks for it, and paintEvent fetches the shown picture when Qt gets there. The
 * pointer handlers test Alive before they call the image.
 */
#include "controls/qt/qt_backend.h"
#include "controls/timage.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

/// Paints the image's shown picture at its top left, and reports the pointer.
class ImageWidget : public QWidget
{
public:
    ImageWidget(QWidget *parent, TImage &image)
        : QWidget(parent)
        , image_(image)
    {
        // Without tracking, Qt reports moves only while a button is down.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ShownPicture &shown = image_.Shown();
        if (shown.Empty())
            return;
        QPainter painter(this);
        // The QImage wraps the picture's pixels without copying them, so they must stay in place
        // until the drawing is done. A row takes 4 bytes a pixel: 400 for a width of 100.
        painter.drawImage(0, 0,
                          QImage(reinterpret_cast<const uchar *>(shown.pixels.data()), shown.width,
                                 shown.height, shown.width * 4, QImage::Format_RGB32));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // While a button pressed on the widget is held, the moves come here from anywhere.
        const QPoint at = event->position().toPoint();
        if (Alive(image_))
            image_.PointerMoved(at.x(), at.y());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const bool right =
            event->button() == Qt::RightButton ||
            (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0);
        const QPoint at = event->position().toPoint();
        // A press that is not taken goes to QWidget, which ignores it and so lets the parent have
        // it.
        if (right && Alive(image_) && image_.OnRightClick)
            image_.RightPressed(at.x(), at.y());
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // buttons() holds those still down, so with two pressed only the second release reports. A
        // plain left click ends in RightReleased too.
        if (event->buttons() == Qt::NoButton && Alive(image_))
            image_.RightReleased();
        QWidget::mouseReleaseEvent(event);
    }
    void leaveEvent(QEvent *) override
    {
        if (Alive(image_) && image_.OnMouseLeave)
            image_.OnMouseLeave();
    }

private:
    TImage &image_;
};

} // namespace

void TImage::create()
{
    Attach(*this, new ImageWidget(WindowOf(Form()), *this));
}

void TImage::repaint()
{
    // Qt merges several updates into one later paint.
    WidgetOf(*this)->update();
}
