// The main window and the files of the loaded set on disk: read again when they change, an
// incomplete set while one is gone, never a conversion of what the files no longer hold.

#include "app/set_files.h"
#include "core/work_store.h"
#include "form_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

ExportSet NumberedSet(std::uint32_t first)
{
    ExportSet set;
    for (int row = 0; row < 32; ++row)
        for (int c = 0; c < 32; ++c)
            set.setGlyph(row, c,
                         NumberedGlyph(first + static_cast<std::uint32_t>((row * 32 + c) % 50)));
    for (std::size_t i = 0; i < set.screen.size(); ++i)
        set.screen[i] = static_cast<std::uint8_t>(i * 7);
    return set;
}

/// Writes bytes to path the way many editors save: into a new file that is then renamed
/// over the old one.
void ReplaceFile(const std::string &path, const Bytes &bytes)
{
    WriteBytes(path + ".new", bytes);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

class Form1DiskTest : public StoreTest
{
protected:
    PrivateSettings settings;
    TempDir dir;
    TestForm1 form;

    QString status() const { return form.widget<QLabel>("StaticText19")->text(); }
    QPushButton *button(const char *name) const { return form.widget<QPushButton>(name); }
    void loadSet(const std::string &picked)
    {
        DialogAnswer answer(picked);
        button("BitBtn1")->click();
    }
    bool storeHolds(const ExportSet &set) const
    {
        return std::equal(set.font.begin(), set.font.end(), Store.InputCharsets.begin()) &&
               std::equal(set.screen.begin(), set.screen.end(), Store.InputScreen.begin());
    }
    /// Whether the picture that NAME.dat shows is the one of font.
    static bool datShows(const Bytes &dat, const Bytes &font)
    {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 128; ++x)
                if (DecodedPixel(dat, x, y) != InputPixel(font, x, y))
                    return false;
        return true;
    }
};

} // namespace

TEST_F(Form1DiskTest, ASetChangedOnDiskIsReadAgainAndSaidSo)
{
    const ExportSet first = NumberedSet(0);
    ExportSet second = NumberedSet(1000);
    second.screen[5] ^= 0x80;
    first.write(dir / "pic");
    loadSet(dir / "pic.SCR");
    const QImage before = Picture(form.control<TImage>("Image1"));

    ReplaceFile(dir / "pic.FNT", second.font);
    ReplaceFile(dir / "pic.SCR", second.screen);
    ASSERT_TRUE(WaitFor([&] { return storeHolds(second); })) << status().toStdString();
    EXPECT_EQ(status(), QStringLiteral("pic.FNT and pic.SCR changed on disk and were read again. "
                                       "Convert writes pic.dat from it."));
    EXPECT_NE(Picture(form.control<TImage>("Image1")), before) << "the input preview follows";
    EXPECT_TRUE(messages.empty());
}

TEST_F(Form1DiskTest, ConvertReadsTheFilesAgainBeforeItWrites)
{
    const ExportSet first = NumberedSet(0);
    const ExportSet second = NumberedSet(1000);
    first.write(dir / "pic");
    loadSet(dir / "pic");
    button("BitBtn3")->click();
    ASSERT_TRUE(datShows(ReadBytes(dir / "pic.dat"), first.font));

    // Rewritten in place and converted at once, before the window has heard of it.
    WriteBytes(dir / "pic.FNT", second.font);
    button("BitBtn3")->click();
    EXPECT_TRUE(datShows(ReadBytes(dir / "pic.dat"), second.font));
    EXPECT_TRUE(status().startsWith(QStringLiteral("pic.FNT changed on disk and was read again. "
                                                   "Saved ")))
        << status().toStdString();
    EXPECT_TRUE(messages.empty());

    // The note goes with the set it was about.
    WriteBytes(dir / "pic.FNT", first.font);
    ASSERT_TRUE(WaitFor([&] { return storeHolds(first); }));
    second.write(dir / "other");
    loadSet(dir / "other");
    button("BitBtn3")->click();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Saved "))) << status().toStdString();
}

TEST_F(Form1DiskTest, WhileAFileIsGoneNothingIsConverted)
{
    const ExportSet set = NumberedSet(0);
    set.write(dir / "pic");
    loadSet(dir / "pic");
    ASSERT_EQ(std::remove((dir / "pic.COL").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return status().startsWith(QStringLiteral("pic.COL is gone")); }))
        << status().toStdString();

    button("BitBtn3")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Load a complete set of *.FNT, *.SCR and *.COL files first.");
    EXPECT_EQ(messages[0].context.path, dir / "pic.COL");
    EXPECT_EQ(messages[0].context.reason, "No such file or directory");
    EXPECT_FALSE(Exists(dir / "pic.dat"));

    // Back again under a name that differs in case only: the set is read again.
    WriteBytes(dir / "pic.col", set.colours);
    ASSERT_TRUE(WaitFor([] { return Store.ColoursLoaded; })) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("back on disk")));
    button("BitBtn3")->click();
    EXPECT_TRUE(Exists(dir / "pic.dat"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Form1DiskTest, TheExtraFontIsWatchedToo)
{
    NumberedSet(0).write(dir / "pic");
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x11));
    {
        DialogAnswer answer(dir / "extra.fnt");
        button("Button5")->click();
    }
    loadSet(dir / "pic");

    ReplaceFile(dir / "extra.fnt", Bytes(1024, 0x22));
    ASSERT_TRUE(WaitFor([] { return Store.ExtraFont[100] == 0x22; })) << status().toStdString();
    EXPECT_TRUE(status().startsWith(QStringLiteral("extra.fnt changed on disk")));

    ASSERT_EQ(std::remove((dir / "extra.fnt").c_str()), 0);
    button("BitBtn3")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Load a complete set of *.FNT, *.SCR and *.COL files first.");
    EXPECT_EQ(messages[0].context.path, dir / "extra.fnt");
    EXPECT_EQ(messages[0].context.reason, "No such file or directory");
    EXPECT_TRUE(status().startsWith(QStringLiteral("extra.fnt is gone")));
    EXPECT_FALSE(Exists(dir / "pic.dat"));

    // Its return is noticed without a Convert.
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x33));
    EXPECT_TRUE(WaitFor([] { return Store.ExtraFont[100] == 0x33; })) << status().toStdString();
    EXPECT_TRUE(WaitFor([&] { return status().startsWith(QStringLiteral("extra.fnt is back")); }))
        << status().toStdString();
    button("BitBtn3")->click();
    EXPECT_TRUE(Exists(dir / "pic.dat"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Form1DiskTest, ASetWhoseNameIsNotUtf8IsOpenedConvertedAndWatched)
{
    const ExportSet first = NumberedSet(0);
    ExportSet second = first;
    second.screen[5] ^= 0x80;
    first.write(dir / "pic\xff");
    first.write(dir / "pic\xfe"); // shown alike by the dialog: only the exact bytes tell
    // By the bytes the system gives, as a drop or the command line gives them.
    const QByteArray url =
        "file://" + QByteArray::fromStdString(dir / "pic\xff.SCR").toPercentEncoding("/");
    form.LoadDroppedSet(DroppedPath(QUrl::fromEncoded(url)));
    ASSERT_TRUE(Store.ColoursLoaded) << status().toStdString();
    EXPECT_TRUE(messages.empty());

    button("BitBtn3")->click();
    ASSERT_TRUE(Exists(dir / "pic\xff.dat")) << status().toStdString();
    EXPECT_FALSE(Exists(dir / "pic\xfe.dat"));
    EXPECT_TRUE(messages.empty());

    ReplaceFile(dir / "pic\xff.SCR", second.screen);
    EXPECT_TRUE(WaitFor([&] { return storeHolds(second); })) << status().toStdString();
}

TEST_F(Form1DiskTest, OtherFilesInTheFolderNeitherCauseNorHoldOffACheck)
{
    const ExportSet first = NumberedSet(0);
    ExportSet second = first;
    second.screen[5] ^= 0x80;
    first.write(dir / "pic");
    loadSet(dir / "pic");
    // Counts the checks that the watch asks of the window.
    TFileWatch &watch = form.FileWatch();
    int checks = 0;
    const auto check = watch.OnChange;
    watch.OnChange = [&] {
        ++checks;
        check();
    };

    button("BitBtn3")->click(); // writes pic.dat beside the set
    ASSERT_TRUE(Exists(dir / "pic.dat"));
    const QString saved = status();
    WriteBytes(dir / "notes.txt", Bytes(10));
    ReplaceFile(dir / "notes.txt", Bytes(20));
    QTest::qWait(3 * TFileWatch::SettleMilliseconds);
    EXPECT_EQ(checks, 0) << "the files of the set were not looked at again";
    EXPECT_EQ(status(), saved);

    // A change of the set is read while other files come and go faster than it settles.
    WriteBytes(dir / "pic.SCR", second.screen);
    int written = 0;
    EXPECT_TRUE(WaitFor([&] {
        ReplaceFile(dir / "busy.txt", Bytes(static_cast<std::size_t>(++written % 7)));
        return storeHolds(second);
    })) << written
        << " files written; " << status().toStdString();
    EXPECT_TRUE(status().startsWith(QStringLiteral("pic.SCR changed on disk and was read again.")))
        << status().toStdString();
}
