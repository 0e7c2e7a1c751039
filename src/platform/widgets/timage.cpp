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

void TImage::SetMarks(int layer, ImageMarks marks)
{
    if (marks.cells.empty()) {
        if (marks_.erase(layer) == 0)
            return;
    } else {
        marks_[layer] = std::move(marks);
    }
    update();
}

const ImageMarks &TImage::Marks(int layer) const
{
    static const ImageMarks none;
    const auto found = marks_.find(layer);
    return found == marks_.end() ? none : found->second;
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
    if (marks_.empty())
        return;

    // A picture pixel covers scaleX x scaleY pixels of the control.
    const int scaleX = Stretch && image.width() > 0 ? width() / image.width() : 1;
    const int scaleY = Stretch && image.height() > 0 ? height() / image.height() : 1;
    painter.setBrush(Qt::NoBrush);
    for (const auto &[layer, marks] : marks_) {
        painter.setPen(QPen(marks.colour, 1));
        for (const QRect &cell : marks.cells) {
            painter.drawRect(cell.x() * scaleX, cell.y() * scaleY, cell.width() * scaleX - 1,
                             cell.height() * scaleY - 1);
        }
    }
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    emit MouseMove(at.x(), at.y());
}

void TImage::leaveEvent(QEvent *)
{
    emit MouseLeave();
}
