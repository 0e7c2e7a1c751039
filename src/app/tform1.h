#pragma once

#include "platform/widgets/topendialog.h"

#include <QWidget>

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
/// output previews and the used counts with their viewers.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    QLabel *StaticText1;
    QLineEdit *LabeledEdit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn3;
    TOpenDialog OpenDialog1;
    QLabel *StaticText6;
    QLabel *StaticText10;
    QLabel *StaticText11;
    QLabel *StaticText12;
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
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button4;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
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
    void createControls();
    void setTabOrder();
    void takePalette();
    void loadPickedSet();
    void loadPickedExtraFont();
    void colourChanged(int entry, const TColorBox *box);
    void openViewer(int k);
    void redrawInput();
};

/// The program's main window.
extern TForm1 *Form1;

/// The text of a file path as the file routines take it, and back.
std::string LocalPath(const QString &path);
QString DisplayPath(const std::string &path);
