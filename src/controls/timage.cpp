/*
 * Keeps a drawable picture, lays marked rectangles over a copy of it and holds the result as the
 * pixels to show. Drawing goes into the canvas; compose() copies or scales that canvas into shown_
 * and outlines the marks there, and repaint() follows. Drawing on the canvas alone leaves shown_
 * as it was until Invalidate() runs, while SetMarks and the resize of a stretched picture call it
 * themselves. Pointer reports pass on to the callbacks, with rightHeld_ linking a press to the
 * drags after it.
 */
#include "controls/timage.h"

#include <algorithm>

TColor ShownPicture::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    const std::uint32_t argb =
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
    // The masks drop the alpha byte: 0xFF102030 gives red 0x10, green 0x20 and blue 0x30.
    return RGB(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF);
}

void ScaleNearest(const std::uint32_t *from, int width, int height, std::uint32_t *to, int toWidth,
                  int toHeight)
{
    for (int y = 0; y < toHeight; ++y) {
        // The division rounds down, so 2 lines scaled to 5 are read as 0, 0, 0, 1, 1, and the last
        // line read stays below height.
        const std::uint32_t *line =
            from + static_cast<std::ptrdiff_t>(y * height / toHeight) * width;
        for (int x = 0; x < toWidth; ++x)
            *to++ = line[x * width / toWidth];
    }
}

TImage::TImage(TForm &form, std::string name, TRect place)
    : TControl(form, std::move(name), place)
{
    create();
}

TImage::~TImage() = default;

void TImage::resized()
{
    // A stretched picture is shown at the new size.
    if (Stretch && picture_)
        Invalidate();
}

TCanvas &TImage::Canvas()
{
    // The canvas keeps the size it is made with, also after a later resize. Invalidate comes after
    // picture_ is set, as compose() leaves shown_ empty without one.
    if (!picture_) {
        const TRect place = Place();
        picture_ = std::make_unique<TCanvas>(place.width, place.height);
        Invalidate();
    }
    return *picture_;
}

void TImage::Invalidate()
{
    compose();
    repaint();
}

void TImage::PointerMoved(int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(x, y);
    if (rightHeld_ && OnRightDrag)
        OnRightDrag(x, y);
}

void TImage::RightPressed(int x, int y)
{
    // Set before the callback, so that RightHeld() is already true inside OnRightClick.
    rightHeld_ = true;
    if (OnRightClick)
        OnRightClick(x, y);
}

void TImage::RightReleased()
{
    rightHeld_ = false;
}

void TImage::SetMarks(int layer, ImageMarks marks)
{
    if (marks.cells.empty()) {
        // Clearing a layer that held nothing changes no pixel, so nothing is composed again.
        if (marks_.erase(layer) == 0)
            return;
    } else {
        marks_[layer] = std::move(marks);
    }
    Invalidate();
}

const ImageMarks &TImage::Marks(int layer) const
{
    // Gives the returned reference something lasting to refer to when the layer has no marks.
    static const ImageMarks none;
    const auto found = marks_.find(layer);
    return found == marks_.end() ? none : found->second;
}

namespace {

/// Outlines cell on picture: its border pixels, clipped to the picture.
void outline(ShownPicture &picture, const TRect &cell, std::uint32_t argb)
{
    const int left = std::max(cell.left, 0);
    const int top = std::max(cell.top, 0);
    const int right = std::min(cell.left + cell.width, picture.width) - 1; // inclusive
    const int bottom = std::min(cell.top + cell.height, picture.height) - 1;
    if (left > right || top > bottom)
        return;
    const auto at = [&](int x, int y) {
        return picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width + x;
    };
    // A side is drawn only where the cell's own border lies inside the picture: a cell cut off by
    // the picture's edge gets no line along that edge.
    if (cell.top == top)
        std::fill(at(left, top), at(right + 1, top), argb);
    if (cell.top + cell.height - 1 == bottom && bottom > top)
        std::fill(at(left, bottom), at(right + 1, bottom), argb);
    for (int y = top; y <= bottom; ++y) {
        if (cell.left == left)
            *at(left, y) = argb;
        if (cell.left + cell.width - 1 == right)
            *at(right, y) = argb;
    }
}

} // namespace

void TImage::compose()
{
    if (!picture_) {
        shown_ = {};
        return;
    }
    const int width = picture_->Width();
    const int height = picture_->Height();
    const std::uint32_t *bits = picture_->Bits();
    // Stretched, the picture fills the control, each of its pixels a block of the same
    // colour; a picture pixel covers scaleX x scaleY pixels where the sizes are multiples.
    int scaleX = 1;
    int scaleY = 1;
    if (Stretch && width > 0 && height > 0) {
        const TRect place = Place();
        shown_.width = place.width;
        shown_.height = place.height;
        // A picture 64 wide in a place 256 wide gives 4, so a cell at 8, 8 wide, is outlined from
        // 32 to 63. The minimum of 1 keeps cells from shrinking to nothing when the place is
        // smaller than the picture.
        scaleX = std::max(1, place.width / width);
        scaleY = std::max(1, place.height / height);
    } else {
        shown_.width = width;
        shown_.height = height;
    }
    shown_.pixels.resize(static_cast<std::size_t>(shown_.width) *
                         static_cast<std::size_t>(shown_.height));
    if (shown_.width == width && shown_.height == height)
        std::copy(bits, bits + shown_.pixels.size(), shown_.pixels.begin());
    else
        ScaleNearest(bits, width, height, shown_.pixels.data(), shown_.width, shown_.height);
    // The map runs in ascending order of layer, so a higher number covers a lower one where their
    // outlines meet.
    for (const auto &[layer, marks] : marks_) {
        const std::uint32_t argb = TCanvas::Argb(marks.colour);
        for (const TRect &cell : marks.cells) {
            outline(
                shown_,
                {cell.left * scaleX, cell.top * scaleY, cell.width * scaleX, cell.height * scaleY},
                argb);
        }
    }
}
