// A form as a top-level window of a fixed client size: its background, font, tab order,
// shortcuts (an accelerator table), drops and the modal loop of a dialog. Its window
// procedure passes the notifications of its controls to them.

#include "controls/tform.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <shellapi.h>

namespace Win32Controls {

namespace {

// A shortcut's command id is this plus its index in shortcuts: the third has 0x7F02. Child ids
// count up from 100, well below.
constexpr WORD FirstShortcutId = 0x7F00;

// Both the creation of the window and showClientSize take the style from here; if they differed,
// the computed frame would not match the real one. Without WS_THICKFRAME the user cannot resize
// the window.
DWORD formStyle(bool main)
{
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (main ? WS_MINIMIZEBOX : 0);
}

// Lets the dialog keys (Tab and the arrows) move among the form's children.
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// The returned brush paints the background behind the child's text. It still belongs to the form
// or the control, so it must outlive the painting.
LRESULT colourStatic(TForm::Native &form, HDC dc, HWND child)
{
    TControl::Native *control = ControlOf(child);
    SetBkMode(dc, TRANSPARENT);
    if (control == nullptr)
        return reinterpret_cast<LRESULT>(form.background);
    SetTextColor(dc, ColourRef(control->control->TextColour()));
    // Background() is dereferenced on the strength of the brush: a control may hold a brush only
    // while it has a background colour.
    if (control->brush != nullptr) {
        SetBkColor(dc, ColourRef(*control->control->Background()));
        return reinterpret_cast<LRESULT>(control->brush);
    }
    return reinterpret_cast<LRESULT>(form.background);
}

// Passes on the first file of a drop only, with the point turned from client pixels into the
// layout's pixels.
void dropped(TForm::Native &form, HDROP drop)
{
    POINT point{};
    DragQueryPoint(drop, &point);
    const TPoint at{Unscaled(form, point.x), Unscaled(form, point.y)};
    std::wstring path;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        // The length comes without the terminating null, so a path of 10 characters needs a buffer
        // of 11; the second call returns 10, which cuts the null off again.
        path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    }
    // The path has been copied out by now, so the drop's memory is freed before the handler runs.
    DragFinish(drop);
    if (!path.empty())
        form.form->Dropped(Utf8Of(path), at.x, at.y);
}

/// The window on a monitor of another dpi: its font and every control laid out again at the
/// new scale, and the window in the place that Windows suggests.
void rescale(TForm::Native &form, int dpi, const RECT &suggested)
{
    // Must come first: LayOut reads the dpi from the form for places and fonts. A control at 100
    // goes to 150 when the dpi turns from 96 to 144.
    form.dpi = dpi;
    HFONT old = form.font;
    form.font = MakeFont(form.form->Font(), dpi);
    for (TControl *control : form.form->Controls())
        LayOut(*control);
    // Until LayOut has reached them, the controls without a font of their own still draw with the
    // old one, so it goes only after the loop.
    DeleteObject(old);
    // The suggested rectangle is already in pixels of the screen and is not scaled.
    SetWindowPos(form.hwnd, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(form.hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

} // namespace

LRESULT CALLBACK FormProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TForm::Native *form = FormOf(hwnd);
    // Messages sent while the window is being created come before MarkForm, and those of its
    // destruction after UnmarkForm; both get the default handling.
    if (form == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, form->background);
        // Non-zero tells the system that the background is already erased.
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return colourStatic(*form, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLOREDIT: {
        TControl::Native *control = ControlOf(reinterpret_cast<HWND>(lParam));
        // An edit field without its own background keeps the system's colours.
        if (control == nullptr || control->brush == nullptr)
            break;
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColourRef(control->control->TextColour()));
        SetBkColor(dc, ColourRef(*control->control->Background()));
        return reinterpret_cast<LRESULT>(control->brush);
    }
    case WM_COMMAND: {
        // A command from an accelerator has no window in lParam and a 1 in the high word; a
        // control's notification carries its window.
        if (lParam == 0 && HIWORD(wParam) == 1) {
            // An id below FirstShortcutId makes a negative difference, which turns into a huge
            // index and fails the range check.
            const std::size_t index = LOWORD(wParam) - FirstShortcutId;
            if (index < form->shortcuts.size()) {
                // The action may change the shortcuts: it runs from a copy.
                const std::function<void()> action = form->shortcuts[index].second;
                if (action)
                    action();
            }
            return 0;
        }
        // Escape, as IsDialogMessage passes it on.
        if (lParam == 0 && wParam == IDCANCEL) {
            // On a form that is no dialog, Escape is swallowed without effect.
            if (form->dialog)
                form->form->Close();
            return 0;
        }
        TControl::Native *control = ControlOf(reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control->command) {
            control->command(HIWORD(wParam));
            return 0;
        }
        break;
    }
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        TControl::Native *control = ControlOf(header->hwndFrom);
        // The control's result is the answer to the message, as some notifications are decided by
        // it.
        if (control != nullptr && control->notify)
            return control->notify(header);
        break;
    }
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        TControl::Native *control = ControlOf(item->hwndItem);
        if (control != nullptr && control->draw) {
            control->draw(*item);
            return TRUE;
        }
        break;
    }
    case WM_DROPFILES:
        dropped(*form, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DPICHANGED:
        rescale(*form, HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    // The default handling would destroy the window. Close only hides it, so the form can be shown
    // again.
    case WM_CLOSE:
        form->form->Close();
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to the control that had it, else to the first of the tab order.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // On deactivation the focus is still where it was; only a child of this form is
            // remembered.
            HWND focus = GetFocus();
            form->lastFocus = focus != nullptr && IsChild(hwnd, focus) ? focus : nullptr;
        } else if (HIWORD(wParam) == 0) {
            HWND focus = form->lastFocus;
            // The remembered control may have been destroyed or disabled in the meantime.
            if (focus == nullptr || !IsWindow(focus) || !IsWindowEnabled(focus))
                focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
            ::SetFocus(focus != nullptr ? focus : hwnd);
        }
        // The default handling would put the focus on the form itself and undo the choice above.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {

/// The wheel goes to the control under the pointer that takes it, wherever the focus is: a
/// label or a spin button takes no focus, and a focused list would take the wheel itself.
bool wheeled(const MSG &message)
{
    // The coordinates are signed: on a monitor left of the primary one, 0xFFF6 means -10, not
    // 65526.
    POINT at{static_cast<short>(LOWORD(message.lParam)),
             static_cast<short>(HIWORD(message.lParam))};
    HWND under = WindowFromPoint(at);
    HWND top = under != nullptr ? GetAncestor(under, GA_ROOT) : nullptr;
    // A form disabled by a modal dialog leaves its controls' values alone.
    if (FormOf(top) == nullptr || !IsWindowEnabled(top))
        return false;
    // A label lets the pointer through to its form: its child at the point, by place.
    ScreenToClient(top, &at);
    // Gives the form itself where no child lies at the point, and null outside its client area;
    // neither counts as a control.
    HWND child = ChildWindowFromPointEx(top, at, CWP_SKIPINVISIBLE);
    TControl::Native *control = child != top ? ControlOf(child) : nullptr;
    return control != nullptr && control->control->Wheeled(GET_WHEEL_DELTA_WPARAM(message.wParam));
}

} // namespace

// The order decides who gets a key: the form's shortcuts first, then the focused control's Enter
// handler, then the dialog keys. A form's Escape shortcut thus wins over the closing of a dialog.
bool PreTranslate(MSG &message)
{
    if (message.message == WM_MOUSEWHEEL)
        return wheeled(message);
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST)
        return false;
    // Keys are addressed to the focused child, while the mark and the accelerators belong to its
    // top-level window.
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    TForm::Native *form = FormOf(top);
    if (form == nullptr)
        return false;
    if (form->accelerators != nullptr && TranslateAcceleratorW(top, form->accelerators, &message))
        return true;
    // An enter handler that returns false leaves the key to IsDialogMessageW.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        TControl::Native *control = ControlOf(GetFocus());
        if (control != nullptr && control->enter && control->enter())
            return true;
    }
    // Handles Tab and turns Escape into the IDCANCEL command that FormProcedure answers.
    return IsDialogMessageW(top, &message) != FALSE;
}

// The condition is tested only between messages, so whatever makes it true should happen in the
// handling of one or be followed by one.
bool RunMessagesUntil(const std::function<bool()> &done)
{
    while (!done()) {
        MSG message{};
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageW has taken WM_QUIT off the queue; posted again, it also ends the loop
            // around this one, as when the program quits inside a dialog.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // A result of -1 is an error: the loop ends as on quit, but nothing is posted.
        if (got < 0)
            return false;
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace Win32Controls

using namespace Win32Controls;

// The mark comes off first, so that the messages of the destruction no longer reach a form that is
// going away. The GDI objects follow once the window that used them is gone.
TForm::Native::~Native()
{
    if (hwnd != nullptr) {
        UnmarkForm(hwnd);
        DestroyWindow(hwnd);
    }
    if (accelerators != nullptr)
        DestroyAcceleratorTable(accelerators);
    if (font != nullptr)
        DeleteObject(font);
    if (background != nullptr)
        DeleteObject(background);
}

TForm::TForm(Kind kind, TForm *owner)
    : kind_(kind)
    , native_(std::make_unique<Native>())
{
    Start();
    native_->form = this;
    native_->dialog = kind == Kind::Dialog;
    native_->owner = owner != nullptr ? owner->native().hwnd : nullptr;
    native_->background = CreateSolidBrush(ColourRef(background_));
    // The size of 200 by 100 holds until showClientSize sets the real one.
    native_->hwnd =
        CreateWindowExW(FormExStyle, FormClass, L"", formStyle(kind == Kind::Main), CW_USEDEFAULT,
                        CW_USEDEFAULT, 200, 100, native_->owner, nullptr, Instance(), nullptr);
    // The dpi is that of the monitor the window landed on, so it is known only after creation, and
    // the font can be made only after that.
    native_->dpi = DpiOf(native_->hwnd);
    native_->font = MakeFont(font_, native_->dpi);
    // From here on FormProcedure finds the form; background and font are in place before the first
    // message needs them.
    MarkForm(*native_);
}

TForm::~TForm()
{
    // Runs before native_ is destroyed, while the form's window still exists: destroying that
    // window would take the child windows with it.
    deleteControls();
}

void TForm::showCaption()
{
    SetWindowTextW(native_->hwnd, WideOf(caption_).c_str());
}

void TForm::showClientSize()
{
    // A client area of 400 x 300 is 600 x 450 pixels at 144 dpi; the frame is added to that for
    // the same dpi.
    const SIZE frame = FrameSize(Scaled(*native_, width_), Scaled(*native_, height_),
                                 formStyle(kind_ == Kind::Main), FormExStyle, native_->dpi);
    SetWindowPos(native_->hwnd, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetPosition(int left, int top)
{
    // The position is that of the window's outer corner, frame included, unlike the size in
    // showClientSize.
    SetWindowPos(native_->hwnd, nullptr, Scaled(*native_, left), Scaled(*native_, top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

MONITORINFO monitorOf(HWND hwnd)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set beforehand.
    info.cbSize = sizeof info;
    // The nearest monitor is taken when the window lies off every screen.
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

/// A rectangle of the screen in the layout's pixels.
TRect rectOf(const TForm::Native &form, const RECT &rect)
{
    // Uses the form's dpi for the origin too, as SetPosition does: at 144 dpi a left edge of 1920
    // becomes 1280, which SetPosition turns back into 1920.
    return {Unscaled(form, rect.left), Unscaled(form, rect.top),
            Unscaled(form, rect.right - rect.left), Unscaled(form, rect.bottom - rect.top)};
}

} // namespace

TRect TForm::WorkArea() const
{
    // Leaves out the task bar, which ScreenArea includes.
    return rectOf(*native_, monitorOf(native_->hwnd).rcWork);
}

TRect TForm::ScreenArea() const
{
    return rectOf(*native_, monitorOf(native_->hwnd).rcMonitor);
}

void TForm::showFont()
{
    HFONT old = native_->font;
    native_->font = MakeFont(font_, native_->dpi);
    // The controls without a font of their own take the form's.
    for (TControl *control : controls_) {
        if (!control->Font())
            SendMessageW(control->native().hwnd, WM_SETFONT,
                         reinterpret_cast<WPARAM>(native_->font), TRUE);
    }
    // The old font may go only now that the controls which drew with it have been given the new
    // one.
    DeleteObject(old);
}

void TForm::showColours()
{
    DeleteObject(native_->background);
    native_->background = CreateSolidBrush(ColourRef(background_));
    // Erasing makes the form fill itself with the new brush, and the children are redrawn too,
    // because labels get their background from it through WM_CTLCOLORSTATIC.
    RedrawWindow(native_->hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TForm::Show()
{
    // A form closed earlier still has this set, and ShowModal's loop would end at once.
    native_->closed = false;
    ShowWindow(native_->hwnd, SW_SHOW);
    UpdateWindow(native_->hwnd);
}

// Blocks until Close sets closed or the program quits, handling messages meanwhile. The owner is
// disabled for that time, which makes the dialog modal.
void TForm::ShowModal()
{
    ModalScope modal;
    HWND owner = native_->owner;
    // Close looks at this to decide whether to enable the owner, so it is set before any message
    // is handled.
    native_->modalRunning = true;
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    Show();
    SetForegroundWindow(native_->hwnd);
    RunMessagesUntil([this] { return native_->closed; });
    // Close has already done this and the hiding on the usual way out; on WM_QUIT the loop ends
    // without Close.
    if (owner != nullptr)
        EnableWindow(owner, TRUE);
    ShowWindow(native_->hwnd, SW_HIDE);
    if (owner != nullptr)
        SetActiveWindow(owner);
    native_->modalRunning = false;
}

void TForm::Close()
{
    // The loop in ShowModal sees this once the message being handled returns.
    native_->closed = true;
    // The owner takes input again before the dialog goes, so that it becomes the active window.
    if (native_->modalRunning && native_->owner != nullptr)
        EnableWindow(native_->owner, TRUE);
    ShowWindow(native_->hwnd, SW_HIDE);
    // Ends the message loop only; the window stays until the form is destroyed.
    if (kind_ == Kind::Main)
        PostQuitMessage(0);
}

bool TForm::Showing() const
{
    // A minimised form counts as showing, since it stays visible to the system.
    return IsWindowVisible(native_->hwnd) != FALSE;
}

void TForm::SetTabOrder(std::span<TControl *const> order)
{
    for (HWND child = GetWindow(native_->hwnd, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Cleared on every child first, so that Tab skips those the order leaves out.
        SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) & ~WS_TABSTOP);
    }
    // Tab visits the children in their Z order: the first of the order goes on top.
    HWND previous = HWND_TOP;
    for (TControl *control : order) {
        HWND hwnd = control->native().hwnd;
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_TABSTOP);
        // Each window goes right below the one before: for A, B, C, A goes to the top, B under A
        // and C under B.
        SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
    }
}

// An accelerator table cannot be extended in place, so each call builds it anew from all
// shortcuts. The ids follow the positions in the list, which is how WM_COMMAND finds the action.
void TForm::AddShortcut(TShortcut keys, std::function<void()> action)
{
    native_->shortcuts.emplace_back(keys, std::move(action));
    std::vector<ACCEL> table;
    for (std::size_t i = 0; i < native_->shortcuts.size(); ++i) {
        const WORD id = static_cast<WORD>(FirstShortcutId + i);
        switch (native_->shortcuts[i].first) {
        case TShortcut::CtrlO:
            // With FVIRTKEY the letter is a virtual key code, which is the capital letter whatever
            // the state of Shift or Caps Lock.
            table.push_back({FVIRTKEY | FCONTROL, 'O', id});
            break;
        case TShortcut::CtrlS:
            table.push_back({FVIRTKEY | FCONTROL, 'S', id});
            break;
        case TShortcut::CtrlQ:
            table.push_back({FVIRTKEY | FCONTROL, 'Q', id});
            break;
        case TShortcut::CtrlK:
            table.push_back({FVIRTKEY | FCONTROL, 'K', id});
            break;
        case TShortcut::F5:
            table.push_back({FVIRTKEY, VK_F5, id});
            break;
        case TShortcut::Escape:
            table.push_back({FVIRTKEY, VK_ESCAPE, id});
            break;
        }
    }
    if (native_->accelerators != nullptr)
        DestroyAcceleratorTable(native_->accelerators);
    native_->accelerators = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void TForm::showDrops()
{
    // While this is off, the system sends the form no WM_DROPFILES.
    DragAcceptFiles(native_->hwnd, TakesDrops() ? TRUE : FALSE);
}

void *TForm::NativeHandle() const
{
    // The window still belongs to the form, whose Native destroys it; the handle is good only as
    // long as the form lives.
    return native_->hwnd;
}
