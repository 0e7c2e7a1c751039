/*
 * Keeps a picture in a canvas created on demand and paints it with layers of outlines on top.
 * Callers draw through Canvas() and set outlines through SetMarks, which schedules a repaint.
 * paintEvent then either scales the picture and draws the outlines with the painter, or composes
 * both in shown_ and draws that once. The canvas itself is never changed by painting.
 */
#include "platform/widgets/timage.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// The image borrows the canvas's pixels, so the canvas must outlive it; use copy() to keep the
// picture longer. Lines are taken as tightly packed, four bytes a pixel.
QImage CanvasImage(const TCanvas &canvas)
{
    return QImage(reinterpret_cast<const uchar *>(canvas.Bits()), canvas.Width(), canvas.Height(),
                  canvas.Width() * 4, QImage::Format_RGB32);
}

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held.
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
        // Clearing a layer that was not there needs no repaint. Erasing empty layers also lets
        // paintEvent take an empty marks_ to mean no outlines.
        if (marks_.erase(layer) == 0)
            return;
    } else {
        marks_[layer] = std::move(marks);
    }
    update();
}

const ImageMarks &TImage::Marks(int layer) const
{
    // Static, because the method returns a reference that must outlive the call.
    static const ImageMarks none;
    const auto found = marks_.find(layer);
    return found == marks_.end() ? none : found->second;
}

namespace {

/// Outlines cell on a picture of width x height pixels, stride pixels a line: its border
/// pixels, clipped to the picture.
void outline(QRgb *pixels, int width, int height, int stride, const QRect &cell, QRgb colour)
{
    const QRect clipped = cell & QRect(0, 0, width, height);
    if (clipped.isEmpty())
        return;
    const auto at = [&](int x, int y) { return pixels + std::ptrdiff_t(y) * stride + x; };
    // An edge is drawn only where clipping left it in place. A cell at x = -2, 5 wide, is clipped
    // to x = 0 to 2: its left edge is skipped, its right edge drawn at 2.
    if (cell.top() == clipped.top())
        std::fill(at(clipped.left(), clipped.top()), at(clipped.right() + 1, clipped.top()),
                  colour);
    if (cell.bottom() == clipped.bottom() && clipped.height() > 1) {
        std::fill(at(clipped.left(), clipped.bottom()), at(clipped.right() + 1, clipped.bottom()),
                  colour);
    }
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        if (cell.left() == clipped.left())
            *at(clipped.left(), y) = colour;
        if (cell.right() == clipped.right())
            *at(clipped.right(), y) = colour;
    }
}

} // namespace

void TImage::paintEvent(QPaintEvent *)
{
    if (!picture_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage image = CanvasImage(*picture_);
    if (Stretch) {
        painter.drawImage(rect(), image);
        // A picture pixel covers scaleX x scaleY pixels of the control.
        const int scaleX = image.width() > 0 ? width() / image.width() : 1;
        const int scaleY = image.height() > 0 ? height() / image.height() : 1;
        painter.setBrush(Qt::NoBrush);
        for (const auto &[layer, marks] : marks_) {
            painter.setPen(QPen(marks.colour, 1));
            for (const QRect &cell : marks.cells) {
                // The pen adds a pixel to each dimension, hence the - 1: at scale 2, a cell at x =
                // 3, 8 wide, covers pixels 6 to 21.
                painter.drawRect(cell.x() * scaleX, cell.y() * scaleY, cell.width() * scaleX - 1,
                                 cell.height() * scaleY - 1);
            }
        }
        return;
    }
    if (marks_.empty())
        return painter.drawImage(0, 0, image);
    // Pixel for pixel, the outlines go into a copy of the picture, which is drawn at once:
    // many outlines cost little more than none.
    if (shown_.size() != image.size())
        shown_ = QImage(image.size(), QImage::Format_RGB32);
    auto *pixels = reinterpret_cast<QRgb *>(shown_.bits());
    const int stride = static_cast<int>(shown_.bytesPerLine() / 4);
    // Copying the whole picture each time also wipes the outlines of the previous paint.
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        std::copy(line, line + image.width(), pixels + std::ptrdiff_t(y) * stride);
    }
    for (const auto &[layer, marks] : marks_) {
        const QRgb colour = marks.colour.rgb();
        for (const QRect &cell : marks.cells)
            outline(pixels, image.width(), image.height(), stride, cell, colour);
    }
    painter.drawImage(0, 0, shown_);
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
