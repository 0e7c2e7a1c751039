#pragma once

#include "core/colour.h"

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
class TControl
{
public:
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;
    virtual ~TControl();

    const std::string &Name() const { return name_; }
    TForm &Form() const { return form_; }

    TRect Bounds() const;
    void SetBounds(TRect place);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;
    void SetFont(TFontSpec font);
    /// The text colour, and the control's own background where it has one (else the form's
    /// shows through).
    void SetColours(TColor text, std::optional<TColor> background = {});
    TColor TextColour() const { return text_; }
    std::optional<TColor> Background() const { return background_; }
    /// A text shown while the pointer rests on the control; empty for none.
    void SetHint(const std::string &hint);
    const std::string &Hint() const { return hint_; }

    /// The backend's object: a QWidget * under Qt, an HWND under Win32. For the backend and
    /// for tests that drive the native control.
    void *NativeHandle() const;

    /// The backend's state of the control.
    struct Native;
    Native &native() const { return *native_; }

protected:
    /// Makes the native control through the backend (each subclass's constructor does).
    TControl(TForm &form, std::string name);
    void attach(std::unique_ptr<Native> native);

private:
    TForm &form_;
    std::string name_;
    TColor text_ = clWindowText;
    std::optional<TColor> background_;
    std::string hint_;
    std::unique_ptr<Native> native_;
};
