#pragma once

#include "platform/canvas.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

/// Outlines shown over an image's picture on the screen, never drawn into the picture: each
/// rectangle in picture pixels, outlined along its border pixels in one colour.
struct ImageMarks
{
    QColor colour;
    std::vector<QRect> cells;
};

/// An image control. Its picture is made, white and of the control's size at that moment,
/// by the first use of Canvas(). It is shown pixel for pixel, or with Stretch scaled to the
/// control's size, never smoothed.
class TImage : public QWidget
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    TCanvas &Canvas();

    bool Stretch = false;

    /// The picture as Qt shows it (a copy), or a null image before the first use of Canvas().
    QImage Picture() const;

    /// Sets the outlines of one layer (replacing what it held); layers are drawn in the order
    /// of their numbers. Empty cells clear the layer.
    void SetMarks(int layer, ImageMarks marks);
    /// The outlines of a layer; none when it was never set.
    const ImageMarks &Marks(int layer) const;

signals:
    /// The pointer moved over the control; x and y are relative to its top-left corner.
    void MouseMove(int x, int y);
    /// The pointer left the control.
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::unique_ptr<TCanvas> picture_;
    std::map<int, ImageMarks> marks_;
    QImage shown_; // the picture with its outlines, pixel for pixel
};

/// The picture of a canvas as a Qt image that shares its pixels.
QImage CanvasImage(const TCanvas &canvas);
