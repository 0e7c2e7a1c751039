#pragma once

#include "controls/control.h"

#include <functional>
#include <string>

// The plain controls of the forms: captions, edit fields, push buttons and check boxes.

/// A label or static text. With AutoSize (the default) it takes the size of its caption at the
/// top left of its place; a caption wider than the place is drawn narrower (the font's
/// stretch) so that it fits. Without, it keeps its place and wraps its words.
class TLabel : public TControl
{
public:
    TLabel(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font,
           bool autoSize = true);

    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    /// Writes a number as the caption.
    void SetNumber(int number) { SetCaption(std::to_string(number)); }
    /// For a label of fixed size: the caption, and where it needs more lines than the label
    /// has, with its middle taken out for an ellipsis so that its start and end stay readable;
    /// the whole text is then the hint. Caption() is what is shown.
    void SetFittedCaption(const std::string &text);
    /// Whether the caption can be selected and copied with the mouse.
    void SetSelectable(bool selectable);

    bool AutoSize() const { return autoSize_; }
    /// How wide the caption may be drawn before it is drawn narrower: the place's width for
    /// a label that sizes itself, none (0) for one that wraps.
    int CaptionRoom() const;

private:
    /// The backend's part: makes the native label with the caption at its place, sized and
    /// narrowed as above; shows the caption.
    void create();
    void showCaption();
    /// Shows shown as the caption (the backend); whether it fits the label's place.
    bool fits(const std::string &shown);

    std::string caption_;
    bool autoSize_;
};

/// A one-line edit field: black text on white, 11 pixels high, regular. Drops go to the form.
class TEdit : public TControl
{
public:
    TEdit(TForm &form, std::string name, TRect place);

    std::string Text() const;
    void SetText(const std::string &text);

    /// Enter was pressed in the field.
    std::function<void()> OnReturn;

private:
    void create();
};

/// A push button, its caption bold. Enter presses the button that has the focus.
class TButton : public TControl
{
public:
    TButton(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font);

    const std::string &Caption() const { return caption_; }
    /// Shows another caption, drawn narrower where it is wider than its room.
    void SetCaption(const std::string &caption);
    /// What a click does, also for a click by the program.
    void Click();
    /// How wide the caption may be drawn before it is drawn narrower: the place within the
    /// button's frame.
    int CaptionRoom() const;

    std::function<void()> OnClick;

private:
    void create();
    void showCaption();

    std::string caption_;
};

/// A check box with a caption (which may be empty) in the text colour; the tick stays black
/// on the box's white.
class TCheckBox : public TControl
{
public:
    TCheckBox(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font);

    const std::string &Caption() const { return caption_; }
    bool Checked() const { return checked_; }
    /// Sets the state as the program; OnChange follows, OnClick does not.
    void SetChecked(bool checked);
    /// What a click of the user does: the state turns, OnChange and OnClick follow.
    void Click();
    /// How wide the caption may be drawn before it is drawn narrower: the place beside the
    /// box; none (0) without a caption.
    int CaptionRoom() const;

    /// The user clicked the box (after its state turned).
    std::function<void()> OnClick;
    /// The state changed, by the user or the program.
    std::function<void()> OnChange;

    /// The backend's report that the user clicked the box, which shows checked now.
    void UserClicked(bool checked);

private:
    void create();
    void showChecked();

    std::string caption_;
    bool checked_ = false;
};
