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
    /// The place the form gave; a label that sizes itself to its caption stands at its top left.
    TRect place;
    TFontSpec fontSpec;
    /// The font as made from fontSpec; a label narrower than its caption draws with narrowed.
    HFONT font = nullptr;
    HFONT narrowed = nullptr;
    /// The control's own background, when it has one.
    HBRUSH brush = nullptr;
    /// Whether the control was given colours; else it has the form's text colour.
    bool ownColours = false;
    /// For a drop-down list: the height of the list, which its window reaches down over
    /// beneath its place.
    int listHeight = 0;
    /// For a label: it takes the size of its caption.
    bool autoSize = false;
    /// For an image: whether the pointer's leaving is being tracked.
    bool tracking = false;
    /// For an edit field: the bytes last set and the text they showed as, so that bytes that
    /// are no UTF-8 come back unchanged while the text is not edited.
    std::string setBytes;
    std::wstring setWide;

    /// WM_COMMAND notifications (BN_CLICKED, CBN_SELCHANGE, ...).
    std::function<void(WORD code)> command;
    /// WM_NOTIFY from the control; the result of the message.
    std::function<LRESULT(NMHDR *)> notify;
    /// Owner drawing.
    std::function<void(const DRAWITEMSTRUCT &)> draw;
    std::function<void(MEASUREITEMSTRUCT &)> measure;
    /// The key Enter while the control has the focus; true when it was taken.
    std::function<bool()> enter;
};

/// A form's window, its font and brush, tab order, shortcuts and drop handler.
struct TForm::Native
{
    Native() = default;
    Native(const Native &) = delete;
    Native &operator=(const Native &) = delete;
    ~Native();

    HWND hwnd = nullptr;
    TForm *form = nullptr;
    HWND owner = nullptr;
    TFontSpec fontSpec;
    HFONT font = nullptr;
    HBRUSH background = nullptr;
    TColor text = clWindowText;
    std::optional<TColor> focusRing;
    HWND tooltip = nullptr;
    /// The control that had the focus when the window was last deactivated.
    HWND lastFocus = nullptr;
    HACCEL accelerators = nullptr;
    std::vector<std::pair<TShortcut, std::function<void()>>> shortcuts;
    std::function<void(const std::string &, int, int)> drop;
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
/// A font of the window's face at a height in pixels; width 0 is the face's own.
HFONT MakeFont(const TFontSpec &spec, int width = 0);

/// The control or form whose window hwnd is; null for other windows.
TControl::Native *ControlOf(HWND hwnd);
TForm::Native *FormOf(HWND hwnd);

/// Makes a child window of form for control, with the control's place and font.
HWND MakeChild(TControl &control, const wchar_t *windowClass, DWORD style, DWORD exStyle,
               const std::wstring &text);
/// Makes a control's font from spec and gives it to its window.
void ApplyFont(TControl::Native &native, const TFontSpec &spec);
/// Gives the control a narrower font (kept in native.narrowed) when text is wider than room
/// in its own font; the size of text in the font it then has.
SIZE NarrowToFit(TControl::Native &native, const std::wstring &text, int room);
/// The size of text in font, on one line, or with its words wrapped at wrapWidth.
SIZE TextSize(HWND hwnd, HFONT font, const std::wstring &text, int wrapWidth = 0);
/// The colour that a control's text is drawn in.
COLORREF TextColourOf(const TControl::Native &native);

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
/// Enter, Tab); true when it was handled.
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
