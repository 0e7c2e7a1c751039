#pragma once

#include "controls/control.h"
#include "graphics/canvas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/// Outlines shown over an image's picture on the screen, never drawn into the picture: each
/// rectangle in picture pixels, outlined along its border pixels in one colour.
struct ImageMarks
{
    TColor colour = clBlack;
    std::vector<TRect> cells;
};

/// The pixels that an image shows: its picture with the outlines, 0xFFRRGGBB words, width
/// of them per line.
struct ShownPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    /// The colour of a pixel as a plain colour value; -1 outside.
    TColor Pixel(int x, int y) const;
};

/// Scales a picture of width x height pixels (0xFFRRGGBB words, width of them per line) to
/// toWidth x toHeight by the nearest pixel, never smoothed: the pixel at (x, y) of to takes
/// the colour of the pixel at (x * width / toWidth, y * height / toHeight) of from. At a whole
/// multiple each pixel becomes a block of its colour, exactly.
void ScaleNearest(const std::uint32_t *from, int width, int height, std::uint32_t *to, int toWidth,
                  int toHeight);

/// An image control. Its picture is made, white and of the control's size at that moment, by
/// the first use of Canvas(). It is shown pixel for pixel, or with Stretch scaled to the
/// control's size, never smoothed. After drawing on the canvas, Invalidate shows it.
class TImage : public TControl
{
public:
    TImage(TForm &form, std::string name, TRect place);
    ~TImage() override;

    TCanvas &Canvas();
    bool Stretch = false;

    /// Shows the canvas as it is now.
    void Invalidate();
    /// The picture with its outlines as shown; empty before the first use of Canvas().
    const ShownPicture &Shown() const { return shown_; }

    /// Sets the outlines of one layer (replacing what it held); layers are drawn in the order
    /// of their numbers. Empty cells clear the layer.
    void SetMarks(int layer, ImageMarks marks);
    /// The outlines of a layer; none when it was never set.
    const ImageMarks &Marks(int layer) const;

    /// The pointer moved over the control; x and y are relative to its top-left corner.
    std::function<void(int x, int y)> OnMouseMove;
    /// The pointer left the control.
    std::function<void()> OnMouseLeave;
    /// A right click, or a left click with Ctrl held, at x and y (as OnMouseMove).
    std::function<void(int x, int y)> OnRightClick;
    /// The pointer moved to x and y while the button of a right click (or a Ctrl+click) on the
    /// image is held: a right drag from the point of OnRightClick. It may be outside the image.
    std::function<void(int x, int y)> OnRightDrag;

    /// The backend's reports of the pointer: moved to (x, y) of the image, a right click or a
    /// Ctrl+click, and the button of that click let go (or its drag taken away by the system).
    void PointerMoved(int x, int y);
    void RightPressed(int x, int y);
    void RightReleased();
    /// Whether the button of a right click on the image is held.
    bool RightHeld() const { return rightHeld_; }

private:
    void create();
    void resized() override;
    void compose();
    void repaint();

    std::unique_ptr<TCanvas> picture_;
    std::map<int, ImageMarks> marks_;
    ShownPicture shown_;
    bool rightHeld_ = false;
};
