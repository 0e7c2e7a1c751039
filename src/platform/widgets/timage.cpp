#include "platform/widgets/timage.h"

#include <QMouseEvent>
#include <QPainter>

QImage CanvasImage(const TCanvas &canvas)
{
    return QImage(reinterpret_cast<const uchar *>(canvas.Bits()), canvas.Width(), canvas.Height(),
                  canvas.Width() * 4, QImage::Format_RGB32);
}

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TCanvas &TImage::Canvas()
{
    if (!picture_)
        picture_ = std::make_unique<TCanvas>(width(), height());
    return *picture_;
}

QImage TImage::Picture() const
{
    return picture_ ? CanvasImage(*picture_).copy() : QImage();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (!picture_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage image = CanvasImage(*picture_);
    if (Stretch)
        painter.drawImage(rect(), image);
    else
        painter.drawImage(0, 0, image);
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    emit MouseMove(at.x(), at.y());
}
