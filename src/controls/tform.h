#pragma once

#include "controls/control.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The keys that a form can take as shortcuts, wherever its focus is.
enum class TShortcut { CtrlO, CtrlS, CtrlQ, CtrlK, F5, Escape };

/// A top-level window: the main window of the program, or a dialog over its owner. It owns
/// its controls (made with new and it as their form; deleted with it, the last made first)
/// and is of a fixed client size. As a control does, it keeps its state itself and has the
/// backend show it; sizes and places are in pixels of a 96-dpi screen, as the controls'.
class TForm
{
public:
    enum class Kind { Main, Dialog };

    explicit TForm(Kind kind, TForm *owner = nullptr);
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;
    virtual ~TForm();

    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    /// The size of the client area; the user cannot change it.
    void SetClientSize(int width, int height);
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    /// Where the window stands on the screen (its frame's top left).
    void SetPosition(int left, int top);
    /// The part of the screen that windows may take (without task bars), and the whole screen.
    TRect WorkArea() const;
    TRect ScreenArea() const;

    /// The font of the controls that have none of their own.
    void SetFont(TFontSpec font);
    const TFontSpec &Font() const { return font_; }
    /// The colour of the client area and of texts on it; the focus ring in focusRing.
    void SetColours(TColor text, TColor background, std::optional<TColor> focusRing = {});
    TColor TextColour() const { return text_; }
    TColor Background() const { return background_; }
    /// The colour of the keyboard focus ring; none: the system's.
    std::optional<TColor> FocusRing() const { return focusRing_; }

    /// Shows the window and returns.
    void Show();
    /// Shows the window over its owner, which takes no input meanwhile, until it is closed.
    void ShowModal();
    /// Closes the window: a dialog ends its ShowModal; the main window ends the program's loop.
    void Close();
    bool Showing() const;

    /// The order in which Tab visits the controls; the others take no focus by Tab.
    void SetTabOrder(std::span<TControl *const> order);
    void AddShortcut(TShortcut keys, std::function<void()> action);
    /// A local file dropped on the window at (x, y) of the client area. Without a handler
    /// the window takes no drops.
    using DropHandler = std::function<void(const std::string &path, int x, int y)>;
    void SetDropHandler(DropHandler handler);
    bool TakesDrops() const { return static_cast<bool>(drop_); }
    /// The backend's report of a file dropped at (x, y): the handler, if any, is called (from
    /// a copy, as it may replace itself).
    void Dropped(const std::string &path, int x, int y);

    /// Its controls in the order they were made.
    std::span<TControl *const> Controls() const { return controls_; }
    /// The control of that name; null when it has none.
    TControl *FindControl(std::string_view name) const;

    /// The backend's window: a QWidget * under Qt, an HWND under Win32.
    void *NativeHandle() const;

    struct Native;
    Native &native() const { return *native_; }

private:
    friend class TControl;
    /// A control that is made or deleted joins or leaves its form (TControl does this).
    void adopt(TControl *control);
    void release(TControl *control);
    /// Deletes the controls, the last made first; the backend's destructor calls it before
    /// it takes the window down.
    void deleteControls();
    /// The backend's part: shows each setter's value on the window.
    void showCaption();
    void showClientSize();
    void showFont();
    void showColours();
    void showDrops();

    std::vector<TControl *> controls_;
    Kind kind_;
    std::string caption_;
    int width_ = 0;
    int height_ = 0;
    TFontSpec font_;
    TColor text_ = clWindowText;
    TColor background_ = clBtnFace;
    std::optional<TColor> focusRing_;
    DropHandler drop_;
    std::unique_ptr<Native> native_;
};
