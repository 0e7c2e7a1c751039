#include "app/tform1.h"

#include "app/controls.h"
#include "app/fonts.h"
#include "app/local_paths.h"
#include "app/mark_colours.h"
#include "app/screen_place.h"
#include "app/set_files.h"
#include "app/status_texts.h"
#include "app/tform1_layout.h"
#include "app/tform2.h"
#include "core/input_files.h"
#include "core/work_store.h"
#include "platform/message_dlg.h"
#include "platform/read_file.h"
#include "platform/widgets/qt_colour.h"
#include "platform/widgets/tcolorbox.h"
#include "platform/widgets/timage.h"
#include "platform/widgets/tupdown.h"
#include "preview/screen_previews.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

const QString TForm1::Title = QStringLiteral("The Trelk Screen Converter");

namespace {

using enum Form1Control;

constexpr const char *IncompleteSetError =
    "Load a complete set of *.FNT, *.SCR and *.COL files first.";

/// The colour of the keyboard focus ring: the style draws it in the highlight colour, which
/// by default is the window's own background.
constexpr TColor FocusColour = RGB(255, 200, 0);

// Where the open dialogs start: the folder last used in each, kept between runs.
const QString SetFolderKey = QStringLiteral("dialogs/setFolder");
const QString ExtraFontFolderKey = QStringLiteral("dialogs/extraFontFolder");

QSettings settings()
{
    return QSettings(QStringLiteral("trelk-converter"), QStringLiteral("trelk-converter"));
}

/// Notes the folder of a file that the user picked (in a dialog, by a drop or on the command
/// line); reading a file again after a change on disk is no pick.
void rememberFolder(const QString &key, const QString &file)
{
    settings().setValue(key, QFileInfo(file).absolutePath());
}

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

/// The local file of a drag, or an empty string.
QString droppedFile(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return {};
    return DroppedPath(data->urls().constFirst());
}

/// The screen position under point (x, y) of a preview, or -1 outside the visible screen.
int positionAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= 8 * ScreenColumns || y >= 8 * ScreenRows)
        return -1;
    return ScreenIndex(y / 8, x / 8);
}

QRect cellOf(int p)
{
    return QRect(GlyphLeft(p), GlyphTop(p), 8, 8);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , watch_(new FileWatch(this))
{
    setWindowTitle(Title);
    setFixedSize(Form1ClientWidth, Form1ClientHeight);
    setFont(WindowFont(13, true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QtColour(clHighlight));
    palette.setColor(QPalette::WindowText, QtColour(clSilver));
    palette.setColor(QPalette::Highlight, QtColour(FocusColour));
    palette.setColor(QPalette::HighlightedText, QtColour(clBlack));
    setPalette(palette);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    createControls();
    setTabOrder();
    createShortcuts();
    connect(watch_, &FileWatch::Changed, this, [this] {
        // Not in the middle of a load or under a modal window: once that is over.
        if (loading_ > 0 || QApplication::activeModalWidget() != nullptr)
            return watch_->Retry();
        checkDisk();
    });

    // The designed place, as far as the screen has room for the window and a frame.
    const QScreen *screen = this->screen();
    const QSize frameAllowance(16, 40);
    move(PlaceOnScreen(screen->geometry().topLeft() + Form1Position, size() + frameAllowance,
                       screen->availableGeometry()));
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    const auto caption = [this](Form1Control control, const char *text, int pixelHeight, bool bold,
                                TColor colour, std::optional<TColor> background = {}) {
        return MakeCaption(this, NameOf(control), QString::fromLatin1(text), PlaceOf(control),
                           pixelHeight, bold, colour, background);
    };
    const auto button = [this](Form1Control control, const char *text, int pixelHeight,
                               std::optional<TColor> colour) {
        QPushButton *made = MakeButton(this, NameOf(control), QString::fromLatin1(text),
                                       PlaceOf(control), pixelHeight, colour);
        made->setAutoDefault(true); // Enter presses the button that has the focus
        return made;
    };
    const auto image = [this](Form1Control control) {
        return MakeImage(this, NameOf(control), PlaceOf(control));
    };
    const auto colourBox = [this](Form1Control control, TColor selected) {
        auto *box = new TColorBox(this);
        box->setObjectName(QString::fromLatin1(NameOf(control)));
        box->SetSelected(selected);
        box->setGeometry(PlaceOf(control));
        return box;
    };
    const auto upDown = [this](Form1Control control, int position) {
        auto *spin = new TUpDown(1, 128, position, this);
        spin->setObjectName(QString::fromLatin1(NameOf(control)));
        spin->setGeometry(PlaceOf(control));
        return spin;
    };
    const auto edit = [this](Form1Control control) {
        QLineEdit *made = MakeEdit(this, NameOf(control), PlaceOf(control));
        // A dropped file goes to the window, which loads it, instead of becoming text here.
        made->setAcceptDrops(false);
        return made;
    };

    Image1 = image(Form1Control::Image1);
    Image2 = image(Form1Control::Image2);
    Label1 = caption(Form1Control::Label1, "86", 13, true, clBlack, clYellow);
    const Form1Control captionLabels[] = {Label2, Label3, Label4, Label5};
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const QByteArray text = "Used chars in font 0" + QByteArray::number(k) + ":";
        countCaptions_[static_cast<std::size_t>(k)] =
            caption(captionLabels[k], text.constData(), 13, true, clWhite);
    }
    Label6 = caption(Form1Control::Label6, "10", 13, true, clBlack, clYellow);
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
    UpDown1 = upDown(Form1Control::UpDown1, 86);
    const Form1Control viewerButtons[] = {Button1, Button2, Button3, Button4};
    for (int k = 0; k < OutputCharsetCount; ++k)
        viewerButtons_[static_cast<std::size_t>(k)] = button(viewerButtons[k], "S", 13, {});
    LabeledEdit4 = edit(Form1Control::LabeledEdit4);
    LabeledEdit4Label = MakeCaption(
        this, NameOf(Form1Control::LabeledEdit4Label),
        QStringLiteral("Load & Add Extra Font during the Conversion (Add the Constant chars to "
                       "FONTS #00-#03 for example: BOMS, LEDGES etc.)"),
        PlaceOf(Form1Control::LabeledEdit4Label), 13, true, clSilver);
    LabeledEdit4->setEnabled(false);
    LabeledEdit4Label->setEnabled(false);
    Button5 = button(Form1Control::Button5, "...", 13, {});
    StaticText8 =
        caption(Form1Control::StaticText8, "How many chars will be added:", 13, true, clWhite);
    UpDown2 = upDown(Form1Control::UpDown2, 10);
    CheckBox1 = MakeCheckBox(this, NameOf(Form1Control::CheckBox1), QString(),
                             PlaceOf(Form1Control::CheckBox1), 13, clSilver);

    CheckBox2 = MakeCheckBox(this, NameOf(Form1Control::CheckBox2),
                             QStringLiteral("Fit to the limit by look"),
                             PlaceOf(Form1Control::CheckBox2), 11, clWhite);
    CheckBox3 =
        MakeCheckBox(this, NameOf(Form1Control::CheckBox3), QStringLiteral("Show changed cells"),
                     PlaceOf(Form1Control::CheckBox3), 11, clWhite);
    // Fitting by the fewest changed pixels instead: a choice of the fit, so only with it.
    CheckBox4 = MakeCheckBox(this, NameOf(Form1Control::CheckBox4), QStringLiteral("by pixels"),
                             PlaceOf(Form1Control::CheckBox4), 11, clWhite);
    CheckBox4->setEnabled(false);
    for (const Form1Control area : {Form1Control::StaticText18, Form1Control::StaticText19}) {
        QLabel *label = caption(area, "", 11, true, clWhite);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(PlaceOf(area));
        (area == Form1Control::StaticText18 ? StaticText18 : StaticText19) = label;
    }
    // The status line can be selected and copied, the saved path for one.
    StaticText19->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ColorBox1, &TColorBox::Change, this, &TForm1::ColorBox1Change);
    connect(ColorBox2, &TColorBox::Change, this, &TForm1::ColorBox2Change);
    connect(ColorBox3, &TColorBox::Change, this, &TForm1::ColorBox3Change);
    connect(ColorBox4, &TColorBox::Change, this, &TForm1::ColorBox4Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(UpDown1, &TUpDown::Click, this, &TForm1::UpDown1Click);
    connect(viewerButtons_[0], &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(viewerButtons_[1], &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(viewerButtons_[2], &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(viewerButtons_[3], &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(UpDown2, &TUpDown::Click, this, &TForm1::UpDown2Click);

    connect(LabeledEdit1, &QLineEdit::returnPressed, this, &TForm1::loadTypedSet);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::showChanges);
    connect(CheckBox2, &QCheckBox::toggled, CheckBox4, &QWidget::setEnabled);
    connect(Image1, &TImage::MouseMove, this, &TForm1::showInputCell);
    connect(Image2, &TImage::MouseMove, this, &TForm1::showOutputCell);
    for (TImage *preview : {Image1, Image2})
        connect(preview, &TImage::MouseLeave, StaticText18, &QLabel::clear);
}

void TForm1::setTabOrder()
{
    QWidget *const order[] = {
        LabeledEdit1,      BitBtn1,      BitBtn3,           ColorBox1,         ColorBox2,
        ColorBox3,         ColorBox4,    viewerButtons_[0], viewerButtons_[1], viewerButtons_[2],
        viewerButtons_[3], LabeledEdit4, Button5,           CheckBox1,         CheckBox2,
        CheckBox4,         CheckBox3};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    for (QWidget *focus : order) {
        if (focus != LabeledEdit1 && focus != LabeledEdit4)
            focus->setFocusPolicy(Qt::StrongFocus);
    }
}

void TForm1::createShortcuts()
{
    const auto shortcut = [this](QKeySequence keys, auto handler) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::BitBtn1Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::BitBtn3Click);
    shortcut(QKeySequence(Qt::Key_F5), &TForm1::BitBtn3Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);
}

void TForm1::FormCreate()
{
    OpenDialog1.InitialDir = QCoreApplication::applicationFilePath();
    OpenDialog4.InitialDir = OpenDialog1.InitialDir;
    // Once a folder has been used, the dialogs start there.
    const QSettings saved = settings();
    OpenDialog1.InitialDir = saved.value(SetFolderKey, OpenDialog1.InitialDir).toString();
    OpenDialog4.InitialDir = saved.value(ExtraFontFolderKey, OpenDialog4.InitialDir).toString();
    OpenDialog1.Filters = {QStringLiteral("Export sets (*.FNT *.SCR *.COL *.fnt *.scr *.col)"),
                           QStringLiteral("All files (*)")};
    OpenDialog4.Filters = {QStringLiteral("Extra fonts (*.FNT *.fnt)"),
                           QStringLiteral("All files (*)")};
}

void TForm1::takePalette()
{
    Store.Palette = {ColorBox1->Selected(), ColorBox2->Selected(), ColorBox3->Selected(),
                     ColorBox4->Selected()};
}

void TForm1::redrawInput()
{
    DrawInputScreen(Image1->Canvas());
    Image1->update();
}

void TForm1::showStatus(const QString &text)
{
    SetFittedText(StaticText19, text);
}

bool TForm1::loadPickedSet()
{
    const QString picked = OpenDialog1.FileName;
    reloadNote_.clear(); // a note on the set loaded before
    const LoadScope scope(loading_);
    QString fontPath;
    bool fontShown = false;
    const LoadResult loaded = LoadInputSet(
        LocalPath(picked),
        [&](const std::string &path) {
            fontPath = DisplayPath(path);
            LabeledEdit1->setText(fontPath);
        },
        [&] {
            redrawInput();
            fontShown = true;
        });
    setGone_ = false;
    if (loaded.ok()) {
        loadedSet_ = picked;
        setWindowTitle(QFileInfo(fontPath).fileName() + QStringLiteral(" - ") + Title);
        showStatus(QStringLiteral("Loaded the set of ") + QFileInfo(picked).fileName() +
                   QStringLiteral(" from ") + QFileInfo(picked).absolutePath() +
                   QStringLiteral("; Convert writes ") + QFileInfo(picked).completeBaseName() +
                   QStringLiteral(".dat there."));
    } else {
        loadedSet_.clear();
        setWindowTitle(Title);
        showStatus(SetNotLoadedStatus(picked, loaded, fontShown,
                                      lastConversion_ ? &*lastConversion_ : nullptr));
    }
    watchFiles();
    return !loadedSet_.isEmpty();
}

bool TForm1::loadPickedExtraFont()
{
    const QString picked = OpenDialog4.FileName;
    const LoadScope scope(loading_);
    const LoadResult loaded = LoadExtraFont(LocalPath(picked), [this](const std::string &path) {
        LabeledEdit4->setText(DisplayPath(path));
    });
    if (loaded.ok()) {
        loadedExtraFont_ = picked;
        extraFontGone_ = false;
        showStatus(QStringLiteral("Loaded the extra font ") + picked + QStringLiteral("."));
    } else {
        showStatus(ExtraFontNotLoadedStatus(picked, loaded, loadedExtraFont_));
    }
    watchFiles();
    return loaded.ok();
}

void TForm1::loadTypedSet()
{
    const QString typed = LabeledEdit1->text().trimmed();
    if (typed.isEmpty())
        return;
    LoadDroppedSet(AbsolutePath(typed));
}

void TForm1::watchFiles()
{
    QStringList files;
    if (!loadedSet_.isEmpty()) {
        for (const std::string &path : SetFilePaths(LocalPath(loadedSet_)))
            files.append(DisplayPath(path));
    }
    if (!loadedExtraFont_.isEmpty())
        files.append(loadedExtraFont_);
    watch_->Watch(files);
}

TForm1::DiskCheck TForm1::checkDisk()
{
    QStringList changed;
    QStringList gone;
    goneFile_ = {};
    const auto noteGone = [&](const std::string &path) {
        if (goneFile_.path.empty())
            goneFile_ = {path, InputFile(path).status().reason};
    };
    bool setBack = false;
    bool setChanged = false;
    if (!loadedSet_.isEmpty()) {
        const std::array<std::string, 3> paths = SetFilePaths(LocalPath(loadedSet_));
        const std::span<const std::uint8_t> read[] = {Store.InputCharsets, Store.InputScreen,
                                                      Store.InputColourTables};
        bool missing = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const QString name = QFileInfo(DisplayPath(paths[i])).fileName();
            switch (CompareWithDisk(paths[i], read[i])) {
            case DiskState::Same:
                break;
            case DiskState::Changed:
                changed.append(name);
                break;
            case DiskState::Missing:
                gone.append(name);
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
            setChanged = !changed.isEmpty() || setBack;
        }
    }
    bool extraChanged = false;
    if (!loadedExtraFont_.isEmpty()) {
        const QString name = QFileInfo(loadedExtraFont_).fileName();
        switch (CompareWithDisk(LocalPath(loadedExtraFont_), Store.ExtraFont)) {
        case DiskState::Same:
            extraChanged = extraFontGone_;
            break;
        case DiskState::Changed:
            changed.append(name);
            extraChanged = true;
            break;
        case DiskState::Missing:
            gone.append(name);
            noteGone(LocalPath(loadedExtraFont_));
            extraFontGone_ = true;
            break;
        }
    }

    if (!gone.isEmpty()) {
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
        for (const QString &name : std::as_const(goneNames_))
            changed.removeAll(name);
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
    QStringList notes;
    if (back && !goneNames_.isEmpty())
        notes.append(BackStatus(goneNames_));
    if (!changed.isEmpty())
        notes.append(ReadAgainStatus(changed));
    if (notes.isEmpty())
        notes.append(QStringLiteral("The set is back on disk and was read again."));
    goneNames_.clear();
    reloadNote_ = notes.join(QLatin1Char(' '));
    showStatus(reloadNote_ + QStringLiteral(" Convert writes NAME.dat from it."));
    return DiskCheck::Reloaded;
}

void TForm1::BitBtn1Click()
{
    takePalette();
    if (!OpenDialog1.Execute(this))
        return;
    rememberFolder(SetFolderKey, OpenDialog1.FileName);
    loadPickedSet();
}

void TForm1::Button5Click()
{
    if (!OpenDialog4.Execute(this))
        return;
    rememberFolder(ExtraFontFolderKey, OpenDialog4.FileName);
    loadPickedExtraFont();
}

void TForm1::LoadDroppedSet(const QString &path)
{
    OpenDialog1.FileName = path;
    rememberFolder(SetFolderKey, path);
    takePalette();
    loadPickedSet();
}

void TForm1::LoadDroppedExtraFont(const QString &path)
{
    OpenDialog4.FileName = path;
    rememberFolder(ExtraFontFolderKey, path);
    loadPickedExtraFont();
}

void TForm1::BitBtn3Click()
{
    for (QLabel *label : countCaptions_)
        SetColours(label, clWhite);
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
    if (CheckBox2->isChecked()) {
        options.fit =
            FitOptions{.target = FitTarget(limit, extraGlyphs),
                       .metric = CheckBox4->isChecked() ? FitMetric::Pixels : FitMetric::Look,
                       .colours = DisplayColoursOf(Store.Palette)};
    }
    // The extra font whose glyphs the store holds is as much an input as the set's files.
    ConversionResult result = ConvertLoadedSet(LocalPath(OpenDialog1.FileName), options,
                                               Image2->Canvas(), LocalPath(loadedExtraFont_));
    Image2->update();
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        SetNumber(countFields_[index], result.used[index]);
    }
    for (int k = 0; k < OutputCharsetCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        if (limit < result.used[index])
            SetColours(countCaptions_[index], clRed);
    }
    lastConversion_ = std::move(result);
    showChanges();
    showStatus((reloadNote_.isEmpty() ? QString() : reloadNote_ + QStringLiteral(" ")) +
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
    SetNumber(Label1, limit_);
}

void TForm1::UpDown2Click()
{
    extraGlyphs_ = UpDown2->Position();
    SetNumber(Label6, extraGlyphs_);
}

void TForm1::CheckBox1Click()
{
    LabeledEdit4->setEnabled(CheckBox1->isChecked());
    LabeledEdit4Label->setEnabled(CheckBox1->isChecked());
}

void TForm1::showInputCell(int x, int y)
{
    const int p = positionAt(x, y);
    if (p < 0)
        return StaticText18->clear();
    StaticText18->setText(
        InputCellText(Store.InputCharsets, p, lastConversion_ ? &*lastConversion_ : nullptr));
}

void TForm1::showOutputCell(int x, int y)
{
    const int p = positionAt(x, y);
    if (p < 0 || !lastConversion_)
        return StaticText18->clear();
    StaticText18->setText(OutputCellText(*lastConversion_, p));
}

QColor TForm1::markColour(MarkLayer layer) const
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
            if (change != CellChange::Exact && CheckBox3->isChecked())
                changed.cells.push_back(cellOf(p));
        }
    }
    Image2->SetMarks(ChangedCells, std::move(changed));
    Image2->SetMarks(OverwrittenCells, std::move(overwritten));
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
    TForm2 *viewer = OpenCharsetViewer(k, lastConversion_ ? lastConversion_->extraGlyphs : 0, this);
    connect(viewer, &TForm2::CodeHovered, this, [this, k](int code) { showGlyphUses(k, code); });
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

void TForm1::ShowModal(QDialog &dialog)
{
    dialog.exec();
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    if (LabeledEdit4->geometry().contains(at) || LabeledEdit4Label->geometry().contains(at))
        LoadDroppedExtraFont(path);
    else
        LoadDroppedSet(path);
}
