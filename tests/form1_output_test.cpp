// The main window shows what NAME.dat shows: fitting to the limit when asked, the changed and
// the overwritten positions outlined, and the status line's account of the differences.

#include "fit/glyph_fit.h"
#include "core/kept_cells.h"
#include "core/work_store.h"
#include "form_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace {

/// PooledSet with colour bytes that differ from one another.
ExportSet ColouredPooledSet(std::array<int, 4> distinct)
{
    ExportSet set = PooledSet(distinct);
    for (std::size_t i = 0; i < set.colours.size(); ++i)
        set.colours[i] = static_cast<std::uint8_t>(i);
    return set;
}

/// The visible positions at which NAME.dat shows another glyph than font draws there.
std::set<int> DifferingPositions(const Bytes &dat, const Bytes &font)
{
    std::set<int> differing;
    for (int p = 0; p < ScreenFileSize; ++p) {
        const int slot = dat[static_cast<std::size_t>(4096 + p)] & 0x7F;
        const int k = p / 32 % 4;
        if (!std::equal(font.begin() + 8 * p, font.begin() + 8 * p + 8,
                        dat.begin() + k * 1024 + slot * 8))
            differing.insert(p);
    }
    return differing;
}

std::set<int> OutlinedPositions(const ImageMarks &marks)
{
    std::set<int> positions;
    for (const TRect &cell : marks.cells) {
        EXPECT_EQ(cell.width, 8);
        EXPECT_EQ(cell.height, 8);
        positions.insert(cell.top / 8 * 32 + cell.left / 8);
    }
    return positions;
}

class Form1OutputTest : public StoreTest
{
protected:
    PrivateSettings settings;
    TempDir dir;
    TestForm1 form;

    QPushButton *button(const char *name) const { return form.widget<QPushButton>(name); }
    QCheckBox *checkBox(const char *name) const { return form.widget<QCheckBox>(name); }
    QString status() const { return form.widget<QLabel>("StaticText19")->text(); }
    TImage *output() const { return form.control<TImage>("Image2"); }
    void loadSet(const std::string &picked)
    {
        DialogAnswer answer(picked);
        button("BitBtn1")->click();
    }
    /// NAME.dat as trelk2dat writes it for the set base with the default numbers but e.
    static Bytes Trelk2dat(const std::string &base, int extraGlyphs)
    {
        const std::string command = std::string(TRELK2DAT_PATH) + " -q -n " +
                                    std::to_string(extraGlyphs) + " '" + base + ".SCR' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1) << command;
        return ReadBytes(base + ".dat");
    }
    static void AssertNotNearPalette(TColor mark)
    {
        for (const TColor colour : Store.Palette)
            EXPECT_NE(ColorToRGB(mark), ColorToRGB(colour));
    }
};

} // namespace

TEST_F(Form1OutputTest, TickedFitConvertsTheFittedPictureAndKeepsTheDrawing)
{
    const ExportSet drawn = ColouredPooledSet({86, 120, 20, 128});
    drawn.write(dir / "pic");
    loadSet(dir / "pic");
    const QImage inputBefore = Picture(form.control<TImage>("Image1"));
    for (int i = 0; i < 4; ++i)
        form.control<TUpDown>("UpDown1")->ClickUp(); // a limit of 90; the extra glyphs leave 86
    EXPECT_FALSE(checkBox("CheckBox4")->isEnabled()) << "by pixels is a choice of the fit";
    checkBox("CheckBox2")->click();
    EXPECT_TRUE(checkBox("CheckBox4")->isEnabled());
    button("BitBtn3")->click();
    ASSERT_TRUE(messages.empty());

    // What the window wrote is the conversion of the picture fitted by look, in the colours of
    // the colour boxes, to 86 glyphs a band.
    FontBytes font;
    std::copy(drawn.font.begin(), drawn.font.end(), font.begin());
    const FitResult fit =
        FitFont(font, {.target = FitTarget(90, 10), .colours = {clBlue, clBlack, clWhite, clRed}});
    ASSERT_EQ(FitTarget(90, 10), 86);
    ExportSet fitted = drawn;
    std::copy(fit.font.begin(), fit.font.end(), fitted.font.begin());
    fitted.write(dir / "fitted");
    EXPECT_EQ(ReadBytes(dir / "pic.dat"), Trelk2dat(dir / "fitted", 10));

    for (const char *count : {"StaticText6", "StaticText10", "StaticText11", "StaticText12"})
        EXPECT_LE(form.widget<QLabel>(count)->text().toInt(), 86) << count;
    EXPECT_EQ(TextColour(form.widget<QLabel>("Label3")), QColor(255, 255, 255));
    EXPECT_TRUE(std::equal(drawn.font.begin(), drawn.font.end(), Store.InputCharsets.begin()))
        << "the store keeps the drawing";
    EXPECT_EQ(Picture(form.control<TImage>("Image1")), inputBefore);
    EXPECT_TRUE(status().contains(QStringLiteral("fitted by look to 86 glyphs a charset, ")));
    EXPECT_TRUE(status().contains(
        QStringLiteral("%1 pixels differ from the picture: ").arg(fit.changedPixels)))
        << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("positions merged")));

    // By pixels: the fit of the fewest changed pixels.
    checkBox("CheckBox4")->click();
    button("BitBtn3")->click();
    const FitResult byPixels = FitFont(font, {.target = 86, .metric = FitMetric::Pixels});
    ASSERT_NE(byPixels.font, fit.font);
    std::copy(byPixels.font.begin(), byPixels.font.end(), fitted.font.begin());
    fitted.write(dir / "fitted");
    EXPECT_EQ(ReadBytes(dir / "pic.dat"), Trelk2dat(dir / "fitted", 10));
    EXPECT_TRUE(status().contains(QStringLiteral("fitted by pixels to 86 glyphs a charset, ")))
        << status().toStdString();
    checkBox("CheckBox4")->click();

    // Unticked, the conversion is the plain one again.
    checkBox("CheckBox2")->click();
    button("BitBtn3")->click();
    EXPECT_EQ(ReadBytes(dir / "pic.dat"), Trelk2dat(dir / "pic", 10));
    EXPECT_EQ(form.widget<QLabel>("StaticText10")->text(), QStringLiteral("120"));
}

TEST_F(Form1OutputTest, ExtraGlyphsOverAPictureAreSaidAndOutlined)
{
    ColouredPooledSet({40, 1, 1, 1}).write(dir / "pic");
    loadSet(dir / "pic");
    auto *extra = form.control<TUpDown>("UpDown2");
    for (int i = 0; i < 118; ++i)
        extra->ClickUp(); // 128 extra glyphs: slots 0 to 95 of every charset
    button("BitBtn3")->click();

    // Every visible position shows an extra glyph (all zero: no extra font was loaded), which
    // differs from all but the zero glyphs the bands 1-3 draw.
    const Bytes dat = ReadBytes(dir / "pic.dat");
    const Bytes font = ReadBytes(dir / "pic.FNT");
    const ImageMarks &overwritten = output()->Marks(TForm1::OverwrittenCells);
    EXPECT_EQ(overwritten.cells.size(), 960u);
    AssertNotNearPalette(overwritten.colour);
    EXPECT_TRUE(status().contains(QStringLiteral("960 overwritten by extra glyphs")))
        << status().toStdString();
    EXPECT_TRUE(status().endsWith(QStringLiteral("slots 0-95 hold empty glyphs: no extra font is "
                                                 "loaded")))
        << status().toStdString();
    EXPECT_FALSE(DifferingPositions(dat, font).empty());
    EXPECT_EQ(TextColour(form.widget<QLabel>("Label2")), QColor(255, 255, 255))
        << "the counts' rule is the limit's alone";
    EXPECT_TRUE(output()->Marks(TForm1::ChangedCells).cells.empty()) << "until asked";
}

TEST_F(Form1OutputTest, ShowChangedCellsOutlinesWhereNameDatDiffersFromTheDrawing)
{
    ColouredPooledSet({40, 140, 20, 1}).write(dir / "pic"); // band 1 has more glyphs than slots
    loadSet(dir / "pic");
    button("BitBtn3")->click();
    EXPECT_TRUE(status().contains(QStringLiteral("show the nearest stored glyph")))
        << status().toStdString();

    const std::set<int> differing =
        DifferingPositions(ReadBytes(dir / "pic.dat"), ReadBytes(dir / "pic.FNT"));
    ASSERT_FALSE(differing.empty());
    checkBox("CheckBox3")->click();
    const ImageMarks &changed = output()->Marks(TForm1::ChangedCells);
    EXPECT_EQ(OutlinedPositions(changed), differing);
    AssertNotNearPalette(changed.colour);

    // The readout says why a position differs: here, its charset's slots ran out, or an
    // extra glyph took the slot.
    std::map<QString, int> why;
    for (const int p : differing) {
        const QPointF at(p % 32 * 8 + 1, p / 32 * 8 + 1);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(WidgetOf(*output()), &move);
        ++why[form.widget<QLabel>("StaticText18")->text().section(QLatin1Char('\n'), -1)];
    }
    EXPECT_EQ(why.size(), 2u);
    EXPECT_GT(why[QStringLiteral("Nearest: its output charset has over 128 glyphs")], 0);
    EXPECT_GT(why[QStringLiteral("Overwritten by an extra glyph in pic.dat")], 0);

    checkBox("CheckBox3")->click();
    EXPECT_TRUE(output()->Marks(TForm1::ChangedCells).cells.empty());
}

TEST_F(Form1OutputTest, KeptCellsAreOutlinedOnBothPicturesAndTheFitKeepsThemAsTrelk2datDoes)
{
    const std::string base = dir / "kept";
    ColouredPooledSet({200, 120, 60, 150}).write(base);
    loadSet(base + ".FNT");
    TImage *input = form.control<TImage>("Image1");
    // A right click or a Ctrl+click keeps a cell; another lets it go.
    const auto click = [&](int row, int column, Qt::MouseButton button,
                           Qt::KeyboardModifiers keys) {
        const QPointF at(column * 8 + 3, row * 8 + 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, button, button, keys);
        QCoreApplication::sendEvent(WidgetOf(*input), &press);
    };
    click(0, 0, Qt::RightButton, Qt::NoModifier);
    click(1, 3, Qt::LeftButton, Qt::ControlModifier);
    click(2, 5, Qt::RightButton, Qt::NoModifier);
    click(6, 5, Qt::LeftButton, Qt::NoModifier); // a plain click keeps nothing
    click(1, 3, Qt::RightButton, Qt::NoModifier);
    const std::set<int> kept{0, 2 * 32 + 5};
    EXPECT_EQ(OutlinedPositions(input->Marks(TForm1::KeptCells)), kept);
    EXPECT_EQ(OutlinedPositions(output()->Marks(TForm1::KeptCells)), kept);
    EXPECT_NE(input->Marks(TForm1::KeptCells).colour, output()->Marks(TForm1::ChangedCells).colour);
    EXPECT_TRUE(status().startsWith("Kept 2 cells with their 2 glyphs")) << status().toStdString();

    checkBox("CheckBox2")->click();
    button("BitBtn3")->click();
    EXPECT_TRUE(status().contains("keeping 2 cells with their 2 glyphs")) << status().toStdString();
    const Bytes shown = ReadBytes(base + ".dat");
    const RunResult run = RunTrelk2dat(
        {"-q", "--fit", "--keep", "0:0", "--keep", "2:5", "-o", dir / "cli.dat", base + ".SCR"});
    EXPECT_NE(run.status, 1) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "cli.dat") == shown);
    const std::set<int> differing = DifferingPositions(shown, ReadBytes(base + ".FNT"));
    EXPECT_FALSE(differing.empty());
    for (const int p : kept)
        EXPECT_EQ(differing.count(p), 0u) << p;

    // The same set read again keeps them; another set lets them go.
    loadSet(base + ".SCR");
    EXPECT_EQ(OutlinedPositions(input->Marks(TForm1::KeptCells)), kept);
    const std::string other = dir / "other";
    ColouredPooledSet({20, 20, 20, 20}).write(other);
    loadSet(other + ".FNT");
    EXPECT_TRUE(input->Marks(TForm1::KeptCells).cells.empty());
    EXPECT_TRUE(output()->Marks(TForm1::KeptCells).cells.empty());
}

TEST_F(Form1OutputTest, ARightDragKeepsARectangleThatTrelk2datKeepsFromTheStatusLine)
{
    const std::string base = dir / "kept";
    ColouredPooledSet({200, 120, 60, 150}).write(base);
    loadSet(base + ".FNT");
    TImage *input = form.control<TImage>("Image1");
    const auto send = [&](QEvent::Type type, int row, int column, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        const QPointF at(column * 8 + 4, row * 8 + 4);
        QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(WidgetOf(*input), &event);
    };
    const auto drag = [&](int row, int column, int toRow, int toColumn) {
        send(QEvent::MouseButtonPress, row, column, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseMove, toRow + 2, toColumn + 1, Qt::NoButton, Qt::RightButton);
        send(QEvent::MouseMove, toRow, toColumn, Qt::NoButton, Qt::RightButton); // and back
        send(QEvent::MouseButtonRelease, toRow, toColumn, Qt::RightButton, Qt::NoButton);
    };
    const auto keepArguments = [&] {
        std::vector<std::string> arguments;
        const std::regex keep("--keep ([0-9:-]+)");
        // The whole line: a long one shows its start and end, with all of it as its hint.
        const auto *line = form.control<TLabel>("StaticText19");
        const std::string said = line->Hint().empty() ? line->Caption() : line->Hint();
        for (auto at = std::sregex_iterator(said.begin(), said.end(), keep);
             at != std::sregex_iterator(); ++at)
            arguments.insert(arguments.end(), {"--keep", (*at)[1].str()});
        return arguments;
    };

    drag(3, 7, 0, 0); // a 4 x 8 region at the top left, dragged either way
    EXPECT_EQ(OutlinedPositions(input->Marks(TForm1::KeptCells)).size(), 32u);
    EXPECT_EQ(keepArguments(), (std::vector<std::string>{"--keep", "0-3:0-7"}));
    drag(1, 1, 2, 2); // begun on a kept cell: lets the rectangle go
    drag(20, 30, 20, 30);
    EXPECT_EQ(OutlinedPositions(input->Marks(TForm1::KeptCells)).size(), 32u - 4 + 1);
    const std::vector<std::string> shown = keepArguments();
    EXPECT_EQ(shown.size(), 2u * 5) << status().toStdString();

    // What the status line says keeps the same cells in trelk2dat as in the window.
    checkBox("CheckBox2")->click();
    button("BitBtn3")->click();
    std::vector<std::string> arguments{"-q", "--fit", "-o", dir / "cli.dat", base + ".SCR"};
    arguments.insert(arguments.end(), shown.begin(), shown.end());
    const RunResult run = RunTrelk2dat(arguments);
    EXPECT_NE(run.status, 1) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "cli.dat") == ReadBytes(base + ".dat"));

    // Ctrl+K copies the arguments; Esc lets every cell go.
    form.Show();
    form.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    QTest::keyClick(form.window(), Qt::Key_K, Qt::ControlModifier);
    std::string copied;
    for (const std::string &argument : shown)
        copied += (copied.empty() ? "" : " ") + argument;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
    QTest::keyClick(form.window(), Qt::Key_Escape);
    EXPECT_TRUE(input->Marks(TForm1::KeptCells).cells.empty());
    EXPECT_TRUE(status().startsWith(QStringLiteral("No cell is kept"))) << status().toStdString();
}

TEST_F(Form1OutputTest, CellsKeptOnTheCommandLineAreTheFirstSetsToKeep)
{
    ColouredPooledSet({200, 120, 60, 150}).write(dir / "first");
    ColouredPooledSet({20, 20, 20, 20}).write(dir / "second");
    std::vector<ScreenPosition> cells;
    ASSERT_EQ(TakeKeptCells("0-1:30-31", cells), "");
    form.KeepCells(cells); // before any set is loaded, as at start
    loadSet(dir / "first.SCR");
    TImage *input = form.control<TImage>("Image1");
    EXPECT_EQ(OutlinedPositions(input->Marks(TForm1::KeptCells)), (std::set<int>{30, 31, 62, 63}));
    loadSet(dir / "second.SCR");
    EXPECT_TRUE(input->Marks(TForm1::KeptCells).cells.empty());
}
