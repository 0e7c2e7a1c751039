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
#include "core/message_dlg.h"
#include "core/output_file.h"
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
    explicit LoadScope(int &loads)
        : loads_(++loads)
    {}
    ~LoadScope() { --loads_; }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

private:
    int &loads_;
};

/// The screen position under point (x, y) of a preview, or -1 outside the visible screen.
int positionAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= 8 * ScreenColumns || y >= 8 * ScreenRows)
        return -1;
    return ScreenIndex(y / 8, x / 8);
}

TRect cellOf(int p)
{
    return {GlyphLeft(p), GlyphTop(p), 8, 8};
}

} // namespace

TForm1::TForm1()
    : TForm(Kind::Main)
{
    SetCaption(Title);
    SetClientSize(Form1ClientWidth, Form1ClientHeight);
    SetFont({13, true});
    SetColours(clSilver, clHighlight, FocusColour);
    SetDropHandler([this](const std::string &path, int x, int y) { dropped(path, x, y); });

    createControls();
    setTabOrder();
    createShortcuts();
    watch_.OnChange = [this] {
        // Not in the middle of a load or under a modal window: once that is over.
        if (loading_ > 0 || Application::ModalShown())
            return watch_.Retry();
        checkDisk();
    };

    // The designed place, as far as the screen has room for the window and a frame.
    const TRect screen = ScreenArea();
    const TPoint frameAllowance{16, 40};
    const TPoint place = PlaceOnScreen(
        {screen.left + Form1Position.x, screen.top + Form1Position.y},
        {ClientWidth() + frameAllowance.x, ClientHeight() + frameAllowance.y}, WorkArea());
    SetPosition(place.x, place.y);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    const auto caption = [this](Form1Control control, const char *text, int pixelHeight, bool bold,
                                TColor colour, std::optional<TColor> background = {}) {
        return MakeCaption(*this, NameOf(control), text, PlaceOf(control), pixelHeight, bold,
                           colour, background);
    };
    const auto button = [this](Form1Control control, const char *text, int pixelHeight,
                               std::optional<TColor> colour) {
        return MakeButton(*this, NameOf(control), text, PlaceOf(control), pixelHeight, colour);
    };
    const auto image = [this](Form1Control control) {
        return new TImage(*this, NameOf(control), PlaceOf(control));
    };
    const auto colourBox = [this](Form1Control control, TColor selected) {
        return new TColorBox(*this, NameOf(control), PlaceOf(control), selected);
    };
    const auto upDown = [this](Form1Control control, int position) {
        return new TUpDown(*this, NameOf(control), PlaceOf(control), 1, 128, position);
    };
    const auto edit = [this](Form1Control control) {
        return new TEdit(*this, NameOf(control), PlaceOf(control));
    };

    Image1 = image(Form1Control::Image1);
    Image2 = image(Form1Control::Image2);
    Label1 =
        caption(Form1Control::Label1, std::to_string(limit_).c_str(), 13, true, clBlack, clYellow);
    const Form1Control captionLabels[] = {Label2, Label3, Label4, Label5};
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const std::string text = "Used chars in font 0" + std::to_string(k) + ":";
        countCaptions_[static_cast<std::size_t>(k)] =
            caption(captionLabels[k], text.c_str(), 13, true, clWhite);
    }
    Label6 = caption(Form1Control::Label6, std::to_string(extraGlyphs_).c_str(), 13, true, clBlack,
                     clYellow);
    StaticText1 =
        caption(Form1Control::StaticText1,
                "Convert a Trelk Screen to the format used by Mobrey's software sprite engine", 19,
                true, clLime);
    LabeledEdit1 = edit(Form1Control::LabeledEdit1);
    LabeledEdit1Label = caption(Form1Control::LabeledEdit1Label,
                                "Load the *.FNT, *.SCR, *.COL file from Trelk (8 charsets x 1024 "
                                "bytes, Screen - 32x30)",
                                13, true, clSilver);
    BitBtn1 = button(Form1Control::BitBtn1, "...", 13, clBlack);
    BitBtn3 = button(Form1Control::BitBtn3, "Convert and Save in the right format", 19, clRed);
    const Form1Control countFields[] = {StaticText6, StaticText10, StaticText11, StaticText12};
    for (int k = 0; k < OutputCharsetCount; ++k) {
        countFields_[static_cast<std::size_t>(k)] =
            caption(countFields[k], "0", 13, false, clYellow, clSkyBlue);
    }
    ColorBox1 = colourBox(Form1Control::ColorBox1, clBlue);
    ColorBox2 = colourBox(Form1Control::ColorBox2, clBlack);
    ColorBox3 = colourBox(Form1Control::ColorBox3, clWhite);
    ColorBox4 = colourBox(Form1Control::ColorBox4, clRed);
    StaticText13 = caption(Form1Control::StaticText13, "Color %01", 11, true, clBlack, clSkyBlue);
    StaticText14 = caption(Form1Control::StaticText14, "Color %10", 11, true, clBlack, clSkyBlue);
    StaticText15 = caption(Form1Control::StaticText15, "Color %11", 11, true, clBlack, clSkyBlue);
    StaticText16 = caption(Form1Control::StaticText16, "Color %00", 11, true, clBlack, clSkyBlue);
    StaticText17 = caption(Form1Control::StaticText17, "Colors", 11, true, clBlack, clSkyBlue);
    StaticText5 = caption(Form1Control::StaticText5,
                          "Save in One File: Fonts 00-03, Screen - 32x30, colors - 5x30 rows", 11,
                          true, clWhite);
    StaticText2 = caption(Form1Control::StaticText2, "The Input Screen", 11, true, clYellow);
    StaticText4 = caption(Form1Control::StaticText4, "The Output Screen", 11, true, clYellow);
    StaticText7 =
        caption(Form1Control::StaticText7, "First unused char in every charset", 11, true, clWhite);
    UpDown1 = upDown(Form1Control::UpDown1, limit_);
    const Form1Control viewerButtons[] = {Button1, Button2, Button3, Button4};
    for (int k = 0; k < OutputCharsetCount; ++k)
        viewerButtons_[static_cast<std::size_t>(k)] = button(viewerButtons[k], "S", 13, {});
    LabeledEdit4 = edit(Form1Control::LabeledEdit4);
    LabeledEdit4Label = caption(Form1Control::LabeledEdit4Label,
                                "Load & Add Extra Font during the Conversion (Add the Constant "
                                "chars to FONTS #00-#03 for example: BOMS, LEDGES etc.)",
                                13, true, clSilver);
    LabeledEdit4->SetEnabled(false);
    LabeledEdit4Label->SetEnabled(false);
    Button5 = button(Form1Control::Button5, "...", 13, {});
    StaticText8 =
        caption(Form1Control::StaticText8, "How many chars will be added:", 13, true, clWhite);
    UpDown2 = upDown(Form1Control::UpDown2, extraGlyphs_);
    CheckBox1 = MakeCheckBox(*this, NameOf(Form1Control::CheckBox1), "",
                             PlaceOf(Form1Control::CheckBox1), 13, clSilver);

    CheckBox2 = MakeCheckBox(*this, NameOf(Form1Control::CheckBox2), "Fit to the limit by look",
                             PlaceOf(Form1Control::CheckBox2), 11, clWhite);
    CheckBox3 = MakeCheckBox(*this, NameOf(Form1Control::CheckBox3), "Show changed cells",
                             PlaceOf(Form1Control::CheckBox3), 11, clWhite);
    // Fitting by the fewest changed pixels instead: a choice of the fit, so only with it.
    CheckBox4 = MakeCheckBox(*this, NameOf(Form1Control::CheckBox4), "by pixels",
                             PlaceOf(Form1Control::CheckBox4), 11, clWhite);
    CheckBox4->SetEnabled(false);
    for (const Form1Control area : {Form1Control::StaticText18, Form1Control::StaticText19}) {
        auto *label = new TLabel(*this, NameOf(area), "", PlaceOf(area), {11, true}, false);
        label->SetColours(clWhite);
        (area == Form1Control::StaticText18 ? StaticText18 : StaticText19) = label;
    }
    // The status line can be selected and copied, the saved path for one.
    StaticText19->SetSelectable(true);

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
    CheckBox1->OnClick = [this] { CheckBox1Click(); };

    LabeledEdit1->OnReturn = [this] { loadTypedSet(); };
    CheckBox3->OnChange = [this] { showChanges(); };
    CheckBox2->OnChange = [this] { CheckBox4->SetEnabled(CheckBox2->Checked()); };
    Image1->OnMouseMove = [this](int x, int y) { showInputCell(x, y); };
    Image2->OnMouseMove = [this](int x, int y) { showOutputCell(x, y); };
    Image1->OnRightClick = [this](int x, int y) { toggleKept(x, y); };
    for (TImage *preview : {Image1, Image2})
        preview->OnMouseLeave = [this] { StaticText18->SetCaption({}); };
}

void TForm1::setTabOrder()
{
    TControl *const order[] = {
        LabeledEdit1,      BitBtn1,      BitBtn3,           ColorBox1,         ColorBox2,
        ColorBox3,         ColorBox4,    viewerButtons_[0], viewerButtons_[1], viewerButtons_[2],
        viewerButtons_[3], LabeledEdit4, Button5,           CheckBox1,         CheckBox2,
        CheckBox4,         CheckBox3};
    SetTabOrder(order);
}

void TForm1::createShortcuts()
{
    AddShortcut(TShortcut::CtrlO, [this] { BitBtn1Click(); });
    AddShortcut(TShortcut::CtrlS, [this] { BitBtn3Click(); });
    AddShortcut(TShortcut::F5, [this] { BitBtn3Click(); });
    AddShortcut(TShortcut::CtrlQ, [this] { Close(); });
}

void TForm1::FormCreate()
{
    OpenDialog1.InitialDir = Application::ExeName();
    OpenDialog4.InitialDir = OpenDialog1.InitialDir;
    // Once a folder has been used, the dialogs start there.
    OpenDialog1.InitialDir = Application::ReadSetting(SetFolderKey, OpenDialog1.InitialDir);
    OpenDialog4.InitialDir = Application::ReadSetting(ExtraFontFolderKey, OpenDialog4.InitialDir);
    OpenDialog1.Filters = {{"Export sets", "*.FNT *.SCR *.COL *.fnt *.scr *.col"},
                           {"All files", "*"}};
    OpenDialog4.Filters = {{"Extra fonts", "*.FNT *.fnt"}, {"All files", "*"}};
}

void TForm1::takePalette()
{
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
    StaticText19->SetFittedCaption(settingsNote_.empty() ? text : settingsNote_ + " " + text);
    settingsNote_.clear();
}

void TForm1::rememberFolder(const std::string &key, const std::string &file)
{
    // Application says only once that the settings cannot be kept.
    if (std::string note = Application::WriteSetting(key, FolderOf(AbsolutePath(file)));
        !note.empty())
        settingsNote_ = std::move(note);
}

bool TForm1::loadPickedSet()
{
    const std::string picked = OpenDialog1.FileName;
    reloadNote_.clear(); // a note on the set loaded before
    const LoadScope scope(loading_);
    std::string fontPath;
    bool fontShown = false;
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
    setGone_ = false;
    if (loaded.ok()) {
        loadedSet_ = picked;
        loadedFiles_ = loaded.set;
        // The kept cells stay while the same set is read again, and go with another set.
        if (loaded.set.name != keptSet_) {
            keptCells_.clear();
            keptSet_ = loaded.set.name;
        }
        showKept();
        SetCaption(NameOf(fontPath) + " - " + Title);
        showStatus("Loaded the set of " + NameOf(picked) + " from " + FolderOf(picked) +
                   "; Convert writes " + NameOf(OutputFileName(ChangeFileExt(picked, ""))) +
                   " there.");
    } else {
        loadedSet_.clear();
        SetCaption(Title);
        showStatus(SetNotLoadedStatus(picked, loaded, fontShown,
                                      lastConversion_ ? &*lastConversion_ : nullptr));
    }
    watchFiles();
    return !loadedSet_.empty();
}

bool TForm1::loadPickedExtraFont()
{
    const std::string picked = OpenDialog4.FileName;
    const LoadScope scope(loading_);
    const LoadResult loaded =
        LoadExtraFont(picked, [this](const std::string &path) { LabeledEdit4->SetText(path); });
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
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!typed.empty() && blank(typed.back()))
        typed.pop_back();
    typed.erase(typed.begin(), std::find_if_not(typed.begin(), typed.end(), blank));
    if (typed.empty())
        return;
    LoadDroppedSet(AbsolutePath(typed));
}

void TForm1::watchFiles()
{
    std::vector<std::string> files;
    if (!loadedSet_.empty()) {
        for (const std::string &path : loadedFiles_.paths)
            files.push_back(path);
    }
    if (!loadedExtraFont_.empty())
        files.push_back(loadedExtraFont_);
    watch_.Watch(files);
}

TForm1::DiskCheck TForm1::checkDisk()
{
    std::vector<std::string> changed;
    std::vector<std::string> gone;
    goneFile_ = {};
    const auto noteGone = [&](const std::string &path) {
        if (goneFile_.path.empty())
            goneFile_ = {path, InputFile(path).status().reason};
    };
    bool setBack = false;
    bool setChanged = false;
    if (!loadedSet_.empty()) {
        // Where a load would find them now: a file may be back under a name that differs in
        // case only.
        const std::array<std::string, 3> paths = FindSetFiles(loadedFiles_.name);
        const ExportSetBytes &bytes = loadedFiles_.bytes;
        const std::span<const std::uint8_t> read[] = {bytes.font, bytes.screen, bytes.colours};
        bool missing = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string name = NameOf(paths[i]);
            switch (CompareWithDisk(paths[i], read[i])) {
            case DiskState::Same:
                break;
            case DiskState::Changed:
                changed.push_back(name);
                break;
            case DiskState::Missing:
                gone.push_back(name);
                noteGone(paths[i]);
                missing = true;
                break;
            }
        }
        if (missing) {
            setGone_ = true;
            Store.FontLoaded = Store.ScreenLoaded = Store.ColoursLoaded = false;
        } else {
            setBack = setGone_;
            setChanged = !changed.empty() || setBack;
        }
    }
    bool extraChanged = false;
    if (!loadedExtraFont_.empty()) {
        const std::string name = NameOf(loadedExtraFont_);
        switch (CompareWithDisk(loadedExtraFont_, Store.ExtraFont)) {
        case DiskState::Same:
            extraChanged = extraFontGone_;
            break;
        case DiskState::Changed:
            changed.push_back(name);
            extraChanged = true;
            break;
        case DiskState::Missing:
            gone.push_back(name);
            noteGone(loadedExtraFont_);
            extraFontGone_ = true;
            break;
        }
    }

    if (!gone.empty()) {
        goneNames_ = gone;
        showStatus(GoneStatus(gone));
        watchFiles();
        return DiskCheck::Gone;
    }
    if (!setChanged && !extraChanged)
        return DiskCheck::Current;

    // A file that was gone is back, whatever it holds now.
    const bool back = setBack || (extraChanged && extraFontGone_);
    if (back) {
        for (const std::string &name : goneNames_)
            std::erase(changed, name);
    }

    // Read again as if picked again; the loaders show their error boxes as then.
    bool failed = false;
    if (setChanged) {
        takePalette();
        failed = !loadPickedSet();
    }
    if (extraChanged && !failed) {
        OpenDialog4.FileName = loadedExtraFont_;
        failed = !loadPickedExtraFont();
    }
    if (failed)
        return DiskCheck::ReloadFailed;
    std::vector<std::string> notes;
    if (back && !goneNames_.empty())
        notes.push_back(BackStatus(goneNames_));
    if (!changed.empty())
        notes.push_back(ReadAgainStatus(changed));
    if (notes.empty())
        notes.emplace_back("The set is back on disk and was read again.");
    goneNames_.clear();
    reloadNote_.clear();
    for (const std::string &note : notes)
        reloadNote_ += (reloadNote_.empty() ? "" : " ") + note;
    showStatus(reloadNote_ + " Convert writes NAME.dat from it.");
    return DiskCheck::Reloaded;
}

void TForm1::BitBtn1Click()
{
    takePalette();
    if (!OpenDialog1.Execute(*this))
        return;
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

void TForm1::BitBtn3Click()
{
    for (TLabel *label : countCaptions_)
        label->SetColours(clWhite);
    // Convert what the files hold now: a set changed on disk is read again first.
    if (checkDisk() == DiskCheck::ReloadFailed)
        return;
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded) || extraFontGone_) {
        // After a file went from disk, the box says which and why.
        MessageDlg(IncompleteSetError, mtError, goneFile_);
        return;
    }
    const int extraGlyphs = extraGlyphs_;
    const int limit = limit_;
    ConversionOptions options;
    options.extraGlyphs = extraGlyphs;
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
        if (limit < result.used[index])
            countCaptions_[index]->SetColours(clRed);
    }
    lastConversion_ = std::move(result);
    showChanges();
    showStatus((reloadNote_.empty() ? std::string() : reloadNote_ + " ") +
               ConversionStatus(*lastConversion_));
    reloadNote_.clear();
    if (!lastConversion_->writeError.empty())
        MessageDlg(lastConversion_->writeError, mtError);
}

void TForm1::colourChanged(int entry, const TColorBox *box)
{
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
    limit_ = UpDown1->Position();
    Label1->SetNumber(limit_);
}

void TForm1::UpDown2Click()
{
    extraGlyphs_ = UpDown2->Position();
    Label6->SetNumber(extraGlyphs_);
}

void TForm1::CheckBox1Click()
{
    LabeledEdit4->SetEnabled(CheckBox1->Checked());
    LabeledEdit4Label->SetEnabled(CheckBox1->Checked());
}

void TForm1::showInputCell(int x, int y)
{
    const int p = positionAt(x, y);
    if (p < 0)
        return StaticText18->SetCaption({});
    StaticText18->SetCaption(
        InputCellText(Store.InputCharsets, p, lastConversion_ ? &*lastConversion_ : nullptr));
}

void TForm1::showOutputCell(int x, int y)
{
    const int p = positionAt(x, y);
    if (p < 0 || !lastConversion_)
        return StaticText18->SetCaption({});
    StaticText18->SetCaption(OutputCellText(*lastConversion_, p));
}

TColor TForm1::markColour(MarkLayer layer) const
{
    // Against the colours in which the output preview was drawn.
    const std::array<TColor, 4> &shown = lastConversion_ ? lastConversion_->palette : Store.Palette;
    return MarkColour({shown[0], shown[1], shown[2], shown[3]}, layer);
}

void TForm1::showChanges()
{
    ImageMarks overwritten{markColour(OverwrittenCells), {}};
    ImageMarks changed{markColour(ChangedCells), {}};
    if (lastConversion_) {
        for (int p = 0; p < ScreenFileSize; ++p) {
            const CellChange change = lastConversion_->changes.cells[static_cast<std::size_t>(p)];
            if (change == CellChange::Overwritten)
                overwritten.cells.push_back(cellOf(p));
            if (change != CellChange::Exact && CheckBox3->Checked())
                changed.cells.push_back(cellOf(p));
        }
    }
    Image2->SetMarks(ChangedCells, std::move(changed));
    Image2->SetMarks(OverwrittenCells, std::move(overwritten));
    showKept();
}

void TForm1::toggleKept(int x, int y)
{
    const int p = positionAt(x, y);
    if (p < 0 || loadedSet_.empty())
        return;
    const ScreenPosition cell = ScreenPosition::of(p);
    const auto at = std::lower_bound(keptCells_.begin(), keptCells_.end(), cell);
    if (at != keptCells_.end() && *at == cell)
        keptCells_.erase(at);
    else
        keptCells_.insert(at, cell);
    showKept();
    showStatus(KeptStatus(keptCells_, KeptGlyphCount(Store.InputCharsets, keptCells_)));
}

void TForm1::showKept()
{
    ImageMarks kept{markColour(KeptCells), {}};
    for (const ScreenPosition &cell : keptCells_)
        kept.cells.push_back(cellOf(cell.index()));
    Image1->SetMarks(KeptCells, kept);
    Image2->SetMarks(KeptCells, std::move(kept));
}

void TForm1::showGlyphUses(int k, int code)
{
    ImageMarks uses{markColour(GlyphUses), {}};
    if (lastConversion_ && code >= 0) {
        for (int row = k; row < ScreenRows; row += BandCount) {
            for (int c = 0; c < ScreenColumns; ++c) {
                const int p = ScreenIndex(row, c);
                if ((ScreenCodeOf(*lastConversion_, p) & 0x7F) == code)
                    uses.cells.push_back(cellOf(p));
            }
        }
    }
    Image2->SetMarks(GlyphUses, std::move(uses));
}

void TForm1::openViewer(int k)
{
    const std::unique_ptr<TForm2> viewer =
        OpenCharsetViewer(k, lastConversion_ ? lastConversion_->extraGlyphs : 0, *this);
    viewer->OnCodeHovered = [this, k](int code) { showGlyphUses(k, code); };
    ShowModal(*viewer);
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
    if (LabeledEdit4->Bounds().Contains(x, y) || LabeledEdit4Label->Bounds().Contains(x, y))
        LoadDroppedExtraFont(path);
    else
        LoadDroppedSet(path);
}
