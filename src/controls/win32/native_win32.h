#pragma once

// What the Win32 files of the control layer share: the backend's state of a control and of a
// form, the window classes and the fonts, brushes and colours made from the layer's values.

#include "controls/control.h"
#include "controls/tform.h"

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

/// A control's native window and the GDI objects it owns. The form's window procedure passes
/// the notifications of the child to the handlers set here by the control's class.
struct TControl::Native
{
    Native() = default;
    Native(const Native &) = delete;
    Native &operator=(const Native &) = delete;
    ~Native();

    HWND hwnd = nullptr;
    TControl *control = nullptr;
    /// The control's own font as made; a caption narrower than its room draws with narrowed.
    HFONT font = nullptr;
    HFONT narrowed = nullptr;
    /// The control's own background, when it has one.
    HBRUSH brush = nullptr;
    /// For a drop-down list: the height of the list, which its window reaches down over
    /// beneath its place.
    int listHeight = 0;
    /// For an image: whether the pointer's leaving is being tracked.
    bool tracking = false;
    /// For an image: its shown picture scaled to the screen, kept between paints and made
    /// again once the picture or its size on the screen changes.
    std::vector<std::uint32_t> scaled;
    SIZE scaledSize{};
    bool scaledStale = true;
    /// For an edit field: the bytes last set and the text they showed as, so that bytes that
    /// are no UTF-8 come back unchanged while the text is not edited.
    std::string setBytes;
    std::wstring setWide;

    /// What follows from the control's place and font once they are set (a caption narrowed
    /// to its room, a label sized to its caption); set by the control's maker.
    std::function<void()> fit;
    /// WM_COMMAND notifications (BN_CLICKED, CBN_SELCHANGE, ...).
    std::function<void(WORD code)> command;
    /// WM_NOTIFY from the control; the result of the message.
    std::function<LRESULT(NMHDR *)> notify;
    /// Owner drawing.
    std::function<void(const DRAWITEMSTRUCT &)> draw;
    /// The key Enter while the control has the focus; true when it was taken.
    std::function<bool()> enter;
};

/// A form's window, its font and brush, tooltips, focus and shortcuts.
struct TForm::Native
{
    Native() = default;
    Native(const Native &) = delete;
    Native &operator=(const Native &) = delete;
    ~Native();

    HWND hwnd = nullptr;
    TForm *form = nullptr;
    HWND owner = nullptr;
    /// The dots per inch of the window's monitor: the layout's 96-dpi pixels are scaled by
    /// dpi / 96 where they go to the system, and the system's back where they come from it.
    int dpi = 96;
    HFONT font = nullptr;
    HBRUSH background = nullptr;
    HWND tooltip = nullptr;
    /// The control that had the focus when the window was last deactivated.
    HWND lastFocus = nullptr;
    HACCEL accelerators = nullptr;
    std::vector<std::pair<TShortcut, std::function<void()>>> shortcuts;
    int nextId = 100;
    /// A dialog closes on Escape.
    bool dialog = false;
    bool modalRunning = false;
    bool closed = false;
};

namespace Win32Controls {

/// The program's instance.
HINSTANCE Instance();
/// Registers the layer's window classes and starts the common controls (once).
void Start();
/// The class names of a form, an image and the hidden windows of the layer.
extern const wchar_t FormClass[];
extern const wchar_t ImageClass[];
extern const wchar_t HiddenClass[];

/// A colour as the system's COLORREF (system colours resolved now).
COLORREF ColourRef(TColor colour);
/// A font of the window's face at a height in 96-dpi pixels, made for dpi; width (in the
/// screen's pixels) 0 is the face's own.
HFONT MakeFont(const TFontSpec &spec, int dpi, int width = 0);

/// The dots per inch of the monitor that a window is on (Windows 10 1607 and later say it for
/// each window; before, the system's).
int DpiOf(HWND hwnd);
/// A length of the layout (in pixels of a 96-dpi screen) on the screen of the form, and a
/// length of that screen back in the layout's pixels.
inline int Scaled(const TForm::Native &form, int length)
{
    return MulDiv(length, form.dpi, 96);
}
inline int Unscaled(const TForm::Native &form, int length)
{
    return MulDiv(length, 96, form.dpi);
}
/// The size of a window's frame around a client area of width x height screen pixels.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi);

/// The control or form whose window hwnd is; null for other windows.
TControl::Native *ControlOf(HWND hwnd);
TForm::Native *FormOf(HWND hwnd);

/// Makes a child window of form for control, with the form's font; the control's maker sets
/// its handlers, then lays it out (LayOut).
HWND MakeChild(TControl &control, const wchar_t *windowClass, DWORD style, DWORD exStyle,
               const std::wstring &text);
/// Gives a control's window its place and its font (its own, made anew, or the form's), then
/// what follows from them (fit).
void LayOut(TControl &control);
/// Gives a control's window its place and what follows from it (fit); its fonts stay as made.
void PlaceWindow(TControl &control);
/// The font that a control's text is drawn in: narrowed, its own, or the form's.
HFONT FontOf(const TControl &control);
/// Gives the control a narrower font (kept in native.narrowed) when text is wider than room
/// (in 96-dpi pixels) in its own font; the size of text in the font it then has, in the
/// screen's pixels. No room: as wide as it takes.
SIZE NarrowToFit(TControl &control, const std::wstring &text, int room);
/// The size of text in font, on one line, or with its words wrapped at wrapWidth.
SIZE TextSize(HWND hwnd, HFONT font, const std::wstring &text, int wrapWidth = 0);

/// Marks a form's window as the layer's, and takes the mark off.
void MarkForm(TForm::Native &native);
void UnmarkForm(HWND hwnd);
/// Makes a hidden message-only window that passes its messages to handler (which must
/// outlive it); a handler that returns true has answered the message.
HWND MakeHiddenWindow(std::function<bool(UINT, WPARAM, LPARAM)> *handler);

/// The window procedures of the layer's classes.
LRESULT CALLBACK FormProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/// The text of a window.
std::wstring WindowText(HWND hwnd);

/// Takes the keys of the layer's forms out of a message before it is dispatched (shortcuts,
/// Enter, Tab), and the mouse wheel over a control that takes it; true when it was handled.
bool PreTranslate(MSG &message);
/// Runs messages until done() holds or WM_QUIT comes (which is posted again); false on quit.
bool RunMessagesUntil(const std::function<bool()> &done);

/// Counts the modal windows open (dialogs, message boxes, open dialogs).
struct ModalScope
{
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;
};
int ModalCount();

} // namespace Win32Controls
