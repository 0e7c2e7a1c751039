// The main window's desktop habits: keys, the title, where the dialogs start, the status line
// and the readout of the cell under the pointer.

#include "core/work_store.h"
#include "form_support.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Drives a real main window through Qt events and scripted dialog answers, then checks what a user
// would see: title, status line, readout, dialog folders and the files written. Most tests write a
// small export set into a temporary folder, load it through the file dialog, press the convert
// button and read the labels back. The window loads into the global Store, which further windows
// made within a test share. Loading has to come before converting, and a dialog's answer has to be
// set up before the click or key that opens the dialog.
class Form1DesktopTest : public StoreTest
{
protected:
    // Members are built in this order and destroyed in reverse, so the private settings and the
    // folder exist before the window is constructed and outlast it.
    PrivateSettings settings;
    TempDir dir;
    TestForm1 form;

    QLabel *status() const { return form.widget<QLabel>("StaticText19"); }
    QLabel *readout() const { return form.widget<QLabel>("StaticText18"); }
    QPushButton *button(const char *name) const { return form.widget<QPushButton>(name); }

    void loadSet(const std::string &picked)
    {
        // Must be alive during the click: click() runs the connected handler before it returns,
        // and the answer is gone again when this helper ends.
        DialogAnswer answer(picked);
        button("BitBtn1")->click();
    }
    /// Shows the window and waits until it has the keyboard.
    void showActive()
    {
        form.Show();
        form.window()->activateWindow();
        // A failed ASSERT leaves this helper only; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    }
    void hover(const char *image, int x, int y)
    {
        // x and y are pixels within the image, 8 to a cell. sendEvent delivers synchronously, so
        // the readout can be checked on the next line.
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.widget(image), &event);
    }
};

/// Band 0 uses glyphs 0-39 along each row, the other bands one glyph each.
ExportSet SmallSet()
{
    ExportSet set;
    // Steps by 4 because a row's band is row % 4. Rows 0, 4 to 28 give 256 positions numbered
    // modulo 40, so glyphs 0-15 occur 7 times and glyphs 16-39 occur 6 times. The counts expected
    // further down rest on this.
    for (int row = 0; row < 32; row += 4)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(row, c,
                         NumberedGlyph(static_cast<std::uint32_t>((row / 4 * 32 + c) % 40)));
    return set;
}

} // namespace

TEST_F(Form1DesktopTest, KeysOpenConvertAndQuit)
{
    SmallSet().write(dir / "keys");
    showActive();
    {
        DialogAnswer answer(dir / "keys.SCR");
        QTest::keyClick(form.window(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(answer.shown, 1);
    }
    // The conversions below need a loaded set, so the test stops here if Ctrl+O brought none.
    ASSERT_TRUE(Store.ColoursLoaded);
    QTest::keyClick(form.window(), Qt::Key_F5);
    EXPECT_TRUE(Exists(dir / "keys.dat"));
    ::unlink((dir / "keys.dat").c_str());
    // The file from F5 was deleted just before, so its existence afterwards proves that Ctrl+S
    // converts too.
    QTest::keyClick(form.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Exists(dir / "keys.dat"));
    EXPECT_TRUE(messages.empty());

    QTest::keyClick(form.window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form.Showing());
    EXPECT_FALSE(form.window()->isVisible());
}

TEST_F(Form1DesktopTest, EnterLoadsTheTypedPathAndPressesTheFocusedButton)
{
    SmallSet().write(dir / "typed");
    showActive();
    auto *field = form.widget<QLineEdit>("LabeledEdit1");
    field->setFocus();
    // The path of any one file names the whole set: the colour file is typed, with a lower-case
    // ending, and the field then shows the font file's name.
    QTest::keyClicks(field, QString::fromStdString(dir / "typed.col"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(Store.ColoursLoaded);
    EXPECT_EQ(field->text().toStdString(), dir / "typed.FNT");

    button("BitBtn3")->setFocus();
    QTest::keyClick(button("BitBtn3"), Qt::Key_Return);
    EXPECT_TRUE(Exists(dir / "typed.dat"));
    // Qt has separate codes for the main Return key and the keypad's Enter; the two buttons cover
    // one each.
    button("Button2")->setFocus();
    QTest::keyClick(button("Button2"), Qt::Key_Enter);
    EXPECT_EQ(form.modalCount, 1) << "the viewer opened";
}

TEST_F(Form1DesktopTest, TheFocusRingStandsOutFromTheWindow)
{
    showActive();
    button("BitBtn1")->setFocus();
    QTest::keyClick(form.window(), Qt::Key_Tab); // a focus moved by the keyboard shows its ring
    // Tab must have landed on this button, since it is the one pictured with and without focus.
    ASSERT_EQ(QApplication::focusWidget(), button("BitBtn3"));
    const QColor background = form.window()->palette().color(QPalette::Window);
    const QImage focused = button("BitBtn3")->grab().toImage();
    // Takes the focus away, so that the second picture differs from the first by what the focus
    // draws.
    button("Button5")->setFocus(Qt::TabFocusReason);
    const QImage unfocused = button("BitBtn3")->grab().toImage();
    // The pictures are compared pixel by pixel, which needs equal sizes.
    ASSERT_EQ(focused.size(), unfocused.size());
    // The ring: what the focus changes along the button's edge, two pixels deep. It must
    // stand out from the window around the button.
    int ring = 0;
    int standingOut = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const bool edge =
                x < 2 || y < 2 || x >= focused.width() - 2 || y >= focused.height() - 2;
            const QColor shown = focused.pixelColor(x, y);
            if (!edge || shown == unfocused.pixelColor(x, y))
                continue;
            ++ring;
            // Sum of the three channel differences, from 0 to 765. A grey of 240 against one of
            // 190 gives 3 * 50 = 150, which does not yet count as standing out.
            const int distance = std::abs(shown.red() - background.red()) +
                                 std::abs(shown.green() - background.green()) +
                                 std::abs(shown.blue() - background.blue());
            standingOut += distance > 150 ? 1 : 0;
        }
    }
    // The bound is 896. A closed outline one pixel deep around 370 by 78 has 892 pixels and one
    // two pixels deep has 1776, so a thin or broken ring fails.
    EXPECT_GT(ring, 2 * (370 + 78)) << "a ring all around the button";
    // Multiplies before dividing, to keep the integer arithmetic exact enough: of 1000 ring pixels
    // at least 901 must stand out.
    EXPECT_GT(standingOut, ring * 9 / 10);
}

TEST_F(Form1DesktopTest, TheTitleNamesTheLoadedSet)
{
    SmallSet().write(dir / "scene");
    loadSet(dir / "scene.scr");
    EXPECT_EQ(form.window()->windowTitle(),
              QStringLiteral("scene.FNT - The Trelk Screen Converter"));
    // A failed load must also take the earlier set's name out of the title.
    loadSet(dir / "missing.SCR");
    EXPECT_EQ(form.window()->windowTitle(), QStringLiteral("The Trelk Screen Converter"));
}

TEST_F(Form1DesktopTest, DialogsStartInTheFolderLastUsedAndOfferTheirFileKinds)
{
    {
        DialogAnswer first("");
        button("BitBtn1")->click();
        // Nothing has been picked yet under these private settings, so the starting place is
        // derived from the program's own path.
        EXPECT_EQ(first.offeredFolder, LocalPath(QCoreApplication::applicationFilePath()));
        // Ends the test on a wrong count, because the lines below index both entries.
        ASSERT_EQ(first.filters.size(), 2u);
        EXPECT_EQ(first.filters[0].description, "Export sets");
        const QStringList patterns =
            QString::fromStdString(first.filters[0].patterns).split(QLatin1Char(' '));
        for (const char *name : {"a.FNT", "a.SCR", "a.COL", "a.fnt", "a.scr", "a.col"})
            EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name;
        EXPECT_FALSE(QDir::match(patterns, QStringLiteral("a.dat")));
        EXPECT_EQ(first.filters[1].description, "All files");
        EXPECT_EQ(first.filters[1].patterns, "*");
    }
    {
        DialogAnswer extra("");
        button("Button5")->click();
        ASSERT_EQ(extra.filters.size(), 2u);
        EXPECT_EQ(extra.filters[0].description, "Extra fonts");
        EXPECT_TRUE(
            QDir::match(QString::fromStdString(extra.filters[0].patterns).split(QLatin1Char(' ')),
                        QStringLiteral("boms.fnt")));
    }
    // A second folder, so that one remembered folder shared by both dialogs could not pass: the
    // set comes from one and the extra font from the other.
    TempDir fonts;
    SmallSet().write(dir / "pic");
    WriteBytes(fonts / "extra.fnt", Bytes(1024));
    loadSet(dir / "pic.SCR");
    {
        DialogAnswer answer(fonts / "extra.fnt");
        button("Button5")->click();
    }

    // A new window has none of the first one's members, so the folders it offers must have been
    // kept outside that window.
    TestForm1 later; // the next run
    DialogAnswer set("");
    later.widget<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(set.offeredFolder, dir.path());
    DialogAnswer extra("");
    later.widget<QPushButton>("Button5")->click();
    EXPECT_EQ(extra.offeredFolder, fonts.path());
}

TEST_F(Form1DesktopTest, OnlyAPickedFileMovesTheFoldersTheDialogsStartIn)
{
    TempDir elsewhere;
    ExportSet set = SmallSet();
    set.write(dir / "pic");
    // The fill bytes tell the versions apart: 0x11 is picked here, and 0x22 can reach the store
    // only by the later reading of the changed file.
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x11));
    loadSet(dir / "pic");
    {
        DialogAnswer answer(dir / "extra.fnt");
        button("Button5")->click();
    }
    // Another window picks files elsewhere, dropped and typed (the same picture: the windows
    // share the working store).
    SmallSet().write(elsewhere / "other");
    WriteBytes(elsewhere / "other.fnt", Bytes(1024));
    TestForm1 other;
    // Neither this drop nor the typed path below opens a dialog, yet both count as picking a file.
    other.LoadDroppedExtraFont(elsewhere / "other.fnt");
    auto *field = other.widget<QLineEdit>("LabeledEdit1");
    field->setText(QString::fromStdString(elsewhere / "other.SCR"));
    // setText does not emit returnPressed, so the signal is raised by hand; this needs neither
    // focus nor an active window.
    emit field->returnPressed();
    ASSERT_TRUE(Store.ColoursLoaded);

    // This window reads its files again when they change: that picks nothing.
    set.screen[0] ^= 1;
    // One flipped bit makes the contents really differ from what was loaded.
    WriteBytes(dir / "pic.SCR", set.screen);
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x22));
    ASSERT_TRUE(WaitFor([] { return Store.ExtraFont[0] == 0x22; }))
        << status()->text().toStdString();
    // Without proof that the first window did read its files again, the folder checks below would
    // show nothing.
    ASSERT_TRUE(status()->text().contains(QStringLiteral("read again")));

    TestForm1 later;
    DialogAnswer setDialog("");
    later.widget<QPushButton>("BitBtn1")->click();
    // If reading again counted as picking, the first window's folder would be the latest one and
    // would be offered here.
    EXPECT_EQ(setDialog.offeredFolder, elsewhere.path());
    DialogAnswer extraDialog("");
    later.widget<QPushButton>("Button5")->click();
    EXPECT_EQ(extraDialog.offeredFolder, elsewhere.path());
}

TEST_F(Form1DesktopTest, SettingsThatCannotBeKeptAreSaidOnceAndStopNothing)
{
    // The user's settings folder is a file: nothing can be written below it.
    WriteBytes(dir / "blocked", {});
    // QSettings applies a new path to objects created after this call, so it has to come before
    // the loads whose folders are to be stored.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir / "blocked"));
    SmallSet().write(dir / "one");
    SmallSet().write(dir / "two");
    // The whole status, also where the line shows it shortened.
    const auto said = [&] {
        // The tool tip carries the full text when the label is shortened and is empty otherwise.
        return (status()->toolTip().isEmpty() ? status()->text() : status()->toolTip())
            .toStdString();
    };
    loadSet(dir / "one.SCR");
    // rfind with position 0 can match at the start only, so this is a test for a prefix.
    EXPECT_EQ(said().rfind("The settings cannot be kept (", 0), 0u) << said();
    EXPECT_NE(said().find("Loaded the set of one.SCR"), std::string::npos) << said();
    loadSet(dir / "two.SCR");
    // The second load starts directly with its own message: the complaint is not repeated.
    EXPECT_EQ(said().rfind("Loaded the set of two.SCR", 0), 0u) << said();
    button("BitBtn3")->click();
    EXPECT_TRUE(Exists(dir / "two.dat"));
}

TEST_F(Form1DesktopTest, TheStatusLineSaysWhatWasSavedAndWhatALoadLeft)
{
    SmallSet().write(dir / "pic");
    loadSet(dir / "pic");
    button("BitBtn3")->click();
    // Band 0 uses 40 glyphs and the others one each, all below slot 86 where the extra glyphs
    // begin, hence no differing pixels.
    EXPECT_EQ(status()->text(),
              QStringLiteral("Saved ") + QString::fromStdString(dir / "pic.dat") +
                  QStringLiteral(" \u00B7 used 40 1 1 1 \u00B7 0 pixels differ from the picture "
                                 "\u00B7 slots 86-95 hold empty glyphs: no extra font is "
                                 "loaded"));

    ExportSet other = SmallSet();
    // Too short against the required 1280 bytes, while the font and screen files stay good: the
    // load fails halfway.
    other.colours.resize(1000);
    other.write(dir / "other");
    loadSet(dir / "other.FNT");
    const QString text = status()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The set of other.FNT did not load: Bad size of the "
                                               "*.COL file! Must be 1280 bytes. (other.COL: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The input preview shows its font")));
    // The output side still belongs to the last conversion, although the input preview has moved
    // on to the new font.
    EXPECT_TRUE(text.contains(QStringLiteral("show the conversion into pic.dat")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].context.path, dir / "other.COL");
    EXPECT_EQ(messages[0].context.reason, "the file has 1000 bytes");

    // No file of this set exists, so the load fails at the font and both previews stay as they
    // were.
    loadSet(dir / "none");
    EXPECT_TRUE(status()->text().contains(
        QStringLiteral("Must be 8192 bytes. (none.FNT: No such file or directory).")))
        << status()->text().toStdString();
    EXPECT_TRUE(status()->text().contains(QStringLiteral("shows what it showed before")));

    // An extra font that does not load leaves the one in force, if any.
    WriteBytes(dir / "short.fnt", Bytes(1000));
    WriteBytes(dir / "good.fnt", Bytes(1024));
    // The order of the calls below matters: a bad font with none in force, a good one, then a bad
    // one that must leave the good one in place.
    const auto loadExtraFont = [&](const std::string &path) {
        DialogAnswer answer(path);
        button("Button5")->click();
        return status()->text();
    };
    EXPECT_EQ(loadExtraFont(dir / "short.fnt"),
              QStringLiteral("The extra font short.fnt did not load: Bad size of the *.FNT file! "
                             "Must be 1024 bytes. (short.fnt: the file has 1000 bytes). The extra "
                             "glyphs stay empty (all pixels 00)."));
    EXPECT_EQ(loadExtraFont(dir / "good.fnt"), QStringLiteral("Loaded the extra font ") +
                                                   QString::fromStdString(dir / "good.fnt") +
                                                   QStringLiteral("."));
    EXPECT_TRUE(loadExtraFont(dir / "short.fnt")
                    .endsWith(QStringLiteral("The extra glyphs still come from ") +
                              QString::fromStdString(dir / "good.fnt") + QStringLiteral(".")));
}

TEST_F(Form1DesktopTest, AStatusTooLongForItsLinesKeepsItsStartAndEnd)
{
    std::string folder = dir.path();
    for (const char part : {'a', 'b', 'c', 'd', 'e'}) {
        // 200 characters stay below the usual limit of 255 for one name; five levels add 1005
        // characters to the path, far more than the label holds.
        folder += "/" + std::string(200, part);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    SmallSet().write(folder + "/pic");
    loadSet(folder + "/pic");
    button("BitBtn3")->click();

    const QString whole = QStringLiteral("Saved ") + QString::fromStdString(folder) +
                          QStringLiteral("/pic.dat \u00B7 used 40 1 1 1 \u00B7 0 pixels differ "
                                         "from the picture \u00B7 slots 86-95 hold empty glyphs: "
                                         "no extra font is loaded");
    const QString shown = status()->text();
    // The wrapped text must fit the height that the label really has.
    EXPECT_LE(status()->heightForWidth(status()->width()), status()->height());
    EXPECT_EQ(status()->toolTip(), whole);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    // indexOf gives -1 when there is no ellipsis, and 0 would mean that nothing of the start was
    // kept.
    ASSERT_GT(cut, 0) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(cut)));
    EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("no extra font is loaded")));
    // Guards against cutting far more than needed, which the prefix and suffix checks alone would
    // accept.
    EXPECT_GT(shown.size(), 200) << "as much as the lines hold";

    loadSet(dir / "none"); // a short text again: whole, without a tool tip
    EXPECT_FALSE(status()->text().contains(QChar(0x2026)));
    EXPECT_EQ(status()->toolTip(), QString());
}

TEST_F(Form1DesktopTest, PointingAtAPreviewTellsWhatIsThere)
{
    SmallSet().write(dir / "pic");
    loadSet(dir / "pic");
    // Pixel (43, 33) divides by 8 to column 5, row 4, which is position 133: glyph 5 of the second
    // charset of 128. Its picture, glyph 37, recurs at 37, 77, 117, 157, 197 and 237 within the
    // band, hence 6 positions.
    hover("Image1", 8 * 5 + 3, 8 * 4 + 1); // row 4, column 5: glyph 37 of band 0
    EXPECT_EQ(readout()->text(),
              QStringLiteral("Input row 4, column 5\nInput charset 1, glyph 5\n"
                             "Drawn at 6 positions for output charset 00\nNot converted yet"));
    hover("Image2", 8 * 5, 8 * 4);
    EXPECT_EQ(readout()->text(), QString()) << "nothing converted yet";

    button("BitBtn3")->click();
    hover("Image2", 8 * 5, 8 * 4);
    EXPECT_EQ(readout()->text(),
              QStringLiteral("Output row 4, column 5\nOutput charset 00, code 37\n"
                             "Used at 6 positions\nExact in pic.dat"));
    // The input readout's last line changes too, from "Not converted yet" to the result in the
    // written file.
    hover("Image1", 8 * 5, 8 * 4);
    EXPECT_TRUE(readout()->text().endsWith(QStringLiteral("\nExact in pic.dat")));
    // Pixel row 239 is the last of the 240 visible ones. Band 1 holds rows 1, 5 to 29, which is 8
    // rows of 32 cells, or 256 positions.
    hover("Image2", 8 * 31, 8 * 29 + 7); // row 29: band 1, one glyph everywhere
    EXPECT_TRUE(readout()->text().contains(QStringLiteral("\nUsed at 256 positions\n")))
        << readout()->text().toStdString();
    // No real pointer is involved, so the leave event is sent by hand; it must clear the readout.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.widget("Image2"), &leave);
    EXPECT_EQ(readout()->text(), QString());
}
