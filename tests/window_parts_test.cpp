// The pieces the windows are made of: the command line, the window's place on the screen,
// error boxes, the open dialog, outlines over an image, their colours, the files on disk and
// the icon.

#include "app/command_line.h"
#include "app/mark_colours.h"
#include "app/screen_place.h"
#include "app/set_files.h"
#include "controls/qt/qt_backend.h"
#include "controls/timage.h"
#include "controls/topendialog.h"
#include "core/export_set.h"
#include "core/kept_cells.h"
#include "core/message_dlg.h"
#include "faulty_file_system.h"
#include "test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

/// Runs a program with its output captured; returns its exit status.
int RunCaptured(const std::string &command, std::string &output)
{
    // The shell merges standard error into the pipe, so that help, which goes to standard output,
    // and complaints, which go to standard error, reach the caller in one string.
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    // fread gives 0 at the end of the output, which ends the loop. The text is appended without
    // clearing `output` first, so each caller passes a fresh string.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // pclose waits for the program and returns a wait status, not an exit code. The pipe has been
    // read to its end before this, so the program cannot be stuck on a full pipe.
    const int status = ::pclose(pipe);
    // A program killed by a signal, as by abort(), has no exit code and gives -1, which none of
    // the expected statuses equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CommandLine, HelpVersionAndOneFile)
{
    struct Case
    {
        std::initializer_list<const char *> arguments;
        // True in the rows whose arguments still hold options of Qt itself, such as -platform xcb.
        // The value of such an option must not be taken for the FILE.
        bool qtOptionsLeft;
        bool exit;
        int status;
        // The text must start with this; an empty string demands that there is no text at all.
        const char *textStart;
        // The file as it stands in the arguments. A relative name is expected back with the
        // current folder before it.
        const char *file;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const Case cases[] = {
        {{"trelk-converter"}, false, false, 0, "", ""},
        {{"trelk-converter", "--help"},
         false,
         true,
         0,
         "Usage: trelk-converter [options] [FILE]",
         ""},
        {{"trelk-converter", "-platform", "xcb", "-h"},
         true,
         true,
         0,
         "Usage: trelk-converter",
         ""},
        {{"trelk-converter", "--version"},
         false,
         true,
         0,
         "trelk-converter " TRELK_VERSION_TEXT,
         ""},
        {{"trelk-converter", "-platform", "xcb", "scene.SCR"}, true, false, 0, "", "scene.SCR"},
        {{"trelk-converter", "--platform=xcb", "-reverse", "-style", "fusion", "scene.SCR"},
         true,
         false,
         0,
         "",
         "scene.SCR"},
        // Wrong before Qt starts as well as after.
        {{"trelk-converter", "-platform", "xcb", "--bogus"},
         true,
         true,
         2,
         "trelk-converter: Unknown option 'bogus'",
         ""},
        {{"trelk-converter", "art/scene.SCR"}, false, false, 0, "", "art/scene.SCR"},
        {{"trelk-converter", "/tmp/a.FNT"}, false, false, 0, "", "/tmp/a.FNT"},
        {{"trelk-converter", "a.SCR", "b.SCR"}, false, true, 2, "trelk-converter: one FILE", ""},
        {{"trelk-converter", "--fast"},
         false,
         true,
         2,
         "trelk-converter: Unknown option 'fast'",
         ""},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> arguments(c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const std::string &argument : arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        const StartRequest request = ParseCommandLine(arguments, c.qtOptionsLeft);
        EXPECT_EQ(request.exit, c.exit);
        EXPECT_EQ(request.status, c.status);
        // Every string starts with an empty prefix, so the rows without text need a check of their
        // own.
        EXPECT_TRUE(*c.textStart == '\0' ? request.text.empty()
                                         : request.text.starts_with(c.textStart))
            << request.text;
        // Only refusals belong on standard error: --help with status 0 goes to standard output,
        // --bogus with status 2 does not.
        EXPECT_EQ(request.toStandardError, c.status != 0);
        const std::string file = c.file;
        // No file stays empty and /tmp/a.FNT stays as it is, while art/scene.SCR becomes the
        // current folder, a slash and art/scene.SCR.
        EXPECT_EQ(request.file, file.empty() || file.starts_with('/') ? file : cwd + "/" + file);
    }
}

TEST(CommandLine, KeptCellsAsTrelk2datTakesThem)
{
    // Both spellings of the option are mixed, with the file between them. 0-1:30-31 names rows 0
    // and 1 by columns 30 and 31, four cells; 29:0 adds a fifth; 0:31 lies in the first block
    // already and adds none.
    const StartRequest request = ParseCommandLine(
        {"trelk-converter", "--keep", "0-1:30-31", "scene.SCR", "--keep=29:0", "--keep", "0:31"},
        false);
    EXPECT_FALSE(request.exit) << request.text;
    const std::vector<ScreenPosition> cells{{0, 30}, {0, 31}, {1, 30}, {1, 31}, {29, 0}};
    EXPECT_EQ(request.keep, cells) << "in screen order, each once";
    EXPECT_EQ(request.file, std::filesystem::current_path().string() + "/scene.SCR");

    // Each entry pairs the arguments with a piece of the expected message. Only the first spells
    // out its type, from which the type of the whole list is deduced. The mistakes are a row past
    // the last one, 29, a range that runs backwards, and an option with nothing after it.
    for (const auto &[arguments, error] :
         {std::pair<std::vector<std::string>, std::string>{{"trelk-converter", "--keep", "30:0"},
                                                           "--keep takes cells as ROWS:COLUMNS"},
          {{"trelk-converter", "--keep=1-0:0"}, "not '1-0:0'"},
          {{"trelk-converter", "scene.SCR", "--keep"}, "option '--keep' needs a value"}}) {
        SCOPED_TRACE(error);
        const StartRequest wrong = ParseCommandLine(arguments, true);
        EXPECT_TRUE(wrong.exit);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_TRUE(wrong.text.starts_with("trelk-converter: ")) << wrong.text;
        // The piece may stand anywhere after the program's name, since the message wraps the
        // offending value in other words.
        EXPECT_NE(wrong.text.find(error), std::string::npos) << wrong.text;
    }
}

TEST(KeptCells, TheRangesNameExactlyTheCellsAndGiveThemBack)
{
    // Reads the ranges one after another into the same list, as repeated --keep options would be;
    // an empty answer from TakeKeptCells means that the range was accepted.
    const auto cells = [](const std::vector<std::string> &ranges) {
        std::vector<ScreenPosition> taken;
        for (const std::string &range : ranges)
            EXPECT_EQ(TakeKeptCells(range, taken), "") << range;
        return taken;
    };
    struct Case
    {
        const char *what;
        std::vector<std::string> given;
        // The ranges expected back, which need not be those given: the same cells always come out
        // in one fixed form.
        std::vector<std::string> ranges;
    };
    // The expected ranges start at the first cell not yet named, in screen order, and reach as far
    // right as they can, then down while the full width fits. In the overlapping blocks 0-1:0-1
    // comes first; the next free cell is 1:2, which reaches down to give 1-2:2; 2:1 is left over.
    const Case cases[] = {
        {"none", {}, {}},
        {"one cell", {"5:9"}, {"5:9"}},
        {"a block", {"0-3:0-7"}, {"0-3:0-7"}},
        {"a block with a hole",
         {"0:0-7", "1-3:0", "1-3:3-7", "3:1-2"},
         {"0:0-7", "1-3:0", "1-3:3-7", "3:1-2"}},
        {"overlapping blocks", {"0-1:0-1", "1-2:1-2"}, {"0-1:0-1", "1-2:2", "2:1"}},
        {"the corners of the screen",
         {"0:0", "29:31", "0:31", "29:0"},
         {"0:0", "0:31", "29:0", "29:31"}},
        {"the whole screen", {"0-29:0-31"}, {"0-29:0-31"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ScreenPosition> kept = cells(c.given);
        EXPECT_EQ(KeptCellRanges(kept), c.ranges);
        // Reading the ranges back must give the same list, in the same order and without repeats.
        // The overlapping blocks share cell 1:1, which must therefore be held once, making seven
        // cells and not eight.
        EXPECT_EQ(cells(KeptCellRanges(kept)), kept);
    }
    EXPECT_EQ(KeepArguments(cells({"0-3:0-7", "5:9"})), "--keep 0-3:0-7 --keep 5:9");
    // No cells give no option at all; a bare --keep would be refused for want of a value.
    EXPECT_EQ(KeepArguments({}), "");
}

TEST(CommandLine, AFileKeepsEveryByteOfItsName)
{
    // Neither name is valid UTF-8: the byte FF never occurs in it, and C3 opens a two-byte
    // sequence that the dot does not continue. Passing them through Unicode text carelessly would
    // replace those bytes, and the file would no longer be found.
    for (const std::string &name : {std::string("a\xff.SCR"), std::string("/tmp/b\xc3.SCR")}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> arguments{"trelk-converter", name};
        for (const bool qtOptionsLeft : {true, false}) {
            const StartRequest request = ParseCommandLine(arguments, qtOptionsLeft);
            const std::string expected =
                name.starts_with('/') ? name
                                      : std::filesystem::current_path().string() + "/" + name;
            EXPECT_EQ(request.file, expected);
        }
    }
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    // A display plugin that cannot start: the window would abort, the answers must not.
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ";
    // Without either display variable the xcb plugin has nothing to connect to. Had the program
    // started its window first, RunCaptured would not return the statuses expected here.
    std::string help;
    EXPECT_EQ(RunCaptured(run + TRELK_CONVERTER_PATH " --help", help), 0);
    EXPECT_NE(help.find("Usage: trelk-converter [options] [FILE]"), std::string::npos) << help;
    std::string version;
    EXPECT_EQ(RunCaptured(run + TRELK_CONVERTER_PATH " --version", version), 0);
    // The whole output is compared, and it includes standard error, so a stray warning from Qt
    // would fail this too.
    EXPECT_EQ(version, "trelk-converter " TRELK_VERSION_TEXT "\n");
    std::string wrong;
    EXPECT_EQ(RunCaptured(run + TRELK_CONVERTER_PATH " --bogus", wrong), 2);
    EXPECT_TRUE(wrong.starts_with("trelk-converter: Unknown option 'bogus'.\n")) << wrong;
}

TEST(LocalPaths, EveryByteOfANameSurvivesTheWindow)
{
    const TempDir dir;
    // Besides a stray byte and a cut-off sequence, the names hold U+FFFD itself, which must stay
    // distinct from a byte that merely shows so, an encoded surrogate, which UTF-8 forbids, and a
    // character beyond 16 bits. None of these files is written, so the way back cannot depend on
    // finding them on the disk.
    const std::string names[] = {"a\xff.SCR",         "a\xc3.SCR",
                                 "a\xef\xbf\xbd.SCR", "plain.SCR",
                                 "\xed\xa0\x80.SCR",  "caf\xc3\xa9 \xf0\x9f\x8e\xa8.SCR"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        EXPECT_EQ(LocalPath(DisplayPath(path)), path);
        // A drop names the file by a URL, which keeps the bytes percent-encoded.
        const QByteArray url = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
        // The slashes are left unencoded, and a byte such as FF travels as %FF. fromEncoded takes
        // the URL in that form, so the original bytes can still be recovered from it.
        EXPECT_EQ(DroppedPath(QUrl::fromEncoded(url)), path);
    }
    // A valid name shows as ordinary text; what carries broken bytes through must not alter it.
    EXPECT_EQ(DisplayPath("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    // A URL that is not a local file gives an empty path.
    EXPECT_TRUE(DroppedPath(QUrl(QStringLiteral("https://example.org/a.SCR"))).empty());

    // The open dialog can only show such a name, with U+FFFD: the one file that shows so.
    WriteBytes(dir / "pic\xff.SCR", {1});
    const QString shown = QString::fromStdString(dir.path()) + QStringLiteral("/pic\ufffd.SCR");
    // The shown name does not exist as such, so the folder has to be searched for a file that
    // shows the same.
    EXPECT_EQ(LocalPath(shown), dir / "pic\xff.SCR");
    WriteBytes(dir / "pic\xfe.SCR", {1}); // two files that show alike: neither is taken
    // With two candidates the name is taken literally, U+FFFD as its three UTF-8 bytes. No such
    // file was written here, so neither of the two is opened by mistake.
    EXPECT_EQ(LocalPath(shown), dir / "pic\xef\xbf\xbd.SCR");
}

TEST(ScreenPlace, TheWholeFrameStaysOnTheScreen)
{
    struct Case
    {
        TPoint wanted;
        TPoint frame;
        // Left, top, width and height of the usable part of the screen, not its right and bottom
        // edges.
        TRect available;
        TPoint placed;
    };
    // A frame that would stick out is moved back by just enough. In the second row 111 + 644
    // passes the bottom edge at 30 + 690 = 720, so the top becomes 720 - 644 = 76. In the third
    // the frame is larger than the screen, and 910 - 1035 would be negative, so the left edge
    // wins. In the last the left is 1920 + 1100 - 1035 and the top 700 - 644 = 56.
    const Case cases[] = {
        // Room enough: the designed place.
        {{124, 81}, {1035, 644}, {0, 0, 1920, 1050}, {124, 81}},
        // A screen of 1280 x 720 (2560 x 1440 at a scale of 2) with a panel of 30 at the top.
        {{124, 111}, {1035, 644}, {0, 30, 1280, 690}, {124, 76}},
        // 1366 x 768 at 1.5 leaves 910 x 512: the left and top edges stay reachable.
        {{124, 81}, {1035, 644}, {0, 0, 910, 512}, {0, 0}},
        // A second screen to the right.
        {{1920 + 124, 81}, {1035, 644}, {1920, 0, 1100, 700}, {1920 + 65, 56}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceOnScreen(c.wanted, c.frame, c.available), c.placed) << c.available.width;
}

TEST(ErrorBox, TheFixedTextComesWithThePathAndTheReason)
{
    const MessageRequest bad{"Bad size of the *.SCR file! Must be 960 bytes.",
                             mtError,
                             {"/art/pic.SCR", "the file has 959 bytes"}};
    // The box is only built, not run, so its parts can be read without anyone having to press a
    // button.
    const auto box = MakeMessageBox(bad, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Bad size of the *.SCR file! Must be 960 bytes."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("/art/pic.SCR: the file has 959 bytes"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);

    const auto plain = MakeMessageBox({"Load a complete set first.", mtError, {}}, nullptr);
    // Without a path and a reason the second text is empty, with no lone colon left from joining
    // them.
    EXPECT_EQ(plain->informativeText(), QString());
}

TEST(OpenDialog, StartsAtTheLastFileOrTheInitialFolderWithItsFilters)
{
    TempDir dir;
    WriteBytes(dir / "pic.SCR", Bytes(960));
    TOpenDialog open;
    open.InitialDir = dir / "program"; // a file's path: its folder
    open.Filters = {{"Export sets", "*.SCR"}, {"All files", "*"}};
    auto dialog = MakeFileDialog(open, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.path());
    const QStringList filters{QStringLiteral("Export sets (*.SCR)"),
                              QStringLiteral("All files (*)")};
    EXPECT_EQ(dialog->nameFilters(), filters);
    // The first filter is the one chosen at the start.
    EXPECT_EQ(dialog->selectedNameFilter(), filters[0]);

    // The last file now lies in the temporary folder while the initial folder is the root, so the
    // result shows that the file's folder takes precedence.
    open.FileName = dir / "pic.SCR";
    open.InitialDir = "/";
    dialog = MakeFileDialog(open, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.path());
}

TEST(ImageMarks, OutlinesShowOverThePictureWithoutChangingIt)
{
    TForm form(TForm::Kind::Main);
    form.SetClientSize(64, 32);
    auto *image = new TImage(form, "Image", {0, 0, 16, 8});
    // Called for its effect: it gives the image a picture of its own size, white as the checks
    // below show, for the marks to lie over.
    image->Canvas();
    // The cell starts at x = 8, y = 0 and is 8 by 8, so its border runs through x = 8 and 15 and y
    // = 0 and 7, all inside the 16 by 8 picture.
    image->SetMarks(1, {clFuchsia, {{8, 0, 8, 8}}});
    const ShownPicture &shown = image->Shown();
    ASSERT_EQ(shown.width, 16);
    ASSERT_EQ(shown.height, 8);
    EXPECT_EQ(shown.Pixel(8, 0), clFuchsia);
    EXPECT_EQ(shown.Pixel(15, 7), clFuchsia);
    EXPECT_EQ(shown.Pixel(8, 5), clFuchsia);
    EXPECT_EQ(shown.Pixel(11, 4), clWhite) << "only the border of the cell";
    EXPECT_EQ(shown.Pixel(7, 0), clWhite);
    // One past the right edge: -1 stands for no pixel, not for a colour.
    EXPECT_EQ(shown.Pixel(16, 0), -1);
    EXPECT_EQ(image->Canvas().Pixel(8, 0), clWhite) << "the picture keeps its pixels";
    // The backend shows exactly that.
    const QImage grabbed = WidgetOf(*image)->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(8, 0), QColor(255, 0, 255));
    EXPECT_EQ(grabbed.pixelColor(15, 7), QColor(255, 0, 255));
    EXPECT_EQ(grabbed.pixelColor(11, 4), QColor(255, 255, 255));

    // A cell partly outside the picture is outlined where it has its border inside.
    // A later layer is drawn over an earlier one.
    image->SetMarks(2, {clAqua, {{12, 2, 8, 8}}});
    EXPECT_EQ(image->Shown().Pixel(12, 6), clAqua);
    EXPECT_EQ(image->Shown().Pixel(14, 2), clAqua);
    EXPECT_EQ(image->Shown().Pixel(15, 2), clAqua) << "over the first layer's right edge";
    EXPECT_EQ(image->Shown().Pixel(14, 6), clWhite) << "its right and bottom edges lie outside";
    // The second layer does not touch this pixel, so the first layer's right edge still shows:
    // setting one layer leaves the others in place.
    EXPECT_EQ(image->Shown().Pixel(15, 6), clFuchsia);

    // Enlarged, an outline follows the cell's enlarged border.
    auto *stretched = new TImage(form, "Stretched", {0, 0, 16, 8});
    // The picture has to be made before the bounds grow, so that it stays 16 by 8 and is then
    // shown four times as large.
    stretched->Canvas();
    stretched->Stretch = true;
    stretched->SetBounds({0, 0, 64, 32});
    // Marks are given in the picture's own pixels. At a scale of 4 the cell covers x = 32 to 63
    // and y = 0 to 31.
    stretched->SetMarks(0, {clAqua, {{8, 0, 8, 8}}});
    const ShownPicture &large = stretched->Shown();
    ASSERT_EQ(large.width, 64);
    ASSERT_EQ(large.height, 32);
    EXPECT_EQ(large.Pixel(32, 0), clAqua);
    EXPECT_EQ(large.Pixel(63, 31), clAqua);
    EXPECT_EQ(large.Pixel(31, 0), clWhite);
    // The outline stays one pixel thick; enlarged together with the picture it would be four, and
    // would cover this point.
    EXPECT_EQ(large.Pixel(33, 1), clWhite);
    EXPECT_EQ(WidgetOf(*stretched)->grab().toImage().pixelColor(32, 0), QColor(0, 255, 255));

    // An empty mark clears the layer, and the picture's own white shows again.
    stretched->SetMarks(0, {});
    EXPECT_TRUE(stretched->Marks(0).cells.empty());
    EXPECT_EQ(stretched->Shown().Pixel(32, 0), clWhite);
    EXPECT_EQ(form.FindControl("Stretched"), stretched);
    // Deleting a control must also take it off the form's list, or the form would keep a dangling
    // pointer. The first image is then the only control left.
    delete stretched; // leaves its form
    EXPECT_EQ(form.FindControl("Stretched"), nullptr);
    EXPECT_EQ(form.Controls().size(), 1u);
}

TEST(MarkColours, FarFromEveryColourToAvoidAndFromOneAnother)
{
    const std::initializer_list<TColor> palettes[] = {
        {clBlue, clBlack, clWhite, clRed},
        {clFuchsia, clAqua, RGB(255, 128, 0), clLime},
        {clYellow, clWhite, clFuchsia, clAqua, RGB(255, 128, 0), clLime},
    };
    for (const auto &avoid : palettes) {
        // The second argument picks among the marks for the same colours to avoid; left out, it
        // gives the first.
        const TColor first = MarkColour(avoid);
        const TColor second = MarkColour(avoid, 1);
        EXPECT_NE(first, second);
        for (const TColor mark : {first, second}) {
            // A system colour is an index and not three channels, so the distance below would mean
            // nothing for it.
            EXPECT_FALSE(IsSystemColour(mark));
            for (const TColor colour : avoid) {
                // The sum of the differences in the three bytes of the colour, from 0 to 765.
                // Shifts bind tighter than &, so each byte is moved down before it is masked. A
                // difference of 43 in every channel gives 129 and passes; 42 gives 126 and fails.
                const int distance = std::abs((mark & 0xFF) - (colour & 0xFF)) +
                                     std::abs((mark >> 8 & 0xFF) - (colour >> 8 & 0xFF)) +
                                     std::abs((mark >> 16 & 0xFF) - (colour >> 16 & 0xFF));
                EXPECT_GE(distance, 128) << mark << " near " << colour;
            }
        }
    }
}

TEST(SetFiles, TheFilesAsTheLoaderFindsThemAndHowTheyStandOnDisk)
{
    TempDir dir;
    WriteBytes(dir / "pic.FNT", Bytes(8192, 1));
    WriteBytes(dir / "pic.scr", Bytes(960, 2));
    // The path goes in without an ending, and the files come back in a fixed order: font, screen,
    // colours. The lower-case pic.scr must be found under its real name, as names on the disk may
    // differ by case.
    const auto paths = FindSetFiles(dir / "pic");
    EXPECT_EQ(paths[0], dir / "pic.FNT");
    EXPECT_EQ(paths[1], dir / "pic.scr");
    EXPECT_EQ(paths[2], dir / "pic.COL") << "missing: the name as formed";

    const Bytes ones(8192, 1);
    EXPECT_EQ(CompareWithDisk(paths[0], ones), DiskState::Same);
    Bytes changed = ones;
    // Only the very last byte differs, so a comparison that stops early would miss it.
    changed[8191] = 0;
    EXPECT_EQ(CompareWithDisk(paths[0], changed), DiskState::Changed);
    EXPECT_EQ(CompareWithDisk(paths[1], ones), DiskState::Changed) << "another size";
    EXPECT_EQ(CompareWithDisk(paths[2], ones), DiskState::Missing);
    // Asserted, because if the fifo could not be made its path would be Missing anyway and the
    // next check would prove nothing. No writer has it open, so a plain blocking open for reading
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(CompareWithDisk(dir / "fifo", ones), DiskState::Missing) << "never opened";
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    EXPECT_EQ(CompareWithDisk(dir / "folder", ones), DiskState::Missing);

    // The path is looked at once, by the open, so that nothing can take the file's place
    // between a look and the open; the file is closed again whatever is found.
    FaultyFileSystem fs;
    EXPECT_EQ(CompareWithDisk(paths[0], ones, fs), DiskState::Same);
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::Open), 1);
    // No look-up by path besides the open itself.
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::Fstatat), 0);
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::Read), 1) << "read once its size matched";
    // The counts add up over the calls, so a total that stays at 1 means that this comparison read
    // nothing.
    EXPECT_EQ(CompareWithDisk(paths[1], ones, fs), DiskState::Changed);
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::Read), 1) << "another size: not read";
    // The reads now run dry after 100 bytes although the size on the disk still matches. A short
    // read must count as a change, neither as Same nor as Missing.
    fs.readBytesLeft = 100;
    EXPECT_EQ(CompareWithDisk(paths[0], ones, fs), DiskState::Changed) << "shrank while read";
    // Checked after all three comparisons: the equal file, the one of another size and the one cut
    // short must each have been closed.
    EXPECT_EQ(fs.openDescriptors(), 0);
}

TEST(SetFiles, TheReviewOfTheDiskSaysWhatToReadAgainAndWhatIsGone)
{
    using enum DiskState;
    const auto set = [](DiskState font, DiskState screen, DiskState colours) {
        return std::vector<WatchedFile>{
            {"/a/pic.FNT", font}, {"/a/pic.SCR", screen}, {"/a/pic.COL", colours}};
    };
    const WatchedFile extraSame{"/x/extra.fnt", Same};
    const WatchedFile extraChanged{"/x/extra.fnt", Changed};
    const WatchedFile extraMissing{"/x/extra.fnt", Missing};
    struct Case
    {
        const char *what;
        std::vector<WatchedFile> set;
        std::optional<WatchedFile> extra;
        // What the previous review found: whether a file of the set was gone, whether the extra
        // font was gone, and the names of the missing files.
        WatchedBefore before;
        std::vector<std::string> gone;
        bool readSet, readExtraFont;
        // `back` names files that were gone before and are there again; `changed` names the others
        // whose bytes differ. A file that returns changed is listed under `back` alone.
        std::vector<std::string> back, changed;
    };
    // Anything gone holds back all reading, even of files that changed. Once a missing file is
    // back its part is read again even when its bytes are the same, as with pic.COL below. The set
    // and the extra font are decided separately, so one review can ask for both.
    const Case cases[] = {
        {"all as read", set(Same, Same, Same), extraSame, {}, {}, false, false, {}, {}},
        {"nothing loaded", {}, std::nullopt, {}, {}, false, false, {}, {}},
        {"a file of the set changed",
         set(Same, Changed, Same),
         extraSame,
         {},
         {},
         true,
         false,
         {},
         {"pic.SCR"}},
        {"the extra font changed", {}, extraChanged, {}, {}, false, true, {}, {"extra.fnt"}},
        {"a file of the set and the extra font are gone",
         set(Missing, Changed, Same),
         extraMissing,
         {},
         {"pic.FNT", "extra.fnt"},
         false,
         false,
         {},
         {}},
        {"while a file is gone, a change reads nothing",
         set(Same, Same, Missing),
         extraChanged,
         {},
         {"pic.COL"},
         false,
         false,
         {},
         {}},
        {"a set file back, changed",
         set(Same, Changed, Same),
         extraSame,
         {true, false, {"pic.SCR"}},
         {},
         true,
         false,
         {"pic.SCR"},
         {}},
        {"a set back as it was",
         set(Same, Same, Same),
         std::nullopt,
         {true, false, {"pic.COL"}},
         {},
         true,
         false,
         {"pic.COL"},
         {}},
        {"the extra font back, another file changed meanwhile",
         set(Changed, Same, Same),
         extraSame,
         {false, true, {"extra.fnt"}},
         {},
         true,
         true,
         {"extra.fnt"},
         {"pic.FNT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DiskReview review = ReviewDisk(c.set, c.extra, c.before);
        EXPECT_EQ(review.gone, c.gone);
        EXPECT_EQ(review.firstGone.empty(), c.gone.empty());
        // The set's files come before the extra font in `gone`, so the first name tells whether
        // the set is affected. The test for emptiness must come first, since front() of an empty
        // vector is undefined.
        EXPECT_EQ(review.setGone, !c.gone.empty() && c.gone.front() != "extra.fnt");
        EXPECT_EQ(review.readSet, c.readSet);
        EXPECT_EQ(review.readExtraFont, c.readExtraFont);
        EXPECT_EQ(review.back, c.back);
        EXPECT_EQ(review.changed, c.changed);
        EXPECT_EQ(review.current(), c.gone.empty() && !c.readSet && !c.readExtraFont);
    }
    // `firstGone` holds the full path, unlike the bare names in `gone`, and follows the order of
    // the set: the screen comes before the colours and the extra font.
    EXPECT_EQ(ReviewDisk(set(Same, Missing, Missing), extraMissing, {}).firstGone, "/a/pic.SCR");
}

TEST(ProgramIcon, EverySizeIsDrawn)
{
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        // A QIcon may return a smaller pixmap than asked for, so the size shows that each one is
        // really provided. It is asserted because the pixels read next must lie inside the image.
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size << ": the corners stay clear";
    }
}
