/*
 * Checks the last steps of a conversion: how FinishCharsets completes the four charsets and how
 * the store becomes a .dat file. The tests share the global Store, so the order of calls matters:
 * LoadInputSet, BuildCharsets, FinishCharsets, then either WriteOutputFile, which derives the
 * output's name, or AssembleOutput and SaveOutputFile with a given path. The FinishCharsets tests
 * load nothing and set the used counts and charset bytes by hand.
 */
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "platform/file_names.h"
#include "test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Differs from the fill byte 0xFF and from the extra glyphs' bytes, which go up to 127, so a byte
// that still holds it was not written.
constexpr std::uint8_t Left = 0xA5; // what an earlier conversion left in the charsets

class FinishCharsetsTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Store.OutputCharsets.fill(Left);
        for (std::size_t i = 0; i < Store.ExtraFont.size(); ++i)
            Store.ExtraFont[i] = static_cast<std::uint8_t>(i / 8); // extra glyph n is all n
    }
};

} // namespace

TEST_F(FinishCharsetsTest, FillAndExtraGlyphsStayInsideTheirCharset)
{
    // The fill runs from byte 8 * used to 7 * used + 256. At 109 it ends at 1019, inside the
    // charset; at 110 it would end at 1026 and must stop at 1023. From 128 on it would start past
    // the end, so there is none.
    for (const int used : {1, 50, 90, 109, 110, 128, 256}) {
        for (const int e : {0, 10, 96, 97, 128}) {
            SCOPED_TRACE("used " + std::to_string(used) + ", e " + std::to_string(e));
            // The round before has left its fill and extra glyphs here, which would otherwise be
            // taken for writes of this one.
            Store.OutputCharsets.fill(Left);
            Store.UsedCount = {used, used, used, used};
            FinishCharsets(e);
            for (int k = 0; k < 4; ++k) {
                int fill = 0, extra = 0, left = 0;
                for (int j = 0; j < 1024; ++j) {
                    const int slot = j / 8;
                    const std::uint8_t byte =
                        Store.OutputCharsets[static_cast<std::size_t>(k * 1024 + j)];
                    // Tested before the fill because extra glyphs win over both fill and used
                    // slots. With e above 96 the first ones drop out: for e = 97 slot 0 holds
                    // extra glyph 1, for e = 128 it holds glyph 32.
                    if (slot < 96 && slot >= 96 - e) {
                        // Slot 96 - e + n holds extra glyph n.
                        ASSERT_EQ(byte, slot - 96 + e) << "byte " << j;
                        ++extra;
                    } else if (j >= 8 * used && j <= 7 * used + 256) {
                        ASSERT_EQ(byte, 0xFF) << "byte " << j;
                        ++fill;
                    } else {
                        ASSERT_EQ(byte, Left) << "byte " << j;
                        ++left;
                    }
                }
                EXPECT_EQ(extra, 8 * std::min(e, 96));
                EXPECT_EQ(fill + extra + left, 1024);
            }
        }
    }
}

// The product with 0x0101010101010101 repeats s - 86 in all eight bytes, so slot 88 must hold
// eight bytes of 2.
TEST_F(FinishCharsetsTest, StartValuesPutExtraGlyphsZeroToNineIntoSlots86To95)
{
    // The counts differ per charset: with 90 and 128 the extra glyphs replace slots in use, with
    // 50 and 1 they lie beyond them.
    Store.UsedCount = {50, 1, 90, 128};
    FinishCharsets(10);
    for (int k = 0; k < 4; ++k)
        for (int s = 86; s < 96; ++s)
            EXPECT_EQ(SlotGlyph(k, s), 0x0101010101010101u * static_cast<std::uint64_t>(s - 86));
    // 50 glyphs: bytes 400-606 are fill, byte 607 is left alone.
    EXPECT_EQ(Store.OutputCharsets[399], Left);
    // The limits are 8 * 50 = 400 and 7 * 50 + 256 = 606. Slot 75 covers bytes 600 to 607, so it
    // is filled except for its last byte.
    EXPECT_EQ(Store.OutputCharsets[400], 0xFF);
    EXPECT_EQ(Store.OutputCharsets[606], 0xFF);
    EXPECT_EQ(Store.OutputCharsets[607], Left);
    // 1 glyph: slots 1-32 are 0xFF in full.
    EXPECT_EQ(SlotGlyph(1, 1), ~0ull);
    EXPECT_EQ(SlotGlyph(1, 32), ~0ull);
    EXPECT_EQ(Store.OutputCharsets[1024 + 33 * 8 + 1], Left);
    EXPECT_EQ(Store.UsedCount[2], 90) << "the overlay does not change the counts";
}

namespace {

class WriteOutputFileTest : public StoreTest
{
protected:
    TempDir dir;

    /// Loads a set with distinct glyph data into the store and converts it in memory.
    void prepare()
    {
        // At most 40 different glyphs occur, so the slots in use stay well below slot 86, where
        // the ten extra glyphs begin.
        ExportSet set;
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 32; ++c)
                set.setGlyph(row, c,
                             NumberedGlyph(static_cast<std::uint32_t>((row * 32 + c) % 40)));
        // As 37 is odd, i * 37 runs through all byte values, so codes with and without bit 7 both
        // occur.
        for (int i = 0; i < 960; ++i)
            set.screen[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37);
        // 256 * 11 is a multiple of 256, so without i / 256 the five tables would be equal and a
        // mix-up between them would go unnoticed. Entry 8 is 88 in table 0 and 89 in table 1.
        for (int i = 0; i < 1280; ++i)
            set.colours[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 11 + i / 256);
        set.write(dir / "pic");
        LoadInputSet(dir / "pic.SCR", {}, {});
        ASSERT_TRUE(Store.ColoursLoaded);
        BuildCharsets();
        FinishCharsets(10);
    }
};

} // namespace

TEST_F(WriteOutputFileTest, WritesCharsetsScreenWithBit7AndColourRows)
{
    prepare();
    // Copies from before the write, so that the expected values do not depend on what writing does
    // to the store.
    const auto charsets = Store.OutputCharsets;
    const auto codes = Store.OutputScreen;
    ASSERT_EQ(WriteOutputFile(dir / "pic.SCR"), "");

    const Bytes file = ReadBytes(dir / "pic.dat");
    // 4096 bytes of charsets, 960 screen codes and 5 * 30 colour values.
    ASSERT_EQ(file.size(), 5206u);
    EXPECT_TRUE(std::equal(charsets.begin(), charsets.end(), file.begin()));
    for (int i = 0; i < 960; ++i) {
        const std::uint8_t input = Store.InputScreen[static_cast<std::size_t>(i)];
        ASSERT_EQ(file[static_cast<std::size_t>(4096 + i)],
                  (codes[static_cast<std::size_t>(i)] | (input & 0x80)))
            << i;
    }
    // Each table has 256 entries, of which the file takes every eighth for 30 rows. For t = 1 and
    // r = 2, file byte 5088 comes from table entry 272.
    for (int t = 0; t < 5; ++t)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(file[static_cast<std::size_t>(5056 + t * 30 + r)],
                      Store.InputColourTables[static_cast<std::size_t>(t * 256 + 8 * r)]);
    // Entry 1000 is row 31, column 8, beyond the 960 codes that go into the file.
    EXPECT_EQ(Store.OutputScreen[1000], codes[1000]) << "rows 30 and 31 get no bit 7";
}

TEST_F(WriteOutputFileTest, TheOutputIsNamedAfterThePickedFileWithoutItsExtension)
{
    prepare();
    // A dot in a folder's name must not count as the start of an extension, or old.art/title would
    // become old.dat.
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(dir / "old.art")));
    struct Case
    {
        std::string picked, expected;
    };
    // Only the name of the picked file matters here: title.font is never created, and each case
    // writes the set that prepare() left in the store.
    const Case cases[] = {
        {dir / "pic.FNT", dir / "pic.dat"},
        {dir / "pic.SCR", dir / "pic.dat"},
        {dir / "pic.COL", dir / "pic.dat"},
        {dir / "pic", dir / "pic.dat"},
        {dir / "title.font", dir / "title.dat"},
        {dir / "pic.old.scr", dir / "pic.old.dat"},
        {dir / "old.art/title", dir / "old.art/title.dat"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(WriteOutputFile(c.picked), "") << c.picked;
        EXPECT_EQ(Store.OutputBaseName + ".dat", c.expected);
        EXPECT_EQ(ReadBytes(c.expected).size(), 5206u) << c.picked;
    }
}

TEST_F(WriteOutputFileTest, AnExistingFileIsReplacedWhole)
{
    prepare();
    // Longer than the output, so writing over the old bytes without cutting the file would leave a
    // tail.
    WriteBytes(dir / "pic.dat", Bytes(9000, 0x33));
    ASSERT_EQ(WriteOutputFile(dir / "pic.COL"), "");
    const Bytes file = ReadBytes(dir / "pic.dat");
    ASSERT_EQ(file.size(), 5206u);
    // The last byte comes from colour entry 4 * 256 + 8 * 29 = 1256, which prepare() sets to 0xFC.
    EXPECT_NE(file[5205], 0x33);
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"pic.COL", "pic.FNT", "pic.SCR", "pic.dat"}));
}

#ifndef _WIN32 // links as Linux makes them; Windows has its own test in windows_files_test
TEST_F(WriteOutputFileTest, NeverOverwritesAFileOfThePickedSetOrTheExtraFont)
{
    prepare();
    WriteBytes(dir / "extra.fnt", Bytes(1024, 0x5A));
    // The set once more in lower case, as a copy between file systems leaves it.
    for (const char *extension : {".FNT", ".SCR", ".COL"})
        ASSERT_EQ(::link((dir / ("pic" + std::string(extension))).c_str(),
                         (dir / ("low" + std::string(extension))).c_str()),
                  0);
    // Only the font's extension changes; low.SCR and low.COL keep capitals. Picking low.SCR must
    // therefore still recognise low.fnt as part of the set.
    ASSERT_EQ(::rename((dir / "low.FNT").c_str(), (dir / "low.fnt").c_str()), 0);
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::string picked;
    };
    // The symbolic links have relative targets, which the system resolves from the link's own
    // folder, not from the working directory.
    const Case cases[] = {
        {"NAME.dat is a link to the font", [&] { ::symlink("pic.FNT", (dir / "pic.dat").c_str()); },
         dir / "pic.SCR"},
        {"NAME.dat is another name of the colour file",
         [&] { ::link((dir / "pic.COL").c_str(), (dir / "pic.dat").c_str()); }, dir / "pic.FNT"},
        {"NAME.dat is a link to the font in lower case",
         [&] { ::symlink("low.fnt", (dir / "low.dat").c_str()); }, dir / "low.SCR"},
        {"NAME.dat is a link to the extra font",
         [&] { ::symlink("extra.fnt", (dir / "pic.dat").c_str()); }, dir / "pic.SCR"},
    };
    for (const Case &c : cases) {
        // symlink and link fail if the name is taken, so the links of the case before go first.
        // Unlinking removes just that name and leaves the input file in place.
        SCOPED_TRACE(c.what);
        ::unlink((dir / "pic.dat").c_str());
        ::unlink((dir / "low.dat").c_str());
        c.arrange();
        const auto before = Snapshot(dir.path());

        const std::string error = WriteOutputFile(c.picked, dir / "extra.fnt");

        // The message names the output path derived from the picked file, not the input that the
        // link leads to.
        EXPECT_EQ(error, "Cannot write the output file \"" + ChangeFileExt(c.picked, ".dat") +
                             "\": It is an input file of this conversion.");
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), std::vector<std::string>{});
    }
}

#endif

TEST_F(StoreTest, ExampleSetConvertsToTheCommittedGoldenFile)
{
    // examples/scene.dat was checked against a decoder written apart from this program; a
    // fault anywhere in loading, deduplication or assembly changes some of its bytes.
    const TempDir dir;
    const std::string examples = EXAMPLES_DIR;
    LoadInputSet(examples + "/scene.SCR", {}, {});
    ASSERT_TRUE(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded);
    BuildCharsets();
    FinishCharsets(10);
    // Assembled and saved in two steps to choose the path: WriteOutputFile would derive its name
    // from scene.SCR and so aim at the golden file itself.
    AssembleOutput();
    ASSERT_EQ(SaveOutputFile(dir / "scene.dat"), "");
    EXPECT_EQ(ReadBytes(dir / "scene.dat"), ReadBytes(examples + "/scene.dat"));
}
