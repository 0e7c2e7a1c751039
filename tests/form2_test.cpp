/*
 * Opens the charset viewer from the main window's S buttons and checks its caption, glyph sheet,
 * code readout and the outlines on the output preview. openViewer sets a callback that the test
 * window runs in place of a modal wait, so code inside it sees the viewer open and code after the
 * call sees what is left of it. Mouse moves go to the Qt widget in enlarged pixels, 36 to a cell,
 * while sheet pixels are counted unenlarged, 9 to a cell. Counts, palette and charsets come from
 * the shared Store, filled directly or through a conversion.
 */
#include "core/work_store.h"
#include "form_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class Form2Test : public StoreTest
{
protected:
    // Declared before the form, so the settings path is redirected before the window is made and
    // the folder outlives it.
    PrivateSettings settings;
    TestForm1 form;

    /// Clicks S button k and hands the viewer it opened to inspect while it is shown.
    void openViewer(int k, const std::function<void(TForm2 &)> &inspect)
    {
        form.onModal = [&](TForm &shown) {
            auto *viewer = dynamic_cast<TForm2 *>(&shown);
            ASSERT_NE(viewer, nullptr);
            ASSERT_EQ(viewer, Form2);
            inspect(*viewer);
        };
        const char *const buttons[] = {"Button1", "Button2", "Button3", "Button4"};
        NativeOf<QPushButton>(*form.control(buttons[k]))->click();
    }

    static void moveMouse(TForm2 &viewer, int x, int y)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(WidgetOf(*Find(viewer, "Image1")), &event);
    }
    static std::string readout(const TForm2 &viewer)
    {
        return Find<TLabel>(viewer, "StaticText2")->Caption();
    }
    static QImage sheet(const TForm2 &viewer) { return Picture(Find<TImage>(viewer, "Image1")); }
};

} // namespace

TEST_F(Form2Test, BeforeAnyConversionTheSheetIsAnEmptyGrid)
{
    openViewer(0, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.Caption(), "0 Chars is used in Charset #00 (max.128 chars)");
        EXPECT_EQ(WindowOf(viewer)->windowTitle(),
                  QStringLiteral("0 Chars is used in Charset #00 (max.128 chars)"));
        EXPECT_EQ(readout(viewer), "255");
        EXPECT_EQ(NativeOf<QLabel>(*Find(viewer, "StaticText2"))->text(), QStringLiteral("255"));
        EXPECT_EQ(Find<TLabel>(viewer, "StaticText1")->Caption(), "Code:");
        const QImage picture = sheet(viewer);
        // 16 columns and 8 rows of 8-pixel cells with one-pixel lines between them: 16 * 8 + 15 =
        // 143 and 8 * 8 + 7 = 71. So x 8 is the first vertical line and y 62 the seventh
        // horizontal one.
        ASSERT_EQ(picture.size(), QSize(143, 71));
        EXPECT_EQ(picture.pixel(8, 0), qRgb(255, 255, 0));
        EXPECT_EQ(picture.pixel(0, 62), qRgb(255, 255, 0));
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
        auto *image = Find<TImage>(viewer, "Image1");
        EXPECT_EQ(image->Bounds(), (TRect{0, 0, 572, 284}));
        EXPECT_EQ(WidgetOf(*image)->size(), QSize(572, 284));
        // Shown four times enlarged, pixel for pixel.
        const ShownPicture &shown = image->Shown();
        ASSERT_EQ(shown.width, 572);
        ASSERT_EQ(shown.height, 284);
        for (const auto &[x, y] : {std::pair{8, 0}, {0, 62}, {0, 0}, {142, 70}, {100, 33}}) {
            const TColor pixel = RGB(qRed(picture.pixel(x, y)), qGreen(picture.pixel(x, y)),
                                     qBlue(picture.pixel(x, y)));
            // The first and last pixel of the 4 by 4 block are compared, where blending with
            // neighbours would show.
            EXPECT_EQ(shown.Pixel(4 * x, 4 * y), pixel) << x << "," << y;
            EXPECT_EQ(shown.Pixel(4 * x + 3, 4 * y + 3), pixel) << x << "," << y;
        }
    });
    EXPECT_EQ(form.modalCount, 1);
}

TEST_F(Form2Test, CaptionKeepsTheFullCountAndTheSheetShowsTheUsedGlyphs)
{
    Store.Palette = {clBlue, clBlack, clWhite, clRed};
    Store.UsedCount = {5, 17, 75, 200};
    // All bits set make every two-bit pixel 3, the fourth palette colour, so a drawn glyph is
    // solid red.
    Store.OutputCharsets.fill(0xFF);
    openViewer(2, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.Caption(), "75 Chars is used in Charset #02 (max.128 chars)");
        // Glyph 74 is the last of 75: 74 = 4 * 16 + 10 puts it in row 4, column 10.
        EXPECT_EQ(sheet(viewer).pixel(9 * 10, 9 * 4), qRgb(255, 0, 0)) << "glyph 74";
        EXPECT_EQ(sheet(viewer).pixel(9 * 11, 9 * 4), qRgb(255, 255, 255)) << "no glyph 75";
    });
    openViewer(3, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.Caption(), "200 Chars is used in Charset #03 (max.128 chars)");
        // A count over 128 is clipped for the sheet but not for the caption.
        EXPECT_EQ(sheet(viewer).pixel(142, 70), qRgb(255, 0, 0)) << "all 128 cells";
    });
}

TEST_F(Form2Test, ReadoutShowsTheCodeOfTheCellUnderThePointer)
{
    openViewer(1, [](TForm2 &viewer) {
        struct Case
        {
            int x, y;
            const char *code;
        };
        // The code is 16 * (y / 36) + x / 36: (300,100) gives 32 + 8 = 40. Division rounds towards
        // zero, so x -35 still reads 0 and -36 is the first to read -1.
        const Case cases[] = {{0, 0, "0"},       {35, 35, "0"},    {36, 0, "1"},   {0, 36, "16"},
                              {571, 283, "127"}, {300, 100, "40"}, {-35, 35, "0"}, {-36, 0, "-1"}};
        for (const Case &c : cases) {
            moveMouse(viewer, c.x, c.y);
            EXPECT_EQ(readout(viewer), c.code) << c.x << "," << c.y;
        }
    });
    // A second viewer starts afresh.
    openViewer(1, [](TForm2 &viewer) { EXPECT_EQ(readout(viewer), "255"); });
    EXPECT_EQ(form.modalCount, 2);
}

TEST_F(Form2Test, TheViewerReferenceDoesNotOutliveItsWindow)
{
    QPointer<QWidget> window;
    openViewer(0, [&window](TForm2 &viewer) {
        window = WindowOf(viewer);
        viewer.Close();
    });
    // The deletion may still be queued after the modal call; WaitFor runs the event loop and the
    // deferred deletes.
    EXPECT_TRUE(WaitFor([] { return Form2 == nullptr; }));
    EXPECT_TRUE(window.isNull()) << "the window went with the viewer";
}

TEST_F(Form2Test, PointingAtAGlyphOutlinesItsUsesOnTheOutputPreview)
{
    TempDir dir;
    ExportSet set; // band 0 shows glyph 0 everywhere but at (4,3) and (8,7)
    // Rows 4 and 8 both belong to band 0, so the two equal glyphs share one slot of charset 0, the
    // first after glyph 0.
    set.setGlyph(4, 3, 0x1111111111111111u);
    set.setGlyph(8, 7, 0x1111111111111111u);
    set.write(dir / "pic");
    {
        DialogAnswer answer(dir / "pic");
        form.control<TButton>("BitBtn1")->Click();
    }
    form.control<TButton>("BitBtn3")->Click();
    auto *output = form.control<TImage>("Image2");
    const auto uses = [output] { return output->Marks(TForm1::GlyphUses).cells; };

    openViewer(0, [&](TForm2 &viewer) {
        // The ten extra glyphs took slots 86 to 95; the viewer outlines their cells.
        const ImageMarks &extra = Find<TImage>(viewer, "Image1")->Marks(0);
        ASSERT_EQ(extra.cells.size(), 10u);
        // 86 = 5 * 16 + 6 and 95 = 5 * 16 + 15, so both lie in row 5, in unenlarged sheet pixels.
        EXPECT_EQ(extra.cells.front(), (TRect{9 * 6, 9 * 5, 8, 8}));
        EXPECT_EQ(extra.cells.back(), (TRect{9 * 15, 9 * 5, 8, 8}));

        moveMouse(viewer, 36 + 5, 5); // slot 1
        // Row 4, column 3 is x 24, y 32 in the preview, and row 8, column 7 is x 56, y 64.
        EXPECT_EQ(uses(), (std::vector<TRect>{{24, 32, 8, 8}, {56, 64, 8, 8}}));
        moveMouse(viewer, 5, 5); // slot 0: the other 254 positions of band 0
        EXPECT_EQ(uses().size(), 254u);
        const TColor colour = output->Marks(TForm1::GlyphUses).colour;
        for (const TColor shown : Store.Palette)
            EXPECT_NE(colour, ColorToRGB(shown));
        moveMouse(viewer, 5, 300); // below the cells
        EXPECT_TRUE(uses().empty());
        // Brings outlines back, so that the check after the viewer has something to see removed.
        moveMouse(viewer, 36 + 5, 5);
    });
    EXPECT_TRUE(uses().empty()) << "the outlines go with the viewer";
}

TEST_F(Form2Test, TheHoveredCodeIsGivenOncePerCell)
{
    openViewer(0, [](TForm2 &viewer) {
        std::vector<int> given;
        // The window's own handler is kept and called on, so the main window still gets the codes.
        const auto window = viewer.OnCodeHovered;
        viewer.OnCodeHovered = [&](int code) {
            given.push_back(code);
            window(code);
        };
        moveMouse(viewer, 36 + 5, 5);
        moveMouse(viewer, 36 + 30, 30); // the same cell
        EXPECT_EQ(given, std::vector<int>{1});
        moveMouse(viewer, 5, 40);
        moveMouse(viewer, 5, 300); // below the cells
        moveMouse(viewer, 200, 300);
        EXPECT_EQ(given, (std::vector<int>{1, 16, -1}));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(WidgetOf(*Find(viewer, "Image1")), &leave);
        EXPECT_EQ(given.size(), 3u) << "left from no cell";
        moveMouse(viewer, 36 + 5, 5);
        QCoreApplication::sendEvent(WidgetOf(*Find(viewer, "Image1")), &leave);
        // Leaving forgets the cell, so coming back to it gives 1 again.
        moveMouse(viewer, 36 + 6, 6); // back over the cell it left
        EXPECT_EQ(given, (std::vector<int>{1, 16, -1, 1, -1, 1}));
    });
}
