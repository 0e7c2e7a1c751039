#include "core/work_store.h"
#include "form_support.h"
#include "platform/widgets/timage.h"

#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class Form2Test : public StoreTest
{
protected:
    TestForm1 form;

    /// Clicks S button k and hands the viewer it opened to inspect while it is shown.
    void openViewer(int k, const std::function<void(TForm2 &)> &inspect)
    {
        form.onModal = [&](QDialog &dialog) {
            auto *viewer = dynamic_cast<TForm2 *>(&dialog);
            ASSERT_NE(viewer, nullptr);
            ASSERT_EQ(viewer, Form2);
            inspect(*viewer);
        };
        QPushButton *const buttons[] = {form.Button1, form.Button2, form.Button3, form.Button4};
        buttons[k]->click();
    }

    static void moveMouse(TForm2 &viewer, int x, int y)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewer.Image1, &event);
    }
};

} // namespace

TEST_F(Form2Test, BeforeAnyConversionTheSheetIsAnEmptyGrid)
{
    openViewer(0, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.windowTitle(),
                  QStringLiteral("0 Chars is used in Charset #00 (max.128 chars)"));
        EXPECT_EQ(viewer.StaticText2->text(), QStringLiteral("255"));
        EXPECT_EQ(viewer.StaticText1->text(), QStringLiteral("Code:"));
        const QImage sheet = viewer.Image1->Picture();
        ASSERT_EQ(sheet.size(), QSize(143, 71));
        EXPECT_EQ(sheet.pixel(8, 0), qRgb(255, 255, 0));
        EXPECT_EQ(sheet.pixel(0, 62), qRgb(255, 255, 0));
        EXPECT_EQ(sheet.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(viewer.Image1->size(), QSize(572, 284));
    });
    EXPECT_EQ(form.modalCount, 1);
}

TEST_F(Form2Test, CaptionKeepsTheFullCountAndTheSheetShowsTheUsedGlyphs)
{
    Store.Palette = {clBlue, clBlack, clWhite, clRed};
    Store.UsedCount = {5, 17, 75, 200};
    Store.OutputCharsets.fill(0xFF);
    openViewer(2, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.windowTitle(),
                  QStringLiteral("75 Chars is used in Charset #02 (max.128 chars)"));
        const QImage sheet = viewer.Image1->Picture();
        EXPECT_EQ(sheet.pixel(9 * 10, 9 * 4), qRgb(255, 0, 0)) << "glyph 74";
        EXPECT_EQ(sheet.pixel(9 * 11, 9 * 4), qRgb(255, 255, 255)) << "no glyph 75";
    });
    openViewer(3, [](TForm2 &viewer) {
        EXPECT_EQ(viewer.windowTitle(),
                  QStringLiteral("200 Chars is used in Charset #03 (max.128 chars)"));
        EXPECT_EQ(viewer.Image1->Picture().pixel(142, 70), qRgb(255, 0, 0)) << "all 128 cells";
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
        const Case cases[] = {{0, 0, "0"},       {35, 35, "0"},    {36, 0, "1"},   {0, 36, "16"},
                              {571, 283, "127"}, {300, 100, "40"}, {-35, 35, "0"}, {-36, 0, "-1"}};
        for (const Case &c : cases) {
            moveMouse(viewer, c.x, c.y);
            EXPECT_EQ(viewer.StaticText2->text(), QString::fromLatin1(c.code)) << c.x << "," << c.y;
        }
    });
    // A second viewer starts afresh.
    openViewer(
        1, [](TForm2 &viewer) { EXPECT_EQ(viewer.StaticText2->text(), QStringLiteral("255")); });
    EXPECT_EQ(form.modalCount, 2);
}
