/*
 * Runs the main window: builds its controls, loads sets and extra fonts, watches their files and
 * starts conversions. Dialogs, drops and the typed path all put a file into an open dialog's
 * FileName and end in loadPickedSet or loadPickedExtraFont. checkDisk uses the same two loaders
 * when files change, and BitBtn3Click calls it before it converts. The work data lies in the
 * shared Store, while the form remembers what is loaded, what is gone and the last conversion.
 * Controls must exist before the tab order is set.
 */
#include "app/tform1.h"

#include "app/controls.h"
#include "app/mark_colours.h"
#include "app/screen_place.h"
#include "app/set_files.h"
#include "app/status_texts.h"
#include "app/tform1_layout.h"
#include "app/tform2.h"
#include "controls/application.h"
#include "core/input_files.h"
#include "core/kept_cells.h"
#include "core/message_dlg.h"
#include "core/work_store.h"
#include "platform/file_names.h"
#include "platform/read_file.h"
#include "preview/screen_previews.h"

#include <algorithm>
#include <utility>

const std::string TForm1::Title = "The Trelk Screen Converter";

namespace {

using enum Form1Control;

constexpr const char *IncompleteSetError =
    "Load a complete set of *.FNT, *.SCR and *.COL files first.";

/// The colour of the keyboard focus ring: the style draws it in the highlight colour, which
/// by default is the window's own background.
constexpr TColor FocusColour = RGB(255, 200, 0);

// Where the open dialogs start: the folder last used in each, kept between runs.
const std::string SetFolderKey = "dialogs/setFolder";
const std::string ExtraFontFolderKey = "dialogs/extraFontFolder";

/// Counts a load in progress while it lives.
class LoadScope
{
public:
    // The counter is held by reference and must outlive the scope; scopes may nest, which is why
    // it is a count and not a flag.
    explicit LoadScope(int &loads)
        : loads_(++loads)
    {}
    // Runs on every way out of the load. A count left above zero would make the watch put off each
    // change for good.
    ~LoadScope() { --loads_; }
    // A copy would lower the counter a second time without having raised it.
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

private:
    int &loads_;
};

} // namespace

TForm1::TForm1()
    : TForm(Kind::Main)
{
    SetCaption(Title);
    SetClientSize(Form1ClientWidth, Form1ClientHeight);
    SetFont({13, true});
    SetColours(clSilver, clHighlight, FocusColour);
    SetDropHandler([this](const std::string &path, int x, int y) { dropped(path, x, y); });

    // createControls sets the members that setTabOrder and the handlers use, so it has to come
    // first.
    createControls();
    setTabOrder();
    createShortcuts();
    watch_.OnChange = [this] {
        // Not in the middle of a load or under a modal window: once that is over.
        if (loading_ > 0 || Application::ModalShown())
            return watch_.Retry();
        // The result can be ignored here, as checkDisk itself puts what it found on the status
        // line.
        checkDisk();
    };

    // The designed place, as far as the screen has room for the window and a frame.
    const TRect screen = ScreenArea();
    // PlaceOnScreen expects the size with the frame, but ClientWidth and ClientHeight leave it
    // out. A client area 600 wide is therefore placed as 616.
    const TPoint frameAllowance{16, 40};
    const TPoint place = PlaceOnScreen(
        {screen.left + Form1Position.x, screen.top + Form1Position.y},
        {ClientWidth() + frameAllowance.x, ClientHeight() + frameAllowance.y}, WorkArea());
    SetPosition(place.x, place.y);
    FormCreate();
}

TForm1::~TForm1() = default;

namespace {

/// Makes the control of a row of the layout on form.
TControl *makeControl(TForm &form, const ControlPlace &row)
{
    const TRect place{row.left, row.top, row.width, row.height};
    // A row without a text shows its number instead, so the captions beside the arrows can start
    // from the layout's value.
    const std::string text = row.text != nullptr ? row.text : std::to_string(row.number);
    TControl *made = nullptr;
    switch (row.kind) {
    case ControlKind::Image:
        made = new TImage(form, row.name, place);
        break;
    case ControlKind::Caption:
        made = MakeCaption(form, row.name, text, place, row.pixelHeight, row.bold,
                           row.colour.value_or(clWindowText), row.background);
        break;
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of label, which C++ does not allow.
    case ControlKind::TextArea: {
        auto *label = new TLabel(form, row.name, "", place, {row.pixelHeight, row.bold}, false);
        label->SetColours(row.colour.value_or(clWindowText));
        made = label;
        break;
    }
    case ControlKind::Edit:
        made = new TEdit(form, row.name, place);
        break;
    case ControlKind::Button:
        made = MakeButton(form, row.name, text, place, row.pixelHeight, row.colour);
        break;
    case ControlKind::ColourBox:
        made = new TColorBox(form, row.name, place, row.colour.value_or(clBlack));
        break;
    case ControlKind::UpDown:
        made = new TUpDown(form, row.name, place, 1, 128, row.number);
        break;
    case ControlKind::CheckBox:
        made = MakeCheckBox(form, row.name, text, place, row.pixelHeight,
                            row.colour.value_or(clWindowText));
        break;
    }
    if (!row.enabled)
        made->SetEnabled(false);
    return made;
}

} // namespace

void TForm1::createControls()
{
    // Every control as the layout lists it, in its order.
    std::vector<TControl *> made;
    for (const ControlPlace &row : Form1Layout())
        made.push_back(makeControl(*this, row));
    // The value of a Form1Control is the index of its row, so the enumeration and the layout have
    // to keep the same order. The static_cast checks nothing: the member's type has to be the
    // class that makeControl makes for the row's kind.
    const auto control = [&made]<class Control>(Form1Control which, Control *&member) {
        member = static_cast<Control *>(made[static_cast<std::size_t>(which)]);
    };
    control(Form1Control::Image1, Image1);
    control(Form1Control::Image2, Image2);
    control(Form1Control::Label1, Label1);
    control(Form1Control::Label6, Label6);
    control(Form1Control::StaticText1, StaticText1);
    control(Form1Control::LabeledEdit1, LabeledEdit1);
    control(Form1Control::LabeledEdit1Label, LabeledEdit1Label);
    control(Form1Control::BitBtn1, BitBtn1);
    control(Form1Control::BitBtn3, BitBtn3);
    control(Form1Control::ColorBox1, ColorBox1);
    control(Form1Control::ColorBox2, ColorBox2);
    control(Form1Control::ColorBox3, ColorBox3);
    control(Form1Control::ColorBox4, ColorBox4);
    control(Form1Control::StaticText13, StaticText13);
    control(Form1Control::StaticText14, StaticText14);
    control(Form1Control::StaticText15, StaticText15);
    control(Form1Control::StaticText16, StaticText16);
    control(Form1Control::StaticText17, StaticText17);
    control(Form1Control::StaticText5, StaticText5);
    control(Form1Control::StaticText2, StaticText2);
    control(Form1Control::StaticText4, StaticText4);
    control(Form1Control::StaticText7, StaticText7);
    control(Form1Control::UpDown1, UpDown1);
    control(Form1Control::LabeledEdit4, LabeledEdit4);
    control(Form1Control::LabeledEdit4Label, LabeledEdit4Label);
    control(Form1Control::Button5, Button5);
    control(Form1Control::StaticText8, StaticText8);
    control(Form1Control::UpDown2, UpDown2);
    control(Form1Control::CheckBox1, CheckBox1);
    control(Form1Control::CheckBox2, CheckBox2);
    control(Form1Control::CheckBox3, CheckBox3);
    control(Form1Control::CheckBox4, CheckBox4);
    control(Form1Control::Button6, Button6);
    control(Form1Control::StaticText18, StaticText18);
    control(Form1Control::StaticText19, StaticText19);
    // The rows of the four output charsets.
    const Form1Control countCaptions[] = {Label2, Label3, Label4, Label5};
    const Form1Control countFields[] = {StaticText6, StaticText10, StaticText11, StaticText12};
    const Form1Control viewerButtons[] = {Button1, Button2, Button3, Button4};
    // Index k ties a caption, its count and its button to output charset k. BitBtn3Click relies on
    // it when it fills the counts and colours the captions.
    for (std::size_t k = 0; k < OutputCharsetCount; ++k) {
        control(countCaptions[k], countCaptions_[k]);
        control(countFields[k], countFields_[k]);
        control(viewerButtons[k], viewerButtons_[k]);
    }
    // The status line can be selected and copied, the saved path for one.
    StaticText19->SetSelectable(true);
    // Until a conversion changed a cell, there is no worst cell to outline.
    Button6->SetHint("Outline the cell that looks most different on both pictures (F6)");
    Button6->SetEnabled(false);

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    ColorBox1->OnChange = [this] { ColorBox1Change(); };
    ColorBox2->OnChange = [this] { ColorBox2Change(); };
    ColorBox3->OnChange = [this] { ColorBox3Change(); };
    ColorBox4->OnChange = [this] { ColorBox4Change(); };
    UpDown1->OnClick = [this] { UpDown1Click(); };
    UpDown2->OnClick = [this] { UpDown2Click(); };
    viewerButtons_[0]->OnClick = [this] { Button1Click(); };
    viewerButtons_[1]->OnClick = [this] { Button2Click(); };
    viewerButtons_[2]->OnClick = [this] { Button3Click(); };
    viewerButtons_[3]->OnClick = [this] { Button4Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    Button6->OnClick = [this] { toggleWorstCell(); };
    CheckBox1->OnClick = [this] { CheckBox1Click(); };

    LabeledEdit1->OnReturn = [this] { loadTypedSet(); };
    CheckBox3->OnChange = [this] { showChanges(); };
    // CheckBox4 chooses the metric of a fit, and BitBtn3Click reads it only while CheckBox2 asks
    // for one.
    CheckBox2->OnChange = [this] { CheckBox4->SetEnabled(CheckBox2->Checked()); };
    Image1->OnMouseMove = [this](int x, int y) { showInputCell(x, y); };
    Image2->OnMouseMove = [this](int x, int y) { showOutputCell(x, y); };
    Image1->OnRightClick = [this](int x, int y) { keepFrom(x, y); };
    Image1->OnRightDrag = [this](int x, int y) { keepTo(x, y); };
    // The wheel over a number steps it as its arrows do.
    Label1->OnWheel = [this](int notches) { UpDown1->StepBy(notches); };
    Label6->OnWheel = [this](int notches) { UpDown2->StepBy(notches); };
    // Without this the readout would go on describing the last cell after the pointer has left the
    // pictures.
    for (TImage *preview : {Image1, Image2})
        preview->OnMouseLeave = [this] { StaticText18->SetCaption({}); };
}

void TForm1::setTabOrder()
{
    // CheckBox4 stands right after CheckBox2, which enables it, and so ahead of CheckBox3.
    TControl *const order[] = {LabeledEdit1,      BitBtn1,           BitBtn3,
                               ColorBox1,         ColorBox2,         ColorBox3,
                               ColorBox4,         viewerButtons_[0], viewerButtons_[1],
                               viewerButtons_[2], viewerButtons_[3], LabeledEdit4,
                               Button5,           CheckBox1,         CheckBox2,
                               CheckBox4,         CheckBox3,         Button6};
    SetTabOrder(order);
}

void TForm1::createShortcuts()
{
    AddShortcut(TShortcut::CtrlO, [this] { BitBtn1Click(); });
    AddShortcut(TShortcut::CtrlS, [this] { BitBtn3Click(); });
    AddShortcut(TShortcut::F5, [this] { BitBtn3Click(); });
    // F6 calls toggleWorstCell itself and not through Button6, so the button being disabled does
    // not hold it back.
    AddShortcut(TShortcut::F6, [this] { toggleWorstCell(); });
    AddShortcut(TShortcut::CtrlQ, [this] { Close(); });
    AddShortcut(TShortcut::Escape, [this] { letKeptCellsGo(); });
    AddShortcut(TShortcut::CtrlK, [this] { copyKeepArguments(); });
}

void TForm1::FormCreate()
{
    // These are the fallbacks: ReadSetting below gets them as the value for a key that has not
    // been stored yet.
    OpenDialog1.InitialDir = Application::ExeName();
    OpenDialog4.InitialDir = OpenDialog1.InitialDir;
    // Once a folder has been used, the dialogs start there.
    OpenDialog1.InitialDir = Application::ReadSetting(SetFolderKey, OpenDialog1.InitialDir);
    OpenDialog4.InitialDir = Application::ReadSetting(ExtraFontFolderKey, OpenDialog4.InitialDir);
    // Both spellings are listed for systems that match patterns by case; a name such as A.Fnt is
    // then found under "All files".
    OpenDialog1.Filters = {{"Export sets", "*.FNT *.SCR *.COL *.fnt *.scr *.col"},
                           {"All files", "*"}};
    OpenDialog4.Filters = {{"Extra fonts", "*.FNT *.fnt"}, {"All files", "*"}};
}

void TForm1::takePalette()
{
    // Entry i is the colour of box i + 1, the same order as in colourChanged. It runs before a set
    // is loaded because the load redraws the input preview, and redrawInput passes no colours
    // along.
    Store.Palette = {ColorBox1->Selected(), ColorBox2->Selected(), ColorBox3->Selected(),
                     ColorBox4->Selected()};
}

void TForm1::redrawInput()
{
    DrawInputScreen(Image1->Canvas());
    Image1->Invalidate();
}

void TForm1::showStatus(const std::string &text)
{
    // A note from rememberFolder waits in settingsNote_ until the next status text, since the load
    // that follows would overwrite it at once. It is cleared here so that it shows a single time.
    StaticText19->SetFittedCaption(settingsNote_.empty() ? text : settingsNote_ + " " + text);
    settingsNote_.clear();
}

// Stores the folder in absolute form, as a relative one would mean another place when the program
// is started elsewhere. A failure does not stop the load; its text is kept for showStatus.
void TForm1::rememberFolder(const std::string &key, const std::string &file)
{
    // Application says only once that the settings cannot be kept.
    if (std::string note = Application::WriteSetting(key, FolderOf(AbsolutePath(file)));
        !note.empty())
        settingsNote_ = std::move(note);
}

// Loads the set named by OpenDialog1.FileName, which the caller has to fill in first, and returns
// whether a set is loaded afterwards. A failure gives up the former set as well, unlike
// loadPickedExtraFont.
bool TForm1::loadPickedSet()
{
    const std::string picked = OpenDialog1.FileName;
    reloadNote_.clear(); // a note on the set loaded before
    // A loader may show an error box, and file changes can be reported while it is open. The scope
    // makes OnChange put them off, so that checkDisk does not start a second load inside this one.
    const LoadScope scope(loading_);
    std::string fontPath;
    bool fontShown = false;
    // The callbacks run during the load. If it fails before the second one, fontShown stays false
    // and the status says that the input preview shows what it did before.
    const LoadResult loaded = LoadInputSet(
        picked,
        [&](const std::string &path) {
            fontPath = path;
            LabeledEdit1->SetText(fontPath);
        },
        [&] {
            redrawInput();
            fontShown = true;
        });
    // Cleared after a failure too: loadedSet_ is then empty, and there is no set left that could
    // be gone.
    setGone_ = false;
    if (loaded.ok()) {
        loadedSet_ = picked;
        // Keeps the bytes as they were read, against which checkDisk later compares the files.
        loadedFiles_ = loaded.set;
        // The kept cells stay while the same set is read again, and go with another set;
        // those given before any set was loaded are the first set's.
        if (!keptSet_.empty() && loaded.set.name != keptSet_)
            keptCells_.clear();
        keptSet_ = loaded.set.name;
        showKept();
        // The worst cell is the last conversion's, not the picture's that is now shown.
        worstShown_ = false;
        showWorstCell();
        SetCaption(NameOf(fontPath) + " - " + Title);
        showStatus("Loaded the set of " + NameOf(picked) + " from " + FolderOf(picked) +
                   "; Convert writes " + DatNameOf(picked) + " there.");
    } else {
        // An empty loadedSet_ is the mark for "no set": watchFiles and checkDisk then leave the
        // set's files out, and the return value below is false.
        loadedSet_.clear();
        SetCaption(Title);
        showStatus(SetNotLoadedStatus(picked, loaded, fontShown,
                                      lastConversion_ ? &*lastConversion_ : nullptr));
    }
    // Has to follow the changes to loadedSet_ and loadedFiles_, from which the list of watched
    // files is made.
    watchFiles();
    return !loadedSet_.empty();
}

bool TForm1::loadPickedExtraFont()
{
    const std::string picked = OpenDialog4.FileName;
    const LoadScope scope(loading_);
    const LoadResult loaded =
        LoadExtraFont(picked, [this](const std::string &path) { LabeledEdit4->SetText(path); });
    // Only a success replaces loadedExtraFont_ and lifts extraFontGone_. After a failure the
    // former font stays in force, and if it was gone it still counts as gone.
    if (loaded.ok()) {
        loadedExtraFont_ = picked;
        extraFontGone_ = false;
        showStatus("Loaded the extra font " + picked + ".");
    } else {
        showStatus(ExtraFontNotLoadedStatus(picked, loaded, loadedExtraFont_));
    }
    watchFiles();
    return loaded.ok();
}

void TForm1::loadTypedSet()
{
    std::string typed = LabeledEdit1->Text();
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    // Comparing plain chars works for bytes above 127 too, which must not be passed to isspace as
    // negative values.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!typed.empty() && blank(typed.back()))
        typed.pop_back();
    // Cuts the front once the end is trimmed: "  /d/A.SCR " becomes "/d/A.SCR". Blanks inside the
    // path stay, and a field of blanks alone loads nothing.
    typed.erase(typed.begin(), std::find_if_not(typed.begin(), typed.end(), blank));
    if (typed.empty())
        return;
    LoadDroppedSet(AbsolutePath(typed));
}

void TForm1::watchFiles()
{
    // The list is made afresh from what is loaded, so this has to be called whenever loadedSet_ or
    // loadedExtraFont_ has changed. With neither it is empty.
    std::vector<std::string> files;
    if (!loadedSet_.empty()) {
        for (const std::string &path : loadedFiles_.paths)
            files.push_back(path);
    }
    if (!loadedExtraFont_.empty())
        files.push_back(loadedExtraFont_);
    watch_.Watch(files);
}

// Compares the loaded files with the disk and reads them again where ReviewDisk says so. Gone
// means that a file is missing and nothing was read, ReloadFailed that a loader gave up; after
// Current and Reloaded the loaded data match what was found.
TForm1::DiskCheck TForm1::checkDisk()
{
    // How the files stand where a load would find them now: a file may be back under a name
    // that differs in case only.
    std::vector<WatchedFile> set;
    if (!loadedSet_.empty()) {
        const std::array<std::string, 3> paths = FindSetFiles(loadedFiles_.name);
        const ExportSetBytes &bytes = loadedFiles_.bytes;
        // Same order as the paths from FindSetFiles: font, screen, colours. In another order each
        // file would be compared with the bytes of a different one and look changed.
        const std::span<const std::uint8_t> read[] = {bytes.font, bytes.screen, bytes.colours};
        for (std::size_t i = 0; i < paths.size(); ++i)
            set.push_back({paths[i], CompareWithDisk(paths[i], read[i])});
    }
    std::optional<WatchedFile> extraFont;
    if (!loadedExtraFont_.empty())
        extraFont = {loadedExtraFont_, CompareWithDisk(loadedExtraFont_, Store.ExtraFont)};
    // The three members still hold the result of the look before this one. They have to be passed
    // before the lines below update them, or no file could be seen to be back.
    const DiskReview review = ReviewDisk(set, extraFont, {setGone_, extraFontGone_, goneNames_});

    // Reset at each look, so that the error box in BitBtn3Click does not name a file that has
    // since returned. The file is opened once more only to get the system's reason.
    goneFile_ = {};
    if (!review.firstGone.empty())
        goneFile_ = {review.firstGone, InputFile(review.firstGone).status().reason};
    if (review.setGone) {
        // With the flags down BitBtn3Click refuses to convert, although the Store may still hold
        // the old bytes. loadedSet_ is kept, so the files stay watched and their return is
        // noticed.
        setGone_ = true;
        Store.FontLoaded = Store.ScreenLoaded = Store.ColoursLoaded = false;
    }
    if (review.extraFontGone)
        extraFontGone_ = true;
    if (!review.gone.empty()) {
        goneNames_ = review.gone;
        showStatus(GoneStatus(review.gone));
        watchFiles();
        return DiskCheck::Gone;
    }
    if (review.current())
        return DiskCheck::Current;

    // Read again as if picked again; the loaders show their error boxes as then.
    bool failed = false;
    if (review.readSet) {
        takePalette();
        failed = !loadPickedSet();
    }
    // Skipped once the set has failed, so that one look does not follow one error box with
    // another.
    if (review.readExtraFont && !failed) {
        // The dialog may still name a font that was picked later and did not load; the one in
        // force is the one to read again.
        OpenDialog4.FileName = loadedExtraFont_;
        failed = !loadPickedExtraFont();
    }
    if (failed)
        return DiskCheck::ReloadFailed;
    goneNames_.clear();
    // Set after the loads because loadPickedSet clears it. It replaces the loaders' own status
    // texts now and also goes ahead of the next conversion's status.
    reloadNote_ = ReloadedStatus(review.back, review.changed);
    showStatus(loadedSet_.empty()
                   ? reloadNote_
                   : reloadNote_ + " Convert writes " + DatNameOf(loadedSet_) + " from it.");
    return DiskCheck::Reloaded;
}

void TForm1::BitBtn1Click()
{
    takePalette();
    if (!OpenDialog1.Execute(*this))
        return;
    // Comes before the load, so that a note about settings that cannot be kept goes in front of
    // the load's status text.
    rememberFolder(SetFolderKey, OpenDialog1.FileName);
    loadPickedSet();
}

void TForm1::Button5Click()
{
    if (!OpenDialog4.Execute(*this))
        return;
    rememberFolder(ExtraFontFolderKey, OpenDialog4.FileName);
    loadPickedExtraFont();
}

void TForm1::LoadDroppedSet(const std::string &path)
{
    // Putting the path into the dialog's FileName lets a drop or a typed path take the same way as
    // a picked file, and the next conversion uses it as well.
    OpenDialog1.FileName = path;
    rememberFolder(SetFolderKey, path);
    takePalette();
    loadPickedSet();
}

void TForm1::LoadDroppedExtraFont(const std::string &path)
{
    OpenDialog4.FileName = path;
    rememberFolder(ExtraFontFolderKey, path);
    loadPickedExtraFont();
}

// Converts the loaded set, shows the counts and the output preview and then reports. It needs all
// three parts of the set and an extra font that is not gone; otherwise a box says so and the last
// conversion stays as it is.
void TForm1::BitBtn3Click()
{
    // The red marks of the last conversion go before anything can return early, so they do not
    // outlast a refused attempt.
    for (TLabel *label : countCaptions_)
        label->SetColours(clWhite);
    // Convert what the files hold now: a set changed on disk is read again first.
    if (checkDisk() == DiskCheck::ReloadFailed)
        return;
    // A check that ended in Gone is not stopped above but caught here. goneFile_ is empty if the
    // set was simply never loaded.
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded) || extraFontGone_) {
        // After a file went from disk, the box says which and why.
        MessageDlg(IncompleteSetError, mtError, goneFile_);
        return;
    }
    const int extraGlyphs = extraGlyphs_;
    const int limit = limit_;
    ConversionOptions options;
    options.extraGlyphs = extraGlyphs;
    // With CheckBox2 off options.fit stays empty, so no fit is asked for and the kept cells have
    // no part in the conversion.
    if (CheckBox2->Checked()) {
        options.fit =
            FitOptions{.target = FitTarget(limit, extraGlyphs),
                       .metric = CheckBox4->Checked() ? FitMetric::Pixels : FitMetric::Look,
                       .colours = DisplayColoursOf(Store.Palette),
                       .keep = keptCells_};
    }
    // The extra font whose glyphs the store holds is as much an input as the set's files.
    ConversionResult result =
        ConvertLoadedSet(OpenDialog1.FileName, options, Image2->Canvas(), loadedExtraFont_);
    Image2->Invalidate();
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        countFields_[index]->SetNumber(result.used[index]);
    }
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // Only a count above the limit turns red: with a limit of 100, 101 is marked and 100 is
        // not.
        if (limit < result.used[index])
            countCaptions_[index]->SetColours(clRed);
    }
    // result is moved from here, so everything below reads lastConversion_. It is stored even if
    // the file could not be written, since the output preview already shows it.
    lastConversion_ = std::move(result);
    worstShown_ = false;
    showChanges();
    showStatus((reloadNote_.empty() ? std::string() : reloadNote_ + " ") +
               ConversionStatus(*lastConversion_));
    // The note on files read again belongs to this conversion alone; the next one must not repeat
    // it.
    reloadNote_.clear();
    // The box comes last, when previews, counts and status line already show the new result behind
    // it.
    if (!lastConversion_->writeError.empty())
        MessageDlg(lastConversion_->writeError, mtError);
}

void TForm1::colourChanged(int entry, const TColorBox *box)
{
    // entry runs from 0 to 3. Only the input preview is redrawn; the output preview is not touched
    // here.
    Store.Palette[static_cast<std::size_t>(entry)] = box->Selected();
    redrawInput();
}

void TForm1::ColorBox1Change()
{
    colourChanged(0, ColorBox1);
}

void TForm1::ColorBox2Change()
{
    colourChanged(1, ColorBox2);
}

void TForm1::ColorBox3Change()
{
    colourChanged(2, ColorBox3);
}

void TForm1::ColorBox4Change()
{
    colourChanged(3, ColorBox4);
}

void TForm1::UpDown1Click()
{
    // Takes effect with the next conversion; captions that are already coloured are not judged
    // again here.
    limit_ = UpDown1->Position();
    Label1->SetNumber(limit_);
}

void TForm1::UpDown2Click()
{
    // The last conversion keeps the number it was made with, and openViewer uses that one, not
    // this.
    extraGlyphs_ = UpDown2->Position();
    Label6->SetNumber(extraGlyphs_);
}

void TForm1::CheckBox1Click()
{
    LabeledEdit4->SetEnabled(CheckBox1->Checked());
    LabeledEdit4Label->SetEnabled(CheckBox1->Checked());
}

void TForm1::openViewer(int k)
{
    // The viewer gets the extra glyphs of the last conversion, as the arrows may have moved since;
    // before any conversion it gets 0.
    const std::unique_ptr<TForm2> viewer =
        OpenCharsetViewer(k, lastConversion_ ? lastConversion_->extraGlyphs : 0, *this);
    // k is captured by value and the handler runs only while the modal viewer is open, so the form
    // outlives its use of this.
    viewer->OnCodeHovered = [this, k](int code) { showGlyphUses(k, code); };
    ShowModal(*viewer);
    // Once the viewer is closed, -1, which is no code, takes the place of the last one hovered.
    showGlyphUses(k, -1);
}

void TForm1::Button1Click()
{
    openViewer(0);
}

void TForm1::Button2Click()
{
    openViewer(1);
}

void TForm1::Button3Click()
{
    openViewer(2);
}

void TForm1::Button4Click()
{
    openViewer(3);
}

void TForm1::ShowModal(TForm &form)
{
    form.ShowModal();
}

void TForm1::dropped(const std::string &path, int x, int y)
{
    // The place decides, not the kind of file: anything dropped outside the extra font's field and
    // its label is loaded as a set, even a lone font.
    if (LabeledEdit4->Bounds().Contains(x, y) || LabeledEdit4Label->Bounds().Contains(x, y))
        LoadDroppedExtraFont(path);
    else
        LoadDroppedSet(path);
}
