/*
 * Holds the logic of labels, edit fields, buttons and check boxes that does not touch a native
 * control. Constructors store the caption before they call create, which makes the native control
 * from that state; setters store first and show afterwards, so handlers read the new value.
 */
#include "controls/controls.h"

#include "platform/utf8.h"

#include <cstddef>
#include <vector>

TLabel::TLabel(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font,
               bool autoSize)
    : TControl(form, std::move(name), place, font)
    , caption_(std::move(caption))
    , autoSize_(autoSize)
{
    create();
}

void TLabel::SetCaption(const std::string &caption)
{
    caption_ = caption;
    showCaption();
}

int TLabel::CaptionRoom() const
{
    return autoSize_ ? Place().width : 0;
}

void TLabel::SetFittedCaption(const std::string &text)
{
    // Drops the hint of an earlier text that had to be shortened.
    SetHint({});
    if (fits(text)) {
        caption_ = text;
        return;
    }
    // The text in characters: a valid UTF-8 sequence, or a byte that is none, is taken whole.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const std::size_t length = Utf8SequenceLength(text, at);
        // Moves on by at least one byte, so the loop also ends on malformed text.
        at += length > 0 ? length : 1;
    }
    const std::size_t count = starts.size();
    const auto startOf = [&](std::size_t character) {
        return character < count ? starts[character] : text.size();
    };
    // The fewest characters taken from the middle.
    const auto without = [&](std::size_t removed) {
        // The head gets the odd character: 10 characters with 3 removed leave 4 before the
        // ellipsis and 3 after it.
        const std::size_t head = (count - removed + 1) / 2;
        const std::size_t tail = count - removed - head;
        return text.substr(0, startOf(head)) + "\u2026" + text.substr(startOf(count - tail));
    };
    // Bisection, which relies on a shorter text fitting wherever a longer one does. Removing none
    // has already failed, so it starts at 1; removing all is the fallback and is taken untested.
    std::size_t low = 1;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(without(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    caption_ = without(low);
    // The last length tried may not be the chosen one, so fits runs once more with the final
    // caption.
    fits(caption_);
    SetHint(text);
}

TEdit::TEdit(TForm &form, std::string name, TRect place)
    : TControl(form, std::move(name), place, TFontSpec{11, false})
{
    create();
    // After create, since SetColours shows the colours on the native control at once.
    SetColours(clBlack, clWhite);
}

TButton::TButton(TForm &form, std::string name, std::string caption, TRect place, TFontSpec font)
    : TControl(form, std::move(name), place, font)
    , caption_(std::move(caption))
{
    create();
}

void TButton::SetCaption(const std::string &caption)
{
    caption_ = caption;
    showCaption();
}

int TButton::CaptionRoom() const
{
    // Within the button's frame: 4 pixels a side.
    return Place().width - 8;
}

void TButton::Click()
{
    if (OnClick)
        OnClick();
}

TCheckBox::TCheckBox(TForm &form, std::string name, std::string caption, TRect place,
                     TFontSpec font)
    : TControl(form, std::move(name), place, font)
    , caption_(std::move(caption))
{
    create();
}

int TCheckBox::CaptionRoom() const
{
    // The box and its spacing take about 24 pixels of the place.
    return caption_.empty() ? 0 : Place().width - 24;
}

void TCheckBox::SetChecked(bool checked)
{
    // Without a change there is no OnChange, which also keeps a handler that sets the same value
    // again from calling itself without end.
    if (checked == checked_)
        return;
    checked_ = checked;
    showChecked();
    if (OnChange)
        OnChange();
}

void TCheckBox::Click()
{
    SetChecked(!checked_);
    if (OnClick)
        OnClick();
}

// Takes over the state that the native box reports, so unlike SetChecked it does not call
// showChecked. OnChange needs a real change and comes before OnClick, which follows every click.
void TCheckBox::UserClicked(bool checked)
{
    if (checked != checked_) {
        checked_ = checked;
        if (OnChange)
            OnChange();
    }
    if (OnClick)
        OnClick();
}
