#include "app/tform1.h"

#include "app/fonts.h"
#include "app/tform1_layout.h"
#include "app/tform2.h"
#include "core/glyph_dedup.h"
#include "core/input_files.h"
#include "core/output_file.h"
#include "core/work_store.h"
#include "platform/message_dlg.h"
#include "platform/widgets/tcolorbox.h"
#include "platform/widgets/timage.h"
#include "platform/widgets/tupdown.h"
#include "preview/screen_previews.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <algorithm>
#include <optional>

TForm1 *Form1 = nullptr;

std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString DisplayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

namespace {

constexpr const char *IncompleteSetError =
    "Load a complete set of *.FNT, *.SCR and *.COL files first.";

QColor qColour(TColor colour)
{
    const TColor rgb = ColorToRGB(colour);
    return QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
}

/// Sets a control's font colour, and its own background where it has one.
void setColours(QWidget *widget, TColor text, std::optional<TColor> background = {})
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, qColour(text));
    palette.setColor(QPalette::ButtonText, qColour(text));
    palette.setColor(QPalette::Text, qColour(text));
    if (background) {
        palette.setColor(QPalette::Window, qColour(*background));
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

/// Narrows the font of a control whose caption is wider than the room it was laid out for,
/// as happens with a face wider than the one the layout was made with. The height stays.
void fitCaption(QWidget *widget, const QString &text, int room)
{
    const int natural = QFontMetrics(widget->font()).horizontalAdvance(text);
    if (natural <= room || natural == 0)
        return;
    QFont font = widget->font();
    font.setStretch(std::max(50, 100 * room / natural));
    widget->setFont(font);
}

/// A label or static text at its place, sized to its caption.
QLabel *caption(QWidget *parent, const char *name, const char *text, int pixelHeight, bool bold,
                TColor colour, std::optional<TColor> background = {})
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(WindowFont(pixelHeight, bold));
    setColours(label, colour, background);
    label->move(PlaceOf(name).topLeft());
    fitCaption(label, label->text(), PlaceOf(name).width());
    label->adjustSize();
    return label;
}

/// Writes a number into a caption that sizes itself to it.
void setCaption(QLabel *label, int number)
{
    label->setText(QString::number(number));
    label->adjustSize();
}

QPushButton *button(QWidget *parent, const char *name, const char *text, int pixelHeight,
                    std::optional<TColor> colour)
{
    auto *pushButton = new QPushButton(QString::fromLatin1(text), parent);
    pushButton->setObjectName(QString::fromLatin1(name));
    pushButton->setFont(WindowFont(pixelHeight, true));
    if (colour)
        setColours(pushButton, *colour);
    pushButton->setGeometry(PlaceOf(name));
    fitCaption(pushButton, pushButton->text(), PlaceOf(name).width() - 8);
    return pushButton;
}

QLineEdit *labeledEdit(QWidget *parent, const char *name, QLabel *&label, const char *labelName,
                       const char *labelText, std::optional<TColor> labelColour, int labelHeight)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(WindowFont(11, false));
    setColours(edit, clBlack);
    edit->setGeometry(PlaceOf(name));
    label = new QLabel(QString::fromLatin1(labelText), parent);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setFont(WindowFont(labelHeight, true));
    if (labelColour)
        setColours(label, *labelColour);
    label->move(PlaceOf(labelName).topLeft());
    fitCaption(label, label->text(), PlaceOf(labelName).width());
    label->adjustSize();
    return edit;
}

TColorBox *colourBox(QWidget *parent, const char *name, TColor selected)
{
    auto *box = new TColorBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->SetSelected(selected);
    box->setGeometry(PlaceOf(name));
    return box;
}

TUpDown *upDown(QWidget *parent, const char *name, int position)
{
    auto *spin = new TUpDown(1, 128, position, parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(PlaceOf(name));
    return spin;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("The Trelk Screen Converter"));
    setFixedSize(Form1ClientWidth, Form1ClientHeight);
    move(PlaceOf("Form1").topLeft());
    setFont(WindowFont(13, true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qColour(clHighlight));
    palette.setColor(QPalette::WindowText, qColour(clSilver));
    setPalette(palette);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    createControls();
    setTabOrder();
    FormCreate();
}

void TForm1::createControls()
{
    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(PlaceOf("Image1"));
    Image2 = new TImage(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(PlaceOf("Image2"));

    Label1 = caption(this, "Label1", "86", 13, true, clBlack, clYellow);
    Label2 = caption(this, "Label2", "Used chars in font 00:", 13, true, clWhite);
    Label3 = caption(this, "Label3", "Used chars in font 01:", 13, true, clWhite);
    Label4 = caption(this, "Label4", "Used chars in font 02:", 13, true, clWhite);
    Label5 = caption(this, "Label5", "Used chars in font 03:", 13, true, clWhite);
    Label6 = caption(this, "Label6", "10", 13, true, clBlack, clYellow);
    StaticText1 =
        caption(this, "StaticText1",
                "Convert a Trelk Screen to the format used by Mobrey's software sprite engine", 19,
                true, clLime);
    LabeledEdit1 = labeledEdit(this, "LabeledEdit1", LabeledEdit1Label, "LabeledEdit1Label",
                               "Load the *.FNT, *.SCR, *.COL file from Trelk (8 charsets x 1024 "
                               "bytes, Screen - 32x30)",
                               clSilver, 13);
    BitBtn1 = button(this, "BitBtn1", "...", 13, clBlack);
    BitBtn3 = button(this, "BitBtn3", "Convert and Save in the right format", 19, clRed);
    StaticText6 = caption(this, "StaticText6", "0", 13, false, clYellow, clSkyBlue);
    StaticText10 = caption(this, "StaticText10", "0", 13, false, clYellow, clSkyBlue);
    StaticText11 = caption(this, "StaticText11", "0", 13, false, clYellow, clSkyBlue);
    StaticText12 = caption(this, "StaticText12", "0", 13, false, clYellow, clSkyBlue);
    ColorBox1 = colourBox(this, "ColorBox1", clBlue);
    ColorBox2 = colourBox(this, "ColorBox2", clBlack);
    ColorBox3 = colourBox(this, "ColorBox3", clWhite);
    ColorBox4 = colourBox(this, "ColorBox4", clRed);
    StaticText13 = caption(this, "StaticText13", "Color %01", 11, true, clBlack, clSkyBlue);
    StaticText14 = caption(this, "StaticText14", "Color %10", 11, true, clBlack, clSkyBlue);
    StaticText15 = caption(this, "StaticText15", "Color %11", 11, true, clBlack, clSkyBlue);
    StaticText16 = caption(this, "StaticText16", "Color %00", 11, true, clBlack, clSkyBlue);
    StaticText17 = caption(this, "StaticText17", "Colors", 11, true, clBlack, clSkyBlue);
    StaticText5 = caption(this, "StaticText5",
                          "Save in One File: Fonts 00-03, Screen - 32x30, colors - 5x30 rows", 11,
                          true, clWhite);
    StaticText2 = caption(this, "StaticText2", "The Input Screen", 11, true, clYellow);
    StaticText4 = caption(this, "StaticText4", "The Output Screen", 11, true, clYellow);
    StaticText7 =
        caption(this, "StaticText7", "First unused char in every charset", 11, true, clWhite);
    UpDown1 = upDown(this, "UpDown1", 86);
    Button1 = button(this, "Button1", "S", 13, {});
    Button2 = button(this, "Button2", "S", 13, {});
    Button3 = button(this, "Button3", "S", 13, {});
    Button4 = button(this, "Button4", "S", 13, {});
    LabeledEdit4 =
        labeledEdit(this, "LabeledEdit4", LabeledEdit4Label, "LabeledEdit4Label",
                    "Load & Add Extra Font during the Conversion (Add the Constant chars "
                    "to FONTS #00-#03 for example: BOMS, LEDGES etc.)",
                    {}, 13);
    LabeledEdit4->setEnabled(false);
    LabeledEdit4Label->setEnabled(false);
    Button5 = button(this, "Button5", "...", 13, {});
    StaticText8 = caption(this, "StaticText8", "How many chars will be added:", 13, true, clWhite);
    UpDown2 = upDown(this, "UpDown2", 10);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(PlaceOf("CheckBox1"));

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ColorBox1, &TColorBox::Change, this, &TForm1::ColorBox1Change);
    connect(ColorBox2, &TColorBox::Change, this, &TForm1::ColorBox2Change);
    connect(ColorBox3, &TColorBox::Change, this, &TForm1::ColorBox3Change);
    connect(ColorBox4, &TColorBox::Change, this, &TForm1::ColorBox4Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(UpDown1, &TUpDown::Click, this, &TForm1::UpDown1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(UpDown2, &TUpDown::Click, this, &TForm1::UpDown2Click);
}

void TForm1::setTabOrder()
{
    const QWidget *const order[] = {LabeledEdit1, BitBtn1,      BitBtn3, ColorBox1, ColorBox2,
                                    ColorBox3,    ColorBox4,    Button1, Button2,   Button3,
                                    Button4,      LabeledEdit4, Button5, CheckBox1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));
    for (QWidget *focus : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn3),
                           static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2),
                           static_cast<QWidget *>(Button3), static_cast<QWidget *>(Button4),
                           static_cast<QWidget *>(Button5), static_cast<QWidget *>(CheckBox1)})
        focus->setFocusPolicy(Qt::StrongFocus);
}

void TForm1::FormCreate()
{
    OpenDialog1.InitialDir = QCoreApplication::applicationFilePath();
    OpenDialog4.InitialDir = OpenDialog1.InitialDir;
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

void TForm1::loadPickedSet()
{
    LoadInputSet(
        LocalPath(OpenDialog1.FileName),
        [this](const std::string &fontPath) { LabeledEdit1->setText(DisplayPath(fontPath)); },
        [this] { redrawInput(); });
}

void TForm1::loadPickedExtraFont()
{
    LoadExtraFont(LocalPath(OpenDialog4.FileName),
                  [this](const std::string &path) { LabeledEdit4->setText(DisplayPath(path)); });
}

void TForm1::BitBtn1Click()
{
    takePalette();
    if (!OpenDialog1.Execute(this))
        return;
    loadPickedSet();
}

void TForm1::Button5Click()
{
    if (!OpenDialog4.Execute(this))
        return;
    loadPickedExtraFont();
}

void TForm1::LoadDroppedSet(const QString &path)
{
    OpenDialog1.FileName = path;
    takePalette();
    loadPickedSet();
}

void TForm1::LoadDroppedExtraFont(const QString &path)
{
    OpenDialog4.FileName = path;
    loadPickedExtraFont();
}

void TForm1::BitBtn3Click()
{
    QLabel *const captions[] = {Label2, Label3, Label4, Label5};
    QLabel *const counts[] = {StaticText6, StaticText10, StaticText11, StaticText12};
    for (QLabel *label : captions)
        setColours(label, clWhite);
    if (!(Store.FontLoaded && Store.ScreenLoaded && Store.ColoursLoaded)) {
        MessageDlg(IncompleteSetError, mtError);
        return;
    }
    BuildCharsets();
    DrawOutputScreen(Image2->Canvas());
    Image2->update();
    FinishCharsets(Label6->text().toInt());
    const std::string writeError = WriteOutputFile(LocalPath(OpenDialog1.FileName));
    for (int k = 0; k < 4; ++k)
        setCaption(counts[k], Store.UsedCount[static_cast<std::size_t>(k)]);
    for (int k = 0; k < 4; ++k) {
        const int limit = Label1->text().toInt();
        const int used = counts[k]->text().toInt();
        if (limit < used)
            setColours(captions[k], clRed);
    }
    if (!writeError.empty())
        MessageDlg(writeError, mtError);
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
    setCaption(Label1, UpDown1->Position());
}

void TForm1::UpDown2Click()
{
    setCaption(Label6, UpDown2->Position());
}

void TForm1::CheckBox1Click()
{
    LabeledEdit4->setEnabled(CheckBox1->isChecked());
    LabeledEdit4Label->setEnabled(CheckBox1->isChecked());
}

void TForm1::openViewer(int k)
{
    ShowModal(*OpenCharsetViewer(k, this));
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

namespace {
/// The local file of a drag, or an empty string.
QString droppedFile(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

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
