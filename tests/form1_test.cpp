/*
 * Drives the converter's main form as a user would, through clicks, wheel turns, colour picks,
 * answered dialogs and dropped files, and checks what comes out. Results are read in three places:
 * the widgets, the global Store that a load fills, and the NAME.dat file that a conversion writes.
 * Tests that convert first write an export set to a temporary folder, load it through BitBtn1 or a
 * drop, and then click BitBtn3. Button5 picks the extra font, whose glyphs go into the last slots
 * of each charset. Messages to the user are collected in a list, so tests that expect several
 * clear it between steps.
 */
#include "app/tform1_layout.h"
#include "core/work_store.h"
#include "form_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

/// A set whose bands use 86, 87, 20 and 128 distinct glyphs.
ExportSet CountedSet()
{
    // Measured against the starting limit of 86, the counts are one equal, one just above, one
    // well below, and 128, the highest limit the spin button reaches.
    return PooledSet({86, 87, 20, 128});
}

// Gives each test its own form and folder, with short accessors by control name. A control can be
// reached in two ways: as the Qt widget on screen, or as the T-object the form keeps for it.
// ColorBox1, for instance, is read as a QComboBox for its text and as a TColorBox for its colour.
class Form1Test : public StoreTest
{
protected:
    // The order of these three members matters: the settings and the folder exist before the form
    // is built, and the form is destroyed before either of them goes.
    PrivateSettings settings;
    TempDir dir;
    TestForm1 form;

    // Returns the Qt side of a control. The default type suits tests that need no more than
    // QWidget, such as geometry, enabled state or child lookup.
    template<class Widget = QWidget>
    Widget *control(const char *name) const
    {
        return form.widget<Widget>(name);
    }
    QLabel *label(const char *name) const { return control<QLabel>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    TColorBox *colourBox(const char *name) const { return form.control<TColorBox>(name); }
    TUpDown *upDown(const char *name) const { return form.control<TUpDown>(name); }
    QImage picture(const char *image) const { return Picture(form.control<TImage>(image)); }

    // Loads a set through the button, as a user does. The answer has to be in place before the
    // click, because the dialog is asked for during it, and it goes out of scope as soon as the
    // load is done. The picked name may carry any of the set's extensions or none.
    void loadSet(const std::string &picked)
    {
        DialogAnswer answer(picked);
        button("BitBtn1")->click();
    }
};

} // namespace

TEST_F(Form1Test, StartsWithTheDesignedCaptionsAndNumbers)
{
    EXPECT_EQ(form.window()->windowTitle(), QStringLiteral("The Trelk Screen Converter"));
    EXPECT_EQ(form.window()->width(), 1019);
    // A lower bound, unlike the exact width: controls added to the design may sit below its 560
    // rows and make the window taller.
    EXPECT_GE(form.window()->height(), 560);
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("86"));
    EXPECT_EQ(label("Label6")->text(), QStringLiteral("10"));
    EXPECT_EQ(upDown("UpDown1")->Position(), 86);
    // The two numbers fit together: ten extra glyphs fill slots 86 to 95, so a picture font of 86
    // glyphs, slots 0 to 85, just fits in front of them.
    EXPECT_EQ(upDown("UpDown2")->Position(), 10);
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("Convert and Save in the right format"));
    EXPECT_EQ(
        label("LabeledEdit4Label")->text(),
        QStringLiteral("Load & Add Extra Font during the Conversion (Add the Constant chars to "
                       "FONTS #00-#03 for example: BOMS, LEDGES etc.)"));
    EXPECT_FALSE(control("LabeledEdit4")->isEnabled());
    EXPECT_EQ(colourBox("ColorBox1")->Selected(), clBlue);
    EXPECT_EQ(colourBox("ColorBox2")->Selected(), clBlack);
    EXPECT_EQ(colourBox("ColorBox3")->Selected(), clWhite);
    EXPECT_EQ(colourBox("ColorBox4")->Selected(), clRed);
    EXPECT_EQ(control<QComboBox>("ColorBox1")->currentText(), QStringLiteral("clBlue"));
    // The list holds 50 entries in three groups; the count is written as a sum so that a change in
    // one group is easy to trace.
    EXPECT_EQ(control<QComboBox>("ColorBox1")->count(), 16 + 4 + 30);
    EXPECT_EQ(ColourEntries().size(), 16u + 4 + 30);
    for (const char *count : {"StaticText6", "StaticText10", "StaticText11", "StaticText12"})
        EXPECT_EQ(label(count)->text(), QStringLiteral("0")) << count;
    EXPECT_FALSE(control<QCheckBox>("CheckBox2")->isChecked()) << "no fitting unless asked";
    EXPECT_EQ(picture("Image1").size(), QSize(256, 240));
    EXPECT_EQ(picture("Image1").pixel(0, 0), qRgb(255, 255, 255));
    // The colour boxes already show blue, black, white and red here, but their colours reach the
    // palette through a load or a pick, not at start.
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{})) << "the palette is black until a load";
}

TEST_F(Form1Test, EveryControlHasItsPlaceAndTheAdditionsKeepOutOfTheDesign)
{
    std::vector<std::pair<QString, QRect>> placed;
    for (const ControlPlace &place : Form1Layout()) {
        const auto *widget = control(place.name);
        EXPECT_EQ(widget->pos(), QPoint(place.left, place.top)) << place.name;
        placed.emplace_back(widget->objectName(), widget->geometry());
        const QRect geometry = widget->geometry();
        // The third and fourth values are width and height, not the right and bottom edges, so
        // both views of a control must agree on position and size.
        EXPECT_EQ(form.control(place.name)->Bounds(),
                  (TRect{geometry.x(), geometry.y(), geometry.width(), geometry.height()}))
            << place.name;
        // Designed controls must stay inside the original 1019 by 560 area, while added ones may
        // use the whole window, including rows below 560.
        const QRect room =
            IsDesigned(place.control) ? QRect(0, 0, 1019, 560) : form.window()->rect();
        EXPECT_TRUE(room.contains(widget->geometry())) << place.name;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            // A label may outgrow its planned width by two pixels at most; a longer text or a
            // wider font fails here.
            EXPECT_LE(label->width(), place.width + 2) << place.name;
        }
    }
    // Compares each pair once, by starting j after i. Rectangles that merely touch edge to edge do
    // not intersect, so neighbours may be flush.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                << placed[i].first.toStdString() << " overlaps " << placed[j].first.toStdString();
    // The form knows its controls in the order they were made, as the layout lists them.
    ASSERT_EQ(form.Controls().size(), Form1Layout().size());
    for (std::size_t i = 0; i < Form1Layout().size(); ++i)
        EXPECT_EQ(form.Controls()[i]->Name(), Form1Layout()[i].name);
}

TEST_F(Form1Test, TheTickOfEveryCheckBoxStandsOutFromItsBox)
{
    for (const char *name : {"CheckBox1", "CheckBox2", "CheckBox3"}) {
        auto *box = control<QCheckBox>(name);
        // Both pictures are taken of the same box in the same place, so the pixels that differ
        // between them come from the tick. The box is unticked again afterwards.
        const QImage unticked = box->grab().toImage();
        box->setChecked(true);
        const QImage ticked = box->grab().toImage();
        box->setChecked(false);
        // The tick: what ticking changes. Parts of it must be far from the box's white.
        int tick = 0;
        int dark = 0;
        for (int y = 0; y < ticked.height(); ++y) {
            for (int x = 0; x < ticked.width(); ++x) {
                const QColor shown = ticked.pixelColor(x, y);
                if (shown == unticked.pixelColor(x, y))
                    continue;
                ++tick;
                // Counts a changed pixel as dark when its three channels add up to less than 300
                // of a possible 765. Pale grey such as 200, 200, 200 gives 600 and does not count.
                dark += shown.red() + shown.green() + shown.blue() < 300 ? 1 : 0;
            }
        }
        // Two separate demands: the tick must cover more than a few pixels, and enough of those
        // must be dark to be seen on white.
        EXPECT_GT(tick, 8) << name;
        EXPECT_GT(dark, 4) << name;
    }
}

TEST_F(Form1Test, SpinButtonsWriteTheirPositionIntoTheLabelsWithinTheirBounds)
{
    TUpDown *limit = upDown("UpDown1");
    TUpDown *extra = upDown("UpDown2");
    limit->ClickUp();
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("87"));
    limit->ClickDown();
    limit->ClickDown();
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("85"));

    // From 85 the upper bound of 128 is reached after 43 clicks; the other 157 must leave the
    // number alone.
    for (int i = 0; i < 200; ++i)
        limit->ClickUp();
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("128"));
    label("Label1")->setText(QStringLiteral("x")); // an arrow that moves nothing raises no event
    limit->ClickUp();
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("x"));

    // Nine clicks take 10 down to the lower bound of 1, and the remaining eleven must not go below
    // it.
    for (int i = 0; i < 20; ++i)
        extra->ClickDown();
    EXPECT_EQ(label("Label6")->text(), QStringLiteral("1"));
    label("Label6")->setText(QStringLiteral("y"));
    extra->ClickDown();
    EXPECT_EQ(label("Label6")->text(), QStringLiteral("y"));
    // Goes through the real arrow button instead of ClickUp, to show that it is wired to the same
    // position: 1 becomes 2, and the marker text is overwritten.
    control("UpDown2")->findChild<QToolButton *>(QStringLiteral("up"))->click();
    EXPECT_EQ(label("Label6")->text(), QStringLiteral("2"));
}

TEST_F(Form1Test, TheWheelOverANumberOrItsArrowsStepsItAndAHeldArrowSpeedsUp)
{
    // Sends one wheel event to the middle of a widget. Qt counts 120 units to a notch, so 2
    // notches give 240 and -3 give -360.
    const auto turn = [](QWidget *widget, int notches) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the system sends it: what a widget leaves goes on to its parent.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Calls notify directly because sendEvent would clear the spontaneous mark set just above.
        QCoreApplication::instance()->notify(widget, &wheel);
    };
    // The turns add up as 86 + 2 = 88, then 88 - 3 = 85. The turn over Label6 takes 10 to 11 and
    // must leave Label1 at 85.
    turn(label("Label1"), 2);
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("88"));
    auto *down = control("UpDown1")->findChild<QToolButton *>(QStringLiteral("down"));
    turn(down, -3); // over an arrow: the arrows' widget takes what the arrow leaves
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("85"));
    turn(label("Label6"), 1);
    EXPECT_EQ(label("Label6")->text(), QStringLiteral("11"));
    EXPECT_EQ(label("Label1")->text(), QStringLiteral("85"));

    // Held down, the arrow repeats a step at a time, and after a second several at a time.
    auto *up = control("UpDown2")->findChild<QToolButton *>(QStringLiteral("up"));
    std::vector<int> repeats; // Label6 after each repeat
    // Qt runs slots in the order they were connected, so a handler connected while the form was
    // built has already written the new number when this one reads the label.
    QObject::connect(up, &QToolButton::clicked, up,
                     [&] { repeats.push_back(label("Label6")->text().toInt()); });
    QTest::mousePress(up, Qt::LeftButton);
    // The step made by repeat i. The first is measured from 11, the value the wheel left behind,
    // and the later ones from the repeat before.
    const auto stride = [&](std::size_t i) { return repeats[i] - (i == 0 ? 11 : repeats[i - 1]); };
    // Waits for the first repeat that moves by more than one, instead of for a fixed time, so the
    // test does not depend on the machine's speed.
    EXPECT_TRUE(WaitFor([&] { return !repeats.empty() && stride(repeats.size() - 1) > 1; }));
    QTest::mouseRelease(up, Qt::LeftButton);
    // Guards the two reads that follow and shows that at least two single steps came before the
    // faster one.
    ASSERT_GE(repeats.size(), 3u);
    EXPECT_EQ(stride(0), 1);
    EXPECT_EQ(stride(1), 1);
    EXPECT_EQ(upDown("UpDown2")->Position(), repeats.back()) << "every step through its click";
}

TEST_F(Form1Test, LoadingShowsTheFontPathAndTheInputPictureInTheBoxColours)
{
    CountedSet().write(dir / "pic");
    // Picked before the load, so the palette check below shows that a load takes the colours from
    // the boxes as they stand, not their starting values.
    colourBox("ColorBox1")->Pick(clYellow);
    loadSet(dir / "pic.scr");
    // The field shows the .FNT name of the set although the .scr name was picked.
    EXPECT_EQ(control<QLineEdit>("LabeledEdit1")->text().toStdString(), dir / "pic.FNT");
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{clYellow, clBlack, clWhite, clRed}));
    EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
    EXPECT_EQ(picture("Image2").pixel(0, 0), qRgb(255, 255, 255)) << "no output yet";

    // A cancelled dialog offers the last pick, still takes the colours but redraws nothing.
    const QImage before = picture("Image1");
    // SetSelected changes the box without the event a user's pick raises, so Palette[2] still
    // holds white until the button is clicked.
    ASSERT_TRUE(colourBox("ColorBox3")->SetSelected(clLime)); // no change of the user's
    EXPECT_EQ(control<QComboBox>("ColorBox3")->currentText(), QStringLiteral("clLime"));
    // An empty answer stands for a cancelled dialog.
    DialogAnswer cancel("");
    button("BitBtn1")->click();
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(cancel.offeredName, dir / "pic.scr");
    EXPECT_EQ(Store.Palette[2], clLime);
    EXPECT_EQ(picture("Image1"), before);
}

TEST_F(Form1Test, ConvertingShowsCountsWithRedCaptionsAboveTheLimit)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic.COL");
    button("BitBtn3")->click();

    EXPECT_EQ(ReadBytes(dir / "pic.dat").size(), 5206u);
    EXPECT_EQ(label("StaticText6")->text(), QStringLiteral("86"));
    EXPECT_EQ(label("StaticText10")->text(), QStringLiteral("87"));
    EXPECT_EQ(label("StaticText11")->text(), QStringLiteral("20"));
    EXPECT_EQ(label("StaticText12")->text(), QStringLiteral("128"));
    // StaticText6, 10, 11 and 12 show the four counts in charset order, and Label2 to Label5 are
    // their captions. With a limit of 86, the counts 87 and 128 turn red while 86 and 20 stay
    // white.
    EXPECT_EQ(TextColour(label("Label2")), White) << "a count equal to the limit is not marked";
    EXPECT_EQ(TextColour(label("Label3")), Red);
    EXPECT_EQ(TextColour(label("Label4")), White);
    EXPECT_EQ(TextColour(label("Label5")), Red);
    EXPECT_EQ(picture("Image2"), picture("Image1")) << "the output picture is the input";
    EXPECT_TRUE(messages.empty());

    // Raising the limit changes no caption until the next conversion, which repeats the first.
    upDown("UpDown1")->ClickUp();
    EXPECT_EQ(TextColour(label("Label3")), Red);
    button("BitBtn3")->click();
    // 87 is no longer above the limit, which is now 87, so the caption turns back to white while
    // the count itself is unchanged.
    EXPECT_EQ(TextColour(label("Label3")), White);
    EXPECT_EQ(label("StaticText10")->text(), QStringLiteral("87"));
}

TEST_F(Form1Test, TheExtraGlyphCountOfTheSpinButtonReachesTheConversion)
{
    CountedSet().write(dir / "pic");
    // 1024 bytes are 128 glyphs of 8 bytes. Glyph n is filled with n + 1, so no glyph is empty and
    // each byte found in the output tells which glyph it came from.
    Bytes extraFont(1024);
    for (int n = 0; n < 128; ++n)
        std::fill_n(extraFont.begin() + 8 * n, 8, static_cast<std::uint8_t>(n + 1));
    WriteBytes(dir / "extra.fnt", extraFont);
    {
        DialogAnswer answer(dir / "extra.fnt");
        button("Button5")->click();
    }
    loadSet(dir / "pic");
    for (int i = 0; i < 3; ++i)
        upDown("UpDown2")->ClickUp(); // 13 extra glyphs: slots 83 to 95
    // The window keeps the number; the caption only shows it.
    label("Label6")->setText(QStringLiteral("40"));
    button("BitBtn3")->click();

    const Bytes dat = ReadBytes(dir / "pic.dat");
    ASSERT_EQ(dat.size(), 5206u);
    // The extra glyphs go into each of the four charsets: slot 83 must hold 1, from glyph 0, and
    // slot 95 must hold 13, from glyph 12.
    for (int k = 0; k < 4; ++k) {
        for (int slot = 83; slot < 96; ++slot)
            EXPECT_EQ(dat[static_cast<std::size_t>(SlotOffset(k, slot))], slot - 83 + 1)
                << "charset " << k << " slot " << slot;
    }
    // The slot just before the extra glyphs still belongs to the picture, which shows that the
    // replacement starts no earlier than 83.
    EXPECT_EQ(dat[static_cast<std::size_t>(SlotOffset(0, 82))], 82) << "the picture's glyph 82";
}

TEST_F(Form1Test, EachColourBoxSetsItsOwnPaletteEntryAndRedrawsTheInput)
{
    struct Case
    {
        const char *box;
        std::size_t entry;
        TColor colour;
    };
    const Case cases[] = {{"ColorBox1", 0, clFuchsia},
                          {"ColorBox2", 1, clAqua},
                          {"ColorBox3", 2, clOlive},
                          {"ColorBox4", 3, clNavy}};
    ExportSet set;
    // A pixel takes two bits, so multiplying 0x55 by v repeats v in each pair: 0x00, 0x55, 0xAA
    // and 0xFF. Each of the first four cells is thus painted in a single palette entry.
    for (int c = 0; c < 4; ++c) // pixel value v at column v of row 0
        set.setGlyph(0, c, 0x5555555555555555u * static_cast<std::uint64_t>(c));
    set.write(dir / "pic");
    loadSet(dir / "pic");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        // Taken anew for each box, so the colours picked for earlier boxes must survive as well.
        const std::array<TColor, 4> before = Store.Palette;
        ASSERT_TRUE(colourBox(c.box)->Pick(c.colour));
        for (std::size_t entry = 0; entry < 4; ++entry)
            EXPECT_EQ(Store.Palette[entry], entry == c.entry ? c.colour : before[entry]);
        const TColor rgb = ColorToRGB(c.colour);
        // Cells are 8 pixels wide, so entry 2 is sampled at x = 16. A TColor keeps red in its
        // lowest byte and blue in its third: clNavy is 0x800000 and must appear as qRgb(0, 0,
        // 128).
        EXPECT_EQ(picture("Image1").pixel(static_cast<int>(8 * c.entry), 0),
                  qRgb(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF));
    }
}

TEST_F(Form1Test, AColourChangeRedrawsTheInputPreviewOnly)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic");
    button("BitBtn3")->click();
    const QImage output = picture("Image2");
    ASSERT_TRUE(colourBox("ColorBox1")->Pick(clFuchsia));
    EXPECT_EQ(Store.Palette[0], clFuchsia);
    EXPECT_EQ(picture("Image2"), output);
    // The two pictures were equal after the conversion, so this difference proves that the input
    // really was redrawn.
    EXPECT_NE(picture("Image1"), output);
}

TEST_F(Form1Test, AColourChosenBeforeAnyLoadPaintsTheEmptyPicture)
{
    colourBox("ColorBox2")
        ->Pick(clGreen); // Palette[1]; the empty input shows Palette[0], still black
    // The preview is white at start; the pick repaints it from the palette, so it turns black
    // although the picked colour was green.
    EXPECT_EQ(picture("Image1").pixel(100, 100), qRgb(0, 0, 0));
    colourBox("ColorBox1")->Pick(clAqua);
    EXPECT_EQ(picture("Image1").pixel(100, 100), qRgb(0, 255, 255));
    // A pick stores its own entry and no other: the last two stay black although ColorBox3 and
    // ColorBox4 show white and red.
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{clAqua, clGreen, clBlack, clBlack}));
}

TEST_F(Form1Test, ConvertingAnIncompleteSetSaysSoAndChangesNothingElse)
{
    CountedSet().write(dir / "good");
    loadSet(dir / "good");
    button("BitBtn3")->click();
    // The caption must be red beforehand, or finding it white at the end would prove nothing. The
    // output is then deleted, so that a conversion still working from the earlier set would be
    // noticed by the file coming back.
    ASSERT_EQ(TextColour(label("Label3")), Red);
    ::unlink((dir / "good.dat").c_str());

    ExportSet broken = CountedSet();
    // One byte short, 959 instead of 960, which is enough for the screen file to be refused.
    broken.screen.pop_back();
    broken.write(dir / "broken");
    loadSet(dir / "broken.FNT");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Bad size of the *.SCR file! Must be 960 bytes.");
    // The path field follows the pick even when part of the set is refused.
    EXPECT_EQ(control<QLineEdit>("LabeledEdit1")->text().toStdString(), dir / "broken.FNT");

    messages.clear();
    button("BitBtn3")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Load a complete set of *.FNT, *.SCR and *.COL files first.");
    // The refused conversion still resets the captions to white, but it leaves the numbers of the
    // last successful one in place.
    EXPECT_EQ(TextColour(label("Label3")), White);
    EXPECT_EQ(label("StaticText10")->text(), QStringLiteral("87")) << "the counts stay";
    EXPECT_FALSE(Exists(dir / "broken.dat"));
    EXPECT_FALSE(Exists(dir / "good.dat"));
}

TEST_F(Form1Test, AFailedWriteIsReportedAfterTheCounts)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic.SCR");
    // A directory with the output's name makes the write fail whatever the user's rights are; file
    // permissions would not stop a test run as root.
    ASSERT_EQ(::mkdir((dir / "pic.dat").c_str(), 0755), 0);
    QString countWhenReported;
    // Replaces the message handler to note what the label shows at the moment of the report.
    // Reading it after the click could not tell which came first.
    SetMessageHandler([&](const MessageRequest &m) {
        messages.push_back(m);
        countWhenReported = label("StaticText10")->text();
    });
    button("BitBtn3")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Cannot write the output file \"" + (dir / "pic.dat") + "\": Is a directory.");
    EXPECT_EQ(countWhenReported, QStringLiteral("87"));
    EXPECT_EQ(TextColour(label("Label3")), Red);
}

TEST_F(Form1Test, AnOutputLinkedToAnInputIsRefusedAndNothingIsWritten)
{
    // NAME.dat leads to the set's own font or to the extra font in force: by a symbolic link
    // beside the set, or by a second name of the same file.
    struct Case
    {
        const char *name;
        // symlink and link take their arguments in the same order, existing file first and new
        // name second, so one pointer type serves both cases.
        int (*link)(const char *target, const char *dat);
        const char *target;
    };
    const Case cases[] = {
        {"symbolic link to the font", ::symlink, "pic.FNT"},
        {"symbolic link to the extra font", ::symlink, "extra.fnt"},
        {"second name of the extra font", ::link, "extra.fnt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        CountedSet().write(folder / "pic");
        WriteBytes(folder / "extra.fnt", Bytes(1024, 0x5A));
        {
            DialogAnswer answer(folder / "extra.fnt");
            button("Button5")->click();
        }
        // The set and the extra font are both loaded before the link is made, so the clash first
        // exists when the conversion starts.
        loadSet(folder / "pic.SCR");
        ASSERT_EQ(c.link((folder / c.target).c_str(), (folder / "pic.dat").c_str()), 0);
        // Records the folder with the link already in it, so the later comparison covers the input
        // files that a write through the link would have overwritten.
        const auto before = Snapshot(folder.path());
        // The list goes on growing from case to case, and the check below expects exactly one
        // message.
        messages.clear();

        button("BitBtn3")->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Cannot write the output file \"" + (folder / "pic.dat") +
                                        "\": It is an input file of this conversion.");
        EXPECT_EQ(Changes(before, Snapshot(folder.path())), std::vector<std::string>{});
        EXPECT_TRUE(control<QLabel>("StaticText19")
                        ->text()
                        .startsWith(QStringLiteral("pic.dat was not written: ")));
        EXPECT_EQ(label("StaticText10")->text(), QStringLiteral("87")) << "the counts are shown";
    }
}

TEST_F(Form1Test, TheExtraFontFieldFollowsTheCheckBoxAndShowsTheAcceptedFont)
{
    WriteBytes(dir / "constants.bin", Bytes(1024, 0x77));
    DialogAnswer answer(dir / "constants.bin");
    button("Button5")->click();
    auto *field = control<QLineEdit>("LabeledEdit4");
    EXPECT_EQ(field->text().toStdString(), dir / "constants.bin");
    // Accepting a font fills the field and the store but does not enable the field; that is left
    // to CheckBox1.
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(Store.ExtraFont[0], 0x77);

    control<QCheckBox>("CheckBox1")->click();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(label("LabeledEdit4Label")->isEnabled());
    control<QCheckBox>("CheckBox1")->click();
    EXPECT_FALSE(label("LabeledEdit4Label")->isEnabled());
}

TEST_F(Form1Test, TheStatusLineNamesTheExtraFontInNameDatWhateverTheCheckBoxSays)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic");
    // Converts and returns the status line, so that each check reads the text of a fresh
    // conversion.
    const auto converted = [&] {
        button("BitBtn3")->click();
        return control<QLabel>("StaticText19")->text().toStdString();
    };
    EXPECT_TRUE(converted().ends_with(" slots 86-95 hold empty glyphs: no extra font is loaded"));

    // Picked while the box is unticked, the font still goes in, and the status line says so.
    WriteBytes(dir / "constants.bin", Bytes(1024, 0x77));
    {
        DialogAnswer answer(dir / "constants.bin");
        button("Button5")->click();
    }
    ASSERT_FALSE(control<QCheckBox>("CheckBox1")->isChecked());
    std::string said = converted();
    EXPECT_TRUE(said.ends_with(" slots 86-95 hold the extra glyphs of constants.bin")) << said;
    EXPECT_EQ(ReadBytes(dir / "pic.dat")[static_cast<std::size_t>(SlotOffset(0, 86))], 0x77);
    // Ticking and unticking again leaves the box as it was and must not drop the loaded font.
    control<QCheckBox>("CheckBox1")->click();
    control<QCheckBox>("CheckBox1")->click();
    // Nine steps down take the extra glyphs from 10 to 1. That leaves slot 95 alone, and the
    // wording changes to the singular.
    for (int i = 0; i < 9; ++i)
        upDown("UpDown2")->ClickDown();
    said = converted();
    EXPECT_TRUE(said.ends_with(" slot 95 holds the extra glyphs of constants.bin")) << said;
}

TEST_F(Form1Test, AFileDroppedAnywhereLoadsAsIfPickedAndNeverBecomesText)
{
    CountedSet().write(dir / "dropped");
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x11));
    WriteBytes(dir / "other.fnt", Bytes(1024, 0x22));
    // Qt hands a drag to the widget under the pointer, and on to its parents until one
    // accepts it; the drop goes where the entry was accepted.
    const auto dropFile = [&](QWidget *target, const std::string &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        data.setText(QUrl::fromLocalFile(QString::fromStdString(path)).toString());
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A failed ASSERT leaves this lambda and not the test, and it compiles here because the
        // lambda returns nothing.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    };
    auto *loadField = control<QLineEdit>("LabeledEdit1");
    auto *extraField = control<QLineEdit>("LabeledEdit4");

    dropFile(control("Image1"), dir / "dropped.SCR");
    EXPECT_EQ(loadField->text().toStdString(), dir / "dropped.FNT");
    EXPECT_TRUE(Store.ColoursLoaded);
    EXPECT_EQ(Store.Palette[0], clBlue);

    // Empties the store and the field so that the checks below cannot pass on what the first drop
    // left behind.
    Store = WorkStore{};
    loadField->clear();
    dropFile(loadField, dir / "dropped.COL");
    EXPECT_EQ(loadField->text().toStdString(), dir / "dropped.FNT");
    EXPECT_TRUE(Store.ColoursLoaded);

    // Qt passes over a disabled widget when it looks for a drop target, so a parent takes this
    // one, and the font must still end up as the extra font.
    dropFile(extraField, dir / "extra.fnt"); // disabled while CheckBox1 is not ticked
    EXPECT_EQ(extraField->text().toStdString(), dir / "extra.fnt");
    EXPECT_EQ(Store.ExtraFont[5], 0x11);
    control<QCheckBox>("CheckBox1")->click();
    // With the box ticked the field is enabled and can receive the drop itself; the new path must
    // replace the old one, not be added to it.
    dropFile(extraField, dir / "other.fnt");
    EXPECT_EQ(extraField->text().toStdString(), dir / "other.fnt");
    EXPECT_EQ(Store.ExtraFont[5], 0x22);

    // What the next dialog offers is the dropped file, as after a pick.
    DialogAnswer answer("");
    button("Button5")->click();
    EXPECT_EQ(answer.offeredName, dir / "other.fnt");
}
