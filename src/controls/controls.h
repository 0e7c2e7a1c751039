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

private:
    /// Shows shown as the caption (the backend); whether it fits the label's place.
    bool fits(const std::string &shown);

    std::string caption_;
    bool autoSize_;
    TRect place_;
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
};

/// A push button, its caption bold. Enter presses the button that has the focus.
class TButton : public TControl
{
public:
    TButton(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font);

    const std::string &Caption() const { return caption_; }
    /// What a click does, also for a click by the program.
    void Click();

    std::function<void()> OnClick;

private:
    std::string caption_;
};

/// A check box with a caption (which may be empty) in the text colour; the tick stays black
/// on the box's white.
class TCheckBox : public TControl
{
public:
    TCheckBox(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font);

    const std::string &Caption() const { return caption_; }
    bool Checked() const;
    /// Sets the state as the program; OnChange follows, OnClick does not.
    void SetChecked(bool checked);
    /// What a click of the user does: the state turns, OnClick and OnChange follow.
    void Click();

    /// The user clicked the box (after its state turned).
    std::function<void()> OnClick;
    /// The state changed, by the user or the program.
    std::function<void()> OnChange;

private:
    std::string caption_;
};
