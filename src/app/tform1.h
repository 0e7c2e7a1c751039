#pragma once

#include "app/conversion.h"
#include "controls/controls.h"
#include "controls/file_watch.h"
#include "controls/tcolorbox.h"
#include "controls/tform.h"
#include "controls/timage.h"
#include "controls/topendialog.h"
#include "controls/tupdown.h"
#include "core/export_set.h"
#include "core/message_dlg.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The main window: the load field of the export set, the extra-font field, the display
/// colours, the warning limit and the number of extra glyphs, the conversion, the input and
/// output previews and the used counts with their viewers. Below the designed area a status
/// line says what the last action did.
class TForm1 : public TForm
{
public:
    TForm1();
    ~TForm1() override;

    /// The title without a loaded set.
    static const std::string Title;

    /// The outline layers of the output preview, Image2.
    enum MarkLayer {
        ChangedCells,     // positions whose glyph in NAME.dat differs from the drawing
        OverwrittenCells, // positions whose slot an extra glyph took
        GlyphUses,        // the uses of the glyph under the pointer in the charset viewer
        KeptCells,        // on both previews: the cells whose glyphs the fit keeps as drawn
    };

    void BitBtn1Click();
    void BitBtn3Click();
    void ColorBox1Change();
    void ColorBox2Change();
    void ColorBox3Change();
    void ColorBox4Change();
    void CheckBox1Click();
    void UpDown1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void UpDown2Click();
    void FormCreate();

    /// Loads the export set that path belongs to as if it had been picked in OpenDialog1.
    void LoadDroppedSet(const std::string &path);
    /// Loads an extra font as if it had been picked in OpenDialog4.
    void LoadDroppedExtraFont(const std::string &path);
    /// Keeps the glyphs of cells as drawn when fitting (as --keep on the command line): for
    /// the loaded set, or where none is loaded, for the set loaded next.
    void KeepCells(std::vector<ScreenPosition> cells);

protected:
    /// Shows a window modally; tests answer it in place of a person.
    virtual void ShowModal(TForm &form);

    /// The watch over the files of the loaded set and the extra font.
    TFileWatch &FileWatch() { return watch_; }

private:
    /// What checkDisk found.
    enum class DiskCheck {
        Current,      // the files are as they were read
        Reloaded,     // some had changed and were read again
        ReloadFailed, // some had changed and reading them again failed
        Gone,         // a file of the set or the extra font is missing
    };
    void createControls();
    void setTabOrder();
    void createShortcuts();
    void takePalette();
    bool loadPickedSet();
    bool loadPickedExtraFont();
    void loadTypedSet();
    void dropped(const std::string &path, int x, int y);
    void colourChanged(int entry, const TColorBox *box);
    void openViewer(int k);
    void redrawInput();
    DiskCheck checkDisk();
    void watchFiles();
    /// Shows text in the status line, after a notice that the settings could not be kept.
    void showStatus(const std::string &text);
    /// Keeps the folder of a file that the user picked (in a dialog, by a drop or on the
    /// command line) for the open dialog under key; reading a file again is no pick.
    void rememberFolder(const std::string &key, const std::string &file);
    void showInputCell(int x, int y);
    void showOutputCell(int x, int y);
    void showGlyphUses(int k, int code);
    void showChanges();
    TColor markColour(MarkLayer layer) const;
    /// A right click or drag on the input preview: keeps the cells from where it began to
    /// where it is, or lets them go where it began on a kept cell.
    void keepFrom(int x, int y);
    void keepTo(int x, int y);
    void changeKept();
    void letKeptCellsGo();
    /// Copies the kept cells as the --keep arguments of trelk2dat.
    void copyKeepArguments();
    void showKept();
    void showKeptStatus();

    // The controls, in the order of the design.
    TLabel *StaticText1;
    TEdit *LabeledEdit1;
    TButton *BitBtn1;
    TButton *BitBtn3;
    TOpenDialog OpenDialog1;
    /// StaticText6, StaticText10, StaticText11, StaticText12: the used count of output
    /// charset k, yellow on sky blue.
    std::array<TLabel *, OutputCharsetCount> countFields_{};
    TImage *Image1;
    TImage *Image2;
    TColorBox *ColorBox1;
    TColorBox *ColorBox2;
    TColorBox *ColorBox3;
    TColorBox *ColorBox4;
    TLabel *StaticText13;
    TLabel *StaticText14;
    TLabel *StaticText15;
    TLabel *StaticText16;
    TLabel *StaticText17;
    TLabel *StaticText5;
    TLabel *StaticText2;
    TLabel *StaticText4;
    TLabel *StaticText7;
    TLabel *Label1;
    TUpDown *UpDown1;
    /// Button1 to Button4, "S": open the viewer of output charset k.
    std::array<TButton *, OutputCharsetCount> viewerButtons_{};
    /// Label2 to Label5, "Used chars in font 0k:" beside the count of output charset k:
    /// white, red after a conversion where the count passed the limit.
    std::array<TLabel *, OutputCharsetCount> countCaptions_{};
    TEdit *LabeledEdit4;
    TOpenDialog OpenDialog4;
    TButton *Button5;
    TLabel *Label6;
    TLabel *StaticText8;
    TUpDown *UpDown2;
    TCheckBox *CheckBox1;
    /// The caption labels of the two labeled edits.
    TLabel *LabeledEdit1Label;
    TLabel *LabeledEdit4Label;

    // Additions to the design.
    TCheckBox *CheckBox2; // fit the picture to the limit before converting
    TCheckBox *CheckBox3; // outline the changed cells on the output preview
    TCheckBox *CheckBox4; // fit by the fewest changed pixels rather than by look
    TLabel *StaticText18; // what the pointer is over in a preview
    TLabel *StaticText19; // the status line

    TFileWatch watch_;
    /// Loads in progress: a check of the files on disk waits for them.
    int loading_ = 0;
    /// The picked path of the set that loaded completely, while it is the one loaded.
    std::string loadedSet_;
    /// The files of that set as the loader found and read them: what the watch and the check
    /// of the disk compare with.
    LoadedSet loadedFiles_;
    /// A file of the loaded set has gone from disk since it was read.
    bool setGone_ = false;
    /// The extra font that was read last, and whether it has gone from disk since.
    std::string loadedExtraFont_;
    bool extraFontGone_ = false;
    /// The first file found gone, and why it cannot be opened, for the refusal to convert.
    MessageContext goneFile_;
    /// The files found gone, by name, until they are back.
    std::vector<std::string> goneNames_;
    /// What changed on disk and was read again since the last conversion, for the status.
    std::string reloadNote_;
    /// Why the settings could not be kept, until the status line has said it.
    std::string settingsNote_;
    std::optional<ConversionResult> lastConversion_;
    /// The warning limit and the number of extra glyphs, as the arrows set them; Label1 and
    /// Label6 show them.
    int limit_ = StartLimit;
    int extraGlyphs_ = StartExtraGlyphs;
    /// The cells whose glyphs a fit keeps as drawn (right click or Ctrl+click on the input
    /// preview, or a drag with either), in screen order, and the NAME of the set they were
    /// chosen on (empty: the set loaded next).
    std::vector<ScreenPosition> keptCells_;
    std::string keptSet_;
    /// The right drag on the input preview: the cell where it began (none: no drag), the cell
    /// it has reached, whether it keeps or lets go, and the cells kept before it.
    std::optional<ScreenPosition> keepStart_;
    ScreenPosition keepEnd_;
    bool keeping_ = true;
    std::vector<ScreenPosition> keptBefore_;
};
