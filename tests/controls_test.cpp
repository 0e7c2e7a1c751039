// The control layer through its own classes alone, as the forms use it: what every backend
// must do alike.

#include "controls/controls.h"
#include "controls/tcolorbox.h"
#include "controls/tform.h"
#include "controls/topendialog.h"
#include "controls/tupdown.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh main form, on which the controls are made with new.
class Controls : public ::testing::Test
{
protected:
    TForm form{TForm::Kind::Main};
};

/// Whether text is whole UTF-8 sequences and 0xFF bytes (which no sequence holds).
bool KeepsCharactersWhole(const std::string &text)
{
    // Steps by the length each lead byte announces: 0xE2 means 3, so two bytes of the form
    // 10xxxxxx must follow. A character cut in two shows as a sequence running past the end or as
    // a wrong byte within it.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Must come before length is used, as 0xFF would otherwise claim three more bytes.
        if (lead == 0xFF) { // a byte that is no UTF-8: taken whole
            ++at;
            continue;
        }
        if (at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

} // namespace

TEST_F(Controls, AnUpDownStepsWithinItsBoundsAndReportsOnlyMoves)
{
    // The last three numbers are the lower bound, the upper bound and the position, so 7 is
    // brought in to 3.
    auto *spin = new TUpDown(form, "UpDown", {0, 0, 16, 24}, 1, 3, 7);
    EXPECT_EQ(spin->Position(), 3) << "a position outside the bounds is brought in";
    int clicks = 0;
    spin->OnClick = [&] { ++clicks; };
    // Already at the upper bound, so there is no move and no click.
    spin->ClickUp();
    EXPECT_EQ(clicks, 0);
    // The three presses go to 2, to 1 and nowhere, which makes two clicks.
    spin->ClickDown();
    spin->ClickDown();
    spin->ClickDown();
    EXPECT_EQ(spin->Position(), 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, TheWheelStepsAnUpDownANotchAStepAndEachStepIsAClick)
{
    auto *spin = new TUpDown(form, "UpDown", {0, 0, 16, 24}, 1, 128, 10);
    std::vector<int> clicked;
    spin->OnClick = [&] { clicked.push_back(spin->Position()); };
    // One notch is 120, so this makes two steps, and the handler sees the position after each.
    EXPECT_TRUE(spin->Wheeled(2 * 120));
    EXPECT_EQ(clicked, (std::vector<int>{11, 12}));
    spin->Wheeled(60); // half a notch waits for the other half
    EXPECT_EQ(spin->Position(), 12);
    spin->Wheeled(60);
    EXPECT_EQ(spin->Position(), 13);
    spin->Wheeled(90);
    // Had the 90 been kept, 90 - 120 = -30 would be less than a notch and the position would stay
    // at 13.
    spin->Wheeled(-120); // the other way: what was left of a notch is dropped
    EXPECT_EQ(spin->Position(), 12);
    clicked.clear();
    // From 12 only eleven of the twenty steps move before the bound 1 is reached.
    spin->Wheeled(-20 * 120);
    EXPECT_EQ(spin->Position(), 1);
    EXPECT_EQ(clicked.size(), 11u) << "steps that move nothing are no clicks";

    // A label takes the wheel only with a handler, as the window gives its numbers.
    auto *label = new TLabel(form, "Label1", "86", {0, 30, 20, 16}, {13, true});
    EXPECT_FALSE(label->Wheeled(120));
    // The handler is given whole notches, not the raw wheel distance: -120 arrives as -1.
    label->OnWheel = [spin](int notches) { spin->StepBy(notches); };
    // True because a handler took the wheel, although the up-down is at its lower bound and stays
    // there.
    EXPECT_TRUE(label->Wheeled(-120));
    EXPECT_EQ(spin->Position(), 1);
    EXPECT_TRUE(label->Wheeled(3 * 120));
    EXPECT_EQ(spin->Position(), 4);

    // An arrow held down: a step a repeat, more once held a second.
    EXPECT_EQ(TUpDown::HeldSteps(0), 1);
    EXPECT_EQ(TUpDown::HeldSteps(999), 1);
    EXPECT_GT(TUpDown::HeldSteps(1000), 1);
    // The larger step does not keep growing: after a minute it is the same as after one second.
    EXPECT_EQ(TUpDown::HeldSteps(60000), TUpDown::HeldSteps(1000));
}

TEST_F(Controls, AColourBoxOffersEveryColourAndReportsTheUsersPicks)
{
    const auto entries = ColourEntries();
    // Sixteen colours, then four with clSkyBlue as the second (index 17), then thirty that end
    // with clMenuBar.
    ASSERT_EQ(entries.size(), 16u + 4 + 30);
    EXPECT_EQ(entries[0].colour, clBlack);
    EXPECT_EQ(entries[0].name, "clBlack");
    EXPECT_EQ(entries[17].name, "clSkyBlue");
    EXPECT_EQ(entries[17].colour, clSkyBlue);
    EXPECT_EQ(entries.back().name, "clMenuBar");

    auto *box = new TColorBox(form, "ColorBox", {0, 0, 145, 22}, clRed);
    EXPECT_EQ(box->Selected(), clRed);
    EXPECT_EQ(entries[static_cast<std::size_t>(box->SelectedIndex())].colour, clRed);
    int changes = 0;
    box->OnChange = [&] { ++changes; };
    EXPECT_TRUE(box->SetSelected(clBtnFace));
    EXPECT_EQ(box->Selected(), clBtnFace) << "a system colour stays a reference";
    EXPECT_EQ(changes, 0) << "the program's choice is no pick";
    // The result tells whether the colour is on offer, not whether the selection moved, so the
    // repeated pick is true as well.
    EXPECT_TRUE(box->Pick(clLime));
    EXPECT_TRUE(box->Pick(clLime));
    EXPECT_EQ(changes, 1) << "only a pick that moves the selection";
    // A colour that is not in the list is refused to the user and the program alike.
    EXPECT_FALSE(box->Pick(RGB(1, 2, 3)));
    EXPECT_FALSE(box->SetSelected(RGB(1, 2, 3)));
    // Both indexes lie just outside the list, one on each side; they leave the selection alone and
    // report nothing.
    box->UserSelected(-1);
    box->UserSelected(static_cast<int>(entries.size()));
    EXPECT_EQ(box->Selected(), clLime);
    box->UserSelected(0);
    EXPECT_EQ(box->Selected(), clBlack);
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, ACheckBoxTellsAClickFromAChangeByTheProgram)
{
    auto *box = new TCheckBox(form, "CheckBox", "Tick", {0, 0, 100, 20}, {11, true});
    std::vector<std::string> events;
    box->OnClick = [&] { events.push_back(box->Checked() ? "click on" : "click off"); };
    box->OnChange = [&] { events.push_back(box->Checked() ? "change on" : "change off"); };
    // The box turns first, then reports the change and then the click, so both handlers see the
    // new state.
    box->Click();
    box->SetChecked(true); // no change
    // A change by the program reaches OnChange but not OnClick.
    box->SetChecked(false);
    EXPECT_EQ(events, (std::vector<std::string>{"change on", "click on", "change off"}));

    auto *button = new TButton(form, "Button", "Go", {0, 30, 60, 20}, {11, true});
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    button->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->Caption(), "Go");
}

TEST_F(Controls, AFittedCaptionKeepsItsStartAndEndAndWholeCharacters)
{
    auto *label = new TLabel(form, "Status", "", {0, 0, 200, 30}, {11, true}, false);
    // A caption that fits is shown whole and leaves the hint empty; the hint holds the full text
    // only when the caption is shortened.
    label->SetFittedCaption("Saved /tmp/pic.dat");
    EXPECT_EQ(label->Caption(), "Saved /tmp/pic.dat");
    EXPECT_EQ(label->Hint(), "");

    // Far too long for two lines, of characters of one to four bytes and a byte that is no
    // UTF-8.
    std::string text = "Start ";
    // Each round adds 1 + 2 + 3 + 4 + 1 + 1 = 12 bytes, 720 in all, so a cut made by bytes could
    // easily fall inside a character.
    for (int i = 0; i < 60; ++i)
        text += "a\xc3\xa9\xe2\x80\xa6\xf0\x9f\x8e\xa8\xff ";
    text += "the end";
    label->SetFittedCaption(text);
    const std::string shown = label->Caption();
    EXPECT_EQ(label->Hint(), text);
    ASSERT_NE(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_LT(shown.size(), text.size());
    EXPECT_TRUE(shown.starts_with("Start a"));
    EXPECT_TRUE(shown.ends_with(" the end"));
    EXPECT_TRUE(KeepsCharactersWhole(shown)) << shown;

    // The hint of the long text must not outlast it.
    label->SetFittedCaption("short again");
    EXPECT_EQ(label->Caption(), "short again");
    EXPECT_EQ(label->Hint(), "");
}

TEST_F(Controls, AnEditGivesBackTheBytesItWasGiven)
{
    auto *edit = new TEdit(form, "Edit", {0, 0, 300, 21});
    // The bytes 0xFF and 0xFE occur in no UTF-8 text, but a file path may hold them, so the edit
    // must not replace them.
    for (const std::string text : {"/art/pic.SCR", "/art/caf\xc3\xa9.SCR", "/art/a\xff\xfe.SCR"}) {
        edit->SetText(text);
        EXPECT_EQ(edit->Text(), text);
    }
}

TEST_F(Controls, AFormFindsItsControlsByNameAndDeletesThem)
{
    auto *first = new TLabel(form, "First", "1", {0, 0, 10, 10}, {11, false});
    auto *second = new TButton(form, "Second", "2", {20, 0, 10, 10}, {11, false});
    EXPECT_EQ(form.FindControl("First"), first);
    EXPECT_EQ(form.FindControl("Second"), second);
    EXPECT_EQ(form.FindControl("Third"), nullptr);
    EXPECT_EQ(&second->Form(), &form);
    // Deleting a control also takes it off the form's list, which would otherwise keep a dangling
    // pointer.
    delete first;
    ASSERT_EQ(form.Controls().size(), 1u);
    EXPECT_EQ(form.Controls()[0], second);

    form.SetCaption("Title");
    EXPECT_EQ(form.Caption(), "Title");
    form.SetClientSize(300, 200);
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);
}

TEST_F(Controls, ADropReachesAHandlerThatReplacesItself)
{
    EXPECT_FALSE(form.TakesDrops());
    form.Dropped("/art/lost.SCR", 1, 2); // no handler: nothing happens
    std::vector<std::string> got;
    // The handler's own state (the captured text) must outlive its replacement.
    form.SetDropHandler([&, tag = std::string("first handler, long enough to be on the heap")](
                            const std::string &path, int x, int y) {
        // Replaces the handler while it is running, and tag is still read on the next line.
        form.SetDropHandler({});
        got.push_back(tag + ": " + path + " at " + std::to_string(x) + "," + std::to_string(y));
    });
    EXPECT_TRUE(form.TakesDrops());
    form.Dropped("/art/pic.SCR", 5, 6);
    // The first drop removed the handler, so this one adds nothing to got.
    form.Dropped("/art/again.SCR", 7, 8);
    EXPECT_FALSE(form.TakesDrops());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "first handler, long enough to be on the heap: /art/pic.SCR at 5,6"}));
}

TEST(OpenDialogHook, AnswersEveryExecuteWhileSet)
{
    TForm owner(TForm::Kind::Main);
    int asked = 0;
    // The hook answers in place of the dialog: it sets FileName, and what it returns is the result
    // of Execute.
    const TOpenDialog::Hook before = TOpenDialog::SetHook([&](TOpenDialog &dialog) {
        ++asked;
        dialog.FileName = "/art/" + dialog.InitialDir;
        return true;
    });
    TOpenDialog open;
    open.InitialDir = "pic.SCR";
    EXPECT_TRUE(open.Execute(owner));
    EXPECT_EQ(open.FileName, "/art/pic.SCR");
    EXPECT_EQ(asked, 1);
    // The hook applies to every dialog and refers to the local asked, so it must not stay set
    // after the test.
    TOpenDialog::SetHook(before);
}
