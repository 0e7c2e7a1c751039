/*
 * Converts between the layer's own types and Qt's: fonts, byte paths, message boxes, icons and
 * system colours. DisplayPath and LocalPath are a pair, one turning stray bytes into unpaired
 * surrogates and the other turning them back, so a change to one needs the same change in the
 * other. System colours are answered from a table that is filled from the application's palette,
 * and filled again when a filter on the application sees that palette change.
 * InstallPaletteColours sets this up and needs the application object to exist.
 */
#include "controls/qt/qt_backend.h"

#include "core/message_dlg.h"
#include "platform/file_names.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPalette>
#include <QStringList>
#include <array>

namespace {

constexpr char16_t EscapeBase = 0xDC00; // U+DC80-U+DCFF stand for the bytes 0x80-0xFF

QString windowFamily()
{
    // Looked up at the first call and kept, so a font installed while the program runs is not
    // noticed.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *wanted : {"MS Sans Serif", "Liberation Sans"}) {
            const QString name = QString::fromLatin1(wanted);
            if (installed.contains(name, Qt::CaseInsensitive))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

} // namespace

QFont WindowFont(TFontSpec spec)
{
    QFont font(windowFamily());
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels keeps the text's height independent of the screen's DPI, like the pixel
    // places of the controls.
    font.setPixelSize(spec.pixelHeight);
    font.setBold(spec.bold);
    return font;
}

QString DisplayPath(const std::string &path)
{
    QString text;
    std::size_t start = 0; // of the valid run not yet added
    std::size_t at = 0;
    // Valid sequences are only stepped over and added as one run when a stray byte or the end
    // comes. For the bytes 61 E9 62, the E9 at index 1 is no valid sequence: "a" is added, then
    // U+DCE9, start becomes 2, and the last step adds "b".
    while (at < path.size()) {
        if (const std::size_t length = Utf8SequenceLength(path, at); length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(path.data() + start, static_cast<qsizetype>(at - start));
        text += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(path[at])));
        start = ++at;
    }
    text += QString::fromUtf8(path.data() + start, static_cast<qsizetype>(at - start));
    return text;
}

std::string LocalPath(const QString &text)
{
    std::string path;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A proper pair is skipped whole, because its low half can lie in the escape range:
        // U+1F4C1 is D83D DCC1, and DCC1 alone would be taken for the byte C1.
        const bool pairedHigh = QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                                QChar::isLowSurrogate(text[i + 1].unicode());
        if (pairedHigh) {
            ++i;
            continue;
        }
        // Only an unpaired unit gets here. U+DCE9 less the base gives the byte E9 again, after the
        // ordinary text before it has been added as UTF-8.
        if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            path += text.mid(start, i - start).toUtf8().toStdString();
            path += static_cast<char>(unit - EscapeBase);
            start = i + 1;
        }
    }
    path += text.mid(start).toUtf8().toStdString();

    // The folder is searched only for a text with U+FFFD whose path does not exist, so a name that
    // really contains that character is found as it is.
    if (!text.contains(QChar::ReplacementCharacter) || PathExists(path))
        return path;
    // A name that the open dialog could only show: the folder's one file that shows so.
    const std::string wanted = NameOf(path);
    const auto names = FolderNames(FolderOf(path));
    if (!names)
        return path;
    // Both names go through the same lossy decoding, so that they are compared as they would be
    // shown.
    const QString shown = QString::fromUtf8(wanted.data(), static_cast<qsizetype>(wanted.size()));
    std::string found;
    for (const std::string &name : *names) {
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) == shown) {
            if (!found.empty())
                return path; // more than one: none can be told apart
            found = name;
        }
    }
    // Only the last name is exchanged; the folder part stays as it was given.
    return found.empty() ? path : path.substr(0, path.size() - wanted.size()) + found;
}

std::string DroppedPath(const QUrl &url)
{
    // The empty path tells the caller that the URL, a web address for one, names no local file.
    if (!url.isLocalFile())
        return {};
    // The URL keeps every byte of the name percent-encoded; toLocalFile() would decode it as
    // UTF-8 and replace what is not.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QWidget *WidgetOf(const TControl &control)
{
    // NativeHandle gives a QWidget pointer as void, so the cast must name QWidget and no derived
    // class. The result is null once the widget has been destroyed.
    return static_cast<QWidget *>(control.NativeHandle());
}

QWidget *WindowOf(const TForm &form)
{
    return static_cast<QWidget *>(form.NativeHandle());
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &message, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(
        message.type == mtError ? QMessageBox::Critical : QMessageBox::Information,
        QStringLiteral("Error"), QString::fromStdString(message.text), QMessageBox::Ok, parent);
    const QString path = QFile::decodeName(QByteArray::fromStdString(message.context.path));
    const QString reason = QString::fromStdString(message.context.reason);
    // The colon is set only between two parts; with one of them empty the other stands alone, and
    // with both empty there is no informative text.
    if (!path.isEmpty() && !reason.isEmpty())
        box->setInformativeText(path + QStringLiteral(": ") + reason);
    else
        box->setInformativeText(path + reason);
    return box;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // With a file for each size, QIcon can choose a near one instead of scaling a single picture.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/trelk-converter-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {

constexpr int SystemColourCount = 31;

/// The system colours as the application's palette gives them, read once per palette: the
/// painters ask for them for every line they draw.
std::array<TColor, SystemColourCount> paletteColours;

/// Where the palette keeps each system colour: its group and role; the others are the active
/// window colour.
struct PaletteRole
{
    TColor system;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// A system colour without a row here takes the window colour in readPalette. If a colour had two
// rows, the later would win, as the search there does not stop at a match.
const PaletteRole PaletteRoles[] = {
    {clBackground, QPalette::Active, QPalette::Dark},
    {clMenu, QPalette::Active, QPalette::Button},
    {clWindow, QPalette::Active, QPalette::Base},
    {clMenuText, QPalette::Active, QPalette::WindowText},
    {clWindowText, QPalette::Active, QPalette::WindowText},
    {clCaptionText, QPalette::Active, QPalette::WindowText},
    {clActiveBorder, QPalette::Active, QPalette::Button},
    {clInactiveBorder, QPalette::Active, QPalette::Button},
    {clAppWorkSpace, QPalette::Active, QPalette::Dark},
    {clHighlight, QPalette::Active, QPalette::Highlight},
    {clHighlightText, QPalette::Active, QPalette::HighlightedText},
    {clBtnFace, QPalette::Active, QPalette::Button},
    {clBtnShadow, QPalette::Active, QPalette::Mid},
    {clGrayText, QPalette::Disabled, QPalette::Text},
    {clBtnText, QPalette::Active, QPalette::ButtonText},
    {clBtnHighlight, QPalette::Active, QPalette::Light},
    {cl3DDkShadow, QPalette::Active, QPalette::Shadow},
    {cl3DLight, QPalette::Active, QPalette::Light},
    {clInfoText, QPalette::Active, QPalette::ToolTipText},
    {clInfoBk, QPalette::Active, QPalette::ToolTipBase},
    {clHotLight, QPalette::Active, QPalette::Link},
    {clMenuHighlight, QPalette::Active, QPalette::Highlight},
    {clMenuBar, QPalette::Active, QPalette::Button},
};

// Fills the whole table anew. The search through the rows for each index costs little, as it
// happens once per palette and not for each colour asked for.
void readPalette()
{
    const QPalette palette = QApplication::palette();
    for (int index = 0; index < SystemColourCount; ++index) {
        QColor colour = palette.color(QPalette::Active, QPalette::Window);
        for (const PaletteRole &place : PaletteRoles) {
            if (place.system == SystemColour(index))
                colour = palette.color(place.group, place.role);
        }
        paletteColours[static_cast<std::size_t>(index)] = FromQtColour(colour);
    }
}

// Takes an index of 0 or more; from 31 on, the answer is 0, which is black.
TColor paletteColour(int index)
{
    return index < SystemColourCount ? paletteColours[static_cast<std::size_t>(index)] : 0;
}

/// Reads the palette again when the application's palette changes.
class PaletteWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The table is renewed before the event goes on, and the event is not held back from the
        // application.
        if (event->type() == QEvent::ApplicationPaletteChange)
            readPalette();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallPaletteColours()
{
    // The table is filled before the resolver is set, so that the first colour asked for is
    // already the palette's.
    readPalette();
    static PaletteWatcher *watcher = nullptr;
    // A further call reads the palette again but adds no second filter. The application is the
    // watcher's parent and deletes it.
    if (watcher == nullptr) {
        watcher = new PaletteWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
    SetSystemColourResolver(paletteColour);
}
