#include "app/tform1_layout.h"
#include "core/work_store.h"
#include "form_support.h"
#include "platform/widgets/tcolorbox.h"
#include "platform/widgets/timage.h"
#include "platform/widgets/tupdown.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

/// A set whose bands use 86, 87, 20 and 128 distinct glyphs.
ExportSet CountedSet()
{
    ExportSet set;
    const int distinct[4] = {86, 87, 20, 128};
    for (int k = 0; k < 4; ++k) {
        int n = 0;
        for (int row = k; row < 32; row += 4)
            for (int c = 0; c < 32; ++c, ++n)
                set.setGlyph(row, c,
                             NumberedGlyph(static_cast<std::uint32_t>(k * 1000 + n % distinct[k])));
    }
    return set;
}

class Form1Test : public StoreTest
{
protected:
    TempDir dir;
    TestForm1 form;

    void loadSet(const std::string &picked)
    {
        DialogAnswer answer(picked);
        form.BitBtn1->click();
    }
    QImage picture(TImage *image) const { return image->Picture(); }
};

} // namespace

TEST_F(Form1Test, StartsWithTheDesignedCaptionsAndNumbers)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("The Trelk Screen Converter"));
    EXPECT_EQ(form.size(), QSize(1019, 560));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("86"));
    EXPECT_EQ(form.Label6->text(), QStringLiteral("10"));
    EXPECT_EQ(form.UpDown1->Position(), 86);
    EXPECT_EQ(form.UpDown2->Position(), 10);
    EXPECT_EQ(form.BitBtn3->text(), QStringLiteral("Convert and Save in the right format"));
    EXPECT_EQ(
        form.LabeledEdit4Label->text(),
        QStringLiteral("Load & Add Extra Font during the Conversion (Add the Constant chars to "
                       "FONTS #00-#03 for example: BOMS, LEDGES etc.)"));
    EXPECT_FALSE(form.LabeledEdit4->isEnabled());
    EXPECT_EQ(form.ColorBox1->Selected(), clBlue);
    EXPECT_EQ(form.ColorBox2->Selected(), clBlack);
    EXPECT_EQ(form.ColorBox3->Selected(), clWhite);
    EXPECT_EQ(form.ColorBox4->Selected(), clRed);
    EXPECT_EQ(form.ColorBox1->currentText(), QStringLiteral("clBlue"));
    EXPECT_EQ(form.ColorBox1->count(), 16 + 4 + 30);
    for (QLabel *count :
         {form.StaticText6, form.StaticText10, form.StaticText11, form.StaticText12})
        EXPECT_EQ(count->text(), QStringLiteral("0"));
    EXPECT_EQ(form.OpenDialog1.InitialDir, QCoreApplication::applicationFilePath());
    EXPECT_EQ(picture(form.Image1).size(), QSize(256, 240));
    EXPECT_EQ(picture(form.Image1).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{})) << "the palette is black until a load";
}

TEST_F(Form1Test, NoTwoControlsOverlapAndEveryCaptionFitsItsPlace)
{
    std::vector<std::pair<QString, QRect>> placed;
    for (const ControlPlace &place : Form1Layout()) {
        const auto *widget = form.findChild<QWidget *>(QString::fromLatin1(place.name));
        ASSERT_NE(widget, nullptr) << place.name;
        placed.emplace_back(widget->objectName(), widget->geometry());
        EXPECT_TRUE(QRect(0, 0, 1019, 560).contains(widget->geometry())) << place.name;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            EXPECT_LE(label->width(), place.width + 2) << place.name;
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                << placed[i].first.toStdString() << " overlaps " << placed[j].first.toStdString();
}

TEST_F(Form1Test, SpinButtonsWriteTheirPositionIntoTheLabelsWithinTheirBounds)
{
    form.UpDown1->ClickUp();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("87"));
    form.UpDown1->ClickDown();
    form.UpDown1->ClickDown();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("85"));

    for (int i = 0; i < 200; ++i)
        form.UpDown1->ClickUp();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("128"));
    form.Label1->setText(QStringLiteral("x")); // an arrow that moves nothing raises no event
    form.UpDown1->ClickUp();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("x"));

    for (int i = 0; i < 20; ++i)
        form.UpDown2->ClickDown();
    EXPECT_EQ(form.Label6->text(), QStringLiteral("1"));
    form.Label6->setText(QStringLiteral("y"));
    form.UpDown2->ClickDown();
    EXPECT_EQ(form.Label6->text(), QStringLiteral("y"));
    form.UpDown2->findChild<QToolButton *>(QStringLiteral("up"))->click();
    EXPECT_EQ(form.Label6->text(), QStringLiteral("2"));
}

TEST_F(Form1Test, LoadingShowsTheFontPathAndTheInputPictureInTheBoxColours)
{
    CountedSet().write(dir / "pic");
    form.ColorBox1->Pick(clYellow);
    loadSet(dir / "pic.scr");
    EXPECT_EQ(form.LabeledEdit1->text().toStdString(), dir / "pic.FNT");
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{clYellow, clBlack, clWhite, clRed}));
    EXPECT_EQ(form.OpenDialog1.FileName.toStdString(), dir / "pic.scr");
    EXPECT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
    EXPECT_EQ(picture(form.Image2).pixel(0, 0), qRgb(255, 255, 255)) << "no output yet";

    // A cancelled dialog still takes the colours but redraws nothing.
    const QImage before = picture(form.Image1);
    form.ColorBox3->setCurrentIndex(form.ColorBox3->findText(QStringLiteral("clLime")));
    DialogAnswer cancel("");
    form.BitBtn1->click();
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(Store.Palette[2], clLime);
    EXPECT_EQ(picture(form.Image1), before);
}

TEST_F(Form1Test, ConvertingShowsCountsWithRedCaptionsAboveTheLimit)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic.COL");
    form.BitBtn3->click();

    EXPECT_EQ(ReadBytes(dir / "pic.dat").size(), 5206u);
    EXPECT_EQ(form.StaticText6->text(), QStringLiteral("86"));
    EXPECT_EQ(form.StaticText10->text(), QStringLiteral("87"));
    EXPECT_EQ(form.StaticText11->text(), QStringLiteral("20"));
    EXPECT_EQ(form.StaticText12->text(), QStringLiteral("128"));
    EXPECT_EQ(TextColour(form.Label2), White) << "a count equal to the limit is not marked";
    EXPECT_EQ(TextColour(form.Label3), Red);
    EXPECT_EQ(TextColour(form.Label4), White);
    EXPECT_EQ(TextColour(form.Label5), Red);
    EXPECT_EQ(picture(form.Image2), picture(form.Image1)) << "the output picture is the input";
    EXPECT_TRUE(messages.empty());

    // Raising the limit changes no caption until the next conversion, which repeats the first.
    form.UpDown1->ClickUp();
    EXPECT_EQ(TextColour(form.Label3), Red);
    form.BitBtn3->click();
    EXPECT_EQ(TextColour(form.Label3), White);
    EXPECT_EQ(form.StaticText10->text(), QStringLiteral("87"));
}

TEST_F(Form1Test, AColourChangeRedrawsTheInputPreviewOnly)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic");
    form.BitBtn3->click();
    const QImage output = picture(form.Image2);
    ASSERT_TRUE(form.ColorBox1->Pick(clFuchsia));
    EXPECT_EQ(Store.Palette[0], clFuchsia);
    EXPECT_EQ(picture(form.Image2), output);
    EXPECT_NE(picture(form.Image1), output);
}

TEST_F(Form1Test, AColourChosenBeforeAnyLoadPaintsTheEmptyPicture)
{
    form.ColorBox2->Pick(clGreen); // Palette[1]; the empty input shows Palette[0], still black
    EXPECT_EQ(picture(form.Image1).pixel(100, 100), qRgb(0, 0, 0));
    form.ColorBox1->Pick(clAqua);
    EXPECT_EQ(picture(form.Image1).pixel(100, 100), qRgb(0, 255, 255));
    EXPECT_EQ(Store.Palette, (std::array<TColor, 4>{clAqua, clGreen, clBlack, clBlack}));
}

TEST_F(Form1Test, ConvertingAnIncompleteSetSaysSoAndChangesNothingElse)
{
    CountedSet().write(dir / "good");
    loadSet(dir / "good");
    form.BitBtn3->click();
    ASSERT_EQ(TextColour(form.Label3), Red);
    ::unlink((dir / "good.dat").c_str());

    ExportSet broken = CountedSet();
    broken.screen.pop_back();
    broken.write(dir / "broken");
    loadSet(dir / "broken.FNT");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Bad size of the *.SCR file! Must be 960 bytes.");
    EXPECT_EQ(form.LabeledEdit1->text().toStdString(), dir / "broken.FNT");

    messages.clear();
    form.BitBtn3->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Load a complete set of *.FNT, *.SCR and *.COL files first.");
    EXPECT_EQ(TextColour(form.Label3), White);
    EXPECT_EQ(form.StaticText10->text(), QStringLiteral("87")) << "the counts stay";
    EXPECT_FALSE(Exists(dir / "broken.dat"));
    EXPECT_FALSE(Exists(dir / "good.dat"));
}

TEST_F(Form1Test, AFailedWriteIsReportedAfterTheCounts)
{
    CountedSet().write(dir / "pic");
    loadSet(dir / "pic.SCR");
    ASSERT_EQ(::mkdir((dir / "pic.dat").c_str(), 0755), 0);
    QString countWhenReported;
    SetMessageHandler([&](const MessageRequest &m) {
        messages.push_back(m);
        countWhenReported = form.StaticText10->text();
    });
    form.BitBtn3->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Cannot write the output file \"" + (dir / "pic.dat") + "\": Is a directory.");
    EXPECT_EQ(countWhenReported, QStringLiteral("87"));
    EXPECT_EQ(TextColour(form.Label3), Red);
}

TEST_F(Form1Test, TheExtraFontFieldFollowsTheCheckBoxAndShowsTheAcceptedFont)
{
    WriteBytes(dir / "constants.bin", Bytes(1024, 0x77));
    DialogAnswer answer(dir / "constants.bin");
    form.Button5->click();
    EXPECT_EQ(form.LabeledEdit4->text().toStdString(), dir / "constants.bin");
    EXPECT_FALSE(form.LabeledEdit4->isEnabled());
    EXPECT_EQ(Store.ExtraFont[0], 0x77);

    form.CheckBox1->click();
    EXPECT_TRUE(form.LabeledEdit4->isEnabled());
    EXPECT_TRUE(form.LabeledEdit4Label->isEnabled());
    form.CheckBox1->click();
    EXPECT_FALSE(form.LabeledEdit4Label->isEnabled());
}

TEST_F(Form1Test, DroppedFilesLoadAsIfPickedInTheirDialogs)
{
    CountedSet().write(dir / "dropped");
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x11));
    const auto dropFile = [&](const std::string &path, QPoint at) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // Qt hands a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &drop);
    };
    dropFile(dir / "dropped.SCR", PlaceOf("Image1").center());
    EXPECT_EQ(form.OpenDialog1.FileName.toStdString(), dir / "dropped.SCR");
    EXPECT_EQ(form.LabeledEdit1->text().toStdString(), dir / "dropped.FNT");
    EXPECT_TRUE(Store.ColoursLoaded);
    EXPECT_EQ(Store.Palette[0], clBlue);

    dropFile(dir / "extra.fnt", PlaceOf("LabeledEdit4").center());
    EXPECT_EQ(form.OpenDialog4.FileName.toStdString(), dir / "extra.fnt");
    EXPECT_EQ(form.LabeledEdit4->text().toStdString(), dir / "extra.fnt");
    EXPECT_EQ(Store.ExtraFont[5], 0x11);
}
