#include "controls/controls.h"

#include "platform/utf8.h"

#include <cstddef>
#include <vector>

void TLabel::SetFittedCaption(const std::string &text)
{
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
        at += length > 0 ? length : 1;
    }
    const std::size_t count = starts.size();
    const auto startOf = [&](std::size_t character) {
        return character < count ? starts[character] : text.size();
    };
    // The fewest characters taken from the middle.
    const auto without = [&](std::size_t removed) {
        const std::size_t head = (count - removed + 1) / 2;
        const std::size_t tail = count - removed - head;
        return text.substr(0, startOf(head)) + "\u2026" + text.substr(startOf(count - tail));
    };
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
    fits(caption_);
    SetHint(text);
}

void TButton::Click()
{
    if (OnClick)
        OnClick();
}

void TCheckBox::Click()
{
    SetChecked(!Checked());
    if (OnClick)
        OnClick();
}
