#pragma once

#include "platform/canvas.h"

#include <QWidget>
#include <memory>

/// An image control. Its picture is made, white and of the control's size at that moment,
/// by the first use of Canvas(). It is shown pixel for pixel, or with Stretch scaled to the
/// control's size, never smoothed.
class TImage : public QWidget
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    TCanvas &Canvas();
    bool HasPicture() const { return picture_ != nullptr; }

    bool Stretch = false;

    /// The picture as Qt shows it (a copy), or a null image before the first use of Canvas().
    QImage Picture() const;

signals:
    /// The pointer moved over the control; x and y are relative to its top-left corner.
    void MouseMove(int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<TCanvas> picture_;
};

/// The picture of a canvas as a Qt image that shares its pixels.
QImage CanvasImage(const TCanvas &canvas);
