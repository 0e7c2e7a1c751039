#pragma once

#include "graphics/colour.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The project's own control layer: the forms of the window are written once against these
// classes, and a backend makes them real (Qt Widgets on Linux, the Win32 API on Windows). A
// backend holds no logic of the forms: it creates native controls, paints pictures, runs
// dialogs and the message loop and reports events through the On... members.
//
// Texts are UTF-8. A path's bytes need not be: bytes that are no valid UTF-8 show as
// replacement characters and come back as the same bytes wherever a control gives text back
// (an edit field, an open dialog, a drop).

class TForm;

/// A point in pixels, or a size.
struct TPoint
{
    int x = 0;
    int y = 0;

    friend bool operator==(const TPoint &, const TPoint &) = default;
};

/// A rectangle in pixels of a form's client area.
struct TRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool Contains(int x, int y) const
    {
        return x >= left && y >= top && x < left + width && y < top + height;
    }
    friend bool operator==(const TRect &, const TRect &) = default;
};

/// The window font ("MS Sans Serif" where the system has it, else a plain sans-serif face) at
/// a height in pixels.
struct TFontSpec
{
    int pixelHeight = 13;
    bool bold = false;
};

/// What every control has: a name (the design's, such as "BitBtn3"), a place on its form, a
/// font, colours and whether it takes input. Controls are made with new and their form as
/// form; the form deletes them with itself (a control deleted earlier leaves its form).
///
/// The control keeps its state here; each setter keeps the value and has the backend show
/// it (a private member that each backend defines), so that a backend holds nothing but what
/// touches a native control. Places and font heights are in pixels of a screen of 96 dots an
/// inch: a backend on a denser screen scales them where it hands them to the system.
class TControl
{
public:
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;
    virtual ~TControl();

    const std::string &Name() const { return name_; }
    TForm &Form() const { return form_; }

    /// The place the form gave the control.
    const TRect &Place() const { return place_; }
    /// Where the control stands now: its place, or for a label that sizes itself to its
    /// caption, the caption's size at the place's top left.
    TRect Bounds() const;
    void SetBounds(TRect place);
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;
    /// The control's own font; none: the form's.
    const std::optional<TFontSpec> &Font() const { return font_; }
    void SetFont(TFontSpec font);
    /// The text colour, and the control's own background where it has one (else the form's
    /// shows through).
    void SetColours(TColor text, std::optional<TColor> background = {});
    /// The text colour: the control's own, or where it was given none, the form's.
    TColor TextColour() const;
    bool OwnColours() const { return text_.has_value(); }
    std::optional<TColor> Background() const { return background_; }
    /// A text shown while the pointer rests on the control; empty for none.
    void SetHint(const std::string &hint);
    const std::string &Hint() const { return hint_; }

    /// The mouse wheel turned over the control, in whole notches (positive: away from the
    /// user). Without a handler the wheel is the system's.
    std::function<void(int notches)> OnWheel;
    /// The backend's report of the wheel turned by delta over the control, in the systems'
    /// eighths of a degree (120 a notch): whole notches reach OnWheel, and what is left of one
    /// is kept for the next turn in the same direction. Whether the control took it.
    bool Wheeled(int delta);

    /// The backend's object: a QWidget * under Qt, an HWND under Win32. For the backend and
    /// for tests that drive the native control.
    void *NativeHandle() const;

    /// The backend's state of the control.
    struct Native;
    Native &native() const { return *native_; }

protected:
    /// Joins form; the subclass's constructor then makes the native control (through the
    /// backend) from the state it was given.
    TControl(TForm &form, std::string name, TRect place, std::optional<TFontSpec> font = {});

    /// The backend's part: shows each setter's value on the native control.
    void showBounds();
    void showFont();
    void showColours();
    void showHint();

private:
    /// Takes the native control down with the control (the backend).
    struct NativeDeleter
    {
        void operator()(Native *native) const;
    };
    /// The backend's state of a control without a native control yet.
    static Native *newNative();
    /// After the place changed: a control that shows something at its size shows it anew.
    virtual void resized() {}

    TForm &form_;
    std::string name_;
    TRect place_;
    std::optional<TFontSpec> font_;
    std::optional<TColor> text_;
    std::optional<TColor> background_;
    std::string hint_;
    int wheelLeft_ = 0; // a part of a notch turned
    std::unique_ptr<Native, NativeDeleter> native_;
};
