#pragma once

#include "app/conversion.h"
#include "platform/message_dlg.h"
#include "platform/widgets/topendialog.h"

#include <QWidget>
#include <array>
#include <optional>

class FileWatch;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorBox;
class TImage;
class TUpDown;

/// The main window: the load field of the export set, the extra-font field, the display
/// colours, the warning limit and the number of extra glyphs, the conversion, the input and
/// output previews and the used counts with their viewers. Below the designed area a status
/// line says what the last action did.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    /// The title without a loaded set.
    static const QString Title;

    /// The outline layers of the output preview, Image2.
    enum MarkLayer {
        ChangedCells,     // positions whose glyph in NAME.dat differs from the drawing
        OverwrittenCells, // positions whose slot an extra glyph took
        GlyphUses,        // the uses of the glyph under the pointer in the charset viewer
    };

public slots:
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
    void LoadDroppedSet(const QString &path);
    /// Loads an extra font as if it had been picked in OpenDialog4.
    void LoadDroppedExtraFont(const QString &path);

protected:
    /// Shows a window modally; tests answer it in place of a person.
    virtual void ShowModal(QDialog &dialog);

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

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
    void colourChanged(int entry, const TColorBox *box);
    void openViewer(int k);
    void redrawInput();
    DiskCheck checkDisk();
    void watchFiles();
    void showStatus(const QString &text);
    void showInputCell(int x, int y);
    void showOutputCell(int x, int y);
    void showGlyphUses(int k, int code);
    void showChanges();
    QColor markColour(MarkLayer layer) const;

    // The controls, in the order of the design.
    QLabel *StaticText1;
    QLineEdit *LabeledEdit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn3;
    TOpenDialog OpenDialog1;
    /// StaticText6, StaticText10, StaticText11, StaticText12: the used count of output
    /// charset k, yellow on sky blue.
    std::array<QLabel *, OutputCharsetCount> countFields_{};
    TImage *Image1;
    TImage *Image2;
    TColorBox *ColorBox1;
    TColorBox *ColorBox2;
    TColorBox *ColorBox3;
    TColorBox *ColorBox4;
    QLabel *StaticText13;
    QLabel *StaticText14;
    QLabel *StaticText15;
    QLabel *StaticText16;
    QLabel *StaticText17;
    QLabel *StaticText5;
    QLabel *StaticText2;
    QLabel *StaticText4;
    QLabel *StaticText7;
    QLabel *Label1;
    TUpDown *UpDown1;
    /// Button1 to Button4, "S": open the viewer of output charset k.
    std::array<QPushButton *, OutputCharsetCount> viewerButtons_{};
    /// Label2 to Label5, "Used chars in font 0k:" beside the count of output charset k:
    /// white, red after a conversion where the count passed the limit.
    std::array<QLabel *, OutputCharsetCount> countCaptions_{};
    QLineEdit *LabeledEdit4;
    TOpenDialog OpenDialog4;
    QPushButton *Button5;
    QLabel *Label6;
    QLabel *StaticText8;
    TUpDown *UpDown2;
    QCheckBox *CheckBox1;
    /// The caption labels of the two labeled edits.
    QLabel *LabeledEdit1Label;
    QLabel *LabeledEdit4Label;

    // Additions to the design.
    QCheckBox *CheckBox2; // fit the picture to the limit before converting
    QCheckBox *CheckBox3; // outline the changed cells on the output preview
    QCheckBox *CheckBox4; // fit by the fewest changed pixels rather than by look
    QLabel *StaticText18; // what the pointer is over in a preview
    QLabel *StaticText19; // the status line

    FileWatch *watch_;
    /// Loads in progress: a check of the files on disk waits for them.
    int loading_ = 0;
    /// The picked path of the set that loaded completely, while it is the one loaded.
    QString loadedSet_;
    /// A file of the loaded set has gone from disk since it was read.
    bool setGone_ = false;
    /// The extra font that was read last, and whether it has gone from disk since.
    QString loadedExtraFont_;
    bool extraFontGone_ = false;
    /// The first file found gone, and why it cannot be opened, for the refusal to convert.
    MessageContext goneFile_;
    /// The files found gone, by name, until they are back.
    QStringList goneNames_;
    /// What changed on disk and was read again since the last conversion, for the status.
    QString reloadNote_;
    std::optional<ConversionResult> lastConversion_;
    /// The warning limit and the number of extra glyphs, as the arrows set them; Label1 and
    /// Label6 show them.
    int limit_ = 86;
    int extraGlyphs_ = 10;
};
