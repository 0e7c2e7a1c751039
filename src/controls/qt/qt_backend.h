#pragma once

// What the Qt backend's files share, and what tests of the Qt backend may look at. Nothing
// outside the layer and its Qt tests includes this header.

#include "controls/control.h"
#include "controls/file_watch.h"
#include "controls/tform.h"
#include "graphics/colour.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QMessageBox;
class TOpenDialog;
struct MessageRequest;

struct TControl::Native
{
    QPointer<QWidget> widget;
};

struct TForm::Native
{
    QPointer<QWidget> window;
    /// False once the form is being taken down: its controls report no more events.
    bool alive = true;
};

/// The colour that a platform colour value stands for now, as Qt draws it; a system colour is
/// resolved at the call.
inline QColor QtColour(TColor colour)
{
    const TColor rgb = ColorToRGB(colour);
    return QColor(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
}

/// The plain platform colour value of a Qt colour (its alpha is dropped).
inline TColor FromQtColour(const QColor &colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

/// The window font: "MS Sans Serif" where installed, else "Liberation Sans", else the
/// default sans-serif face, at its pixel height.
QFont WindowFont(TFontSpec spec);

// Texts and paths are bytes, which need not be UTF-8; Qt holds them as text. A byte that is
// not part of valid UTF-8 becomes the unpaired surrogate U+DC00 + byte in the text (it shows
// as a replacement character) and that byte again in the path, so that every name survives
// the way through the window's fields and back.

/// The text of bytes.
QString DisplayPath(const std::string &path);

/// The bytes that text stands for. Where no such file exists and the text holds U+FFFD, as
/// the open dialog shows a name that is not UTF-8, the one file of the folder whose name
/// shows as that text is taken.
std::string LocalPath(const QString &text);

/// The path of a local file URL (a drop), every byte of the name kept; empty for a URL that
/// is no local file.
std::string DroppedPath(const QUrl &url);

/// The widget of a control, and the window of a form.
QWidget *WidgetOf(const TControl &control);
QWidget *WindowOf(const TForm &form);

/// A rectangle of the layer as Qt's.
inline QRect QtRect(TRect place)
{
    return QRect(place.left, place.top, place.width, place.height);
}

/// Makes widget, a child of the form's window, the control's native one: named as the
/// control, at its place, and shown where the window is.
void Attach(TControl &control, QWidget *widget);

/// Whether the form of a control still takes events.
inline bool Alive(const TControl &control)
{
    return control.Form().native().alive;
}

/// The box of a message: the error icon (for an error), the caption "Error", the text and a
/// single OK button. Where the message names a file, the path and the system's reason stand
/// beneath the text, as "PATH: REASON".
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &message, QWidget *parent);

/// The dialog that TOpenDialog::Execute shows: at FileName, or where there is none, at
/// InitialDir (a file's path opens its folder), with the dialog's filters.
std::unique_ptr<QFileDialog> MakeFileDialog(const TOpenDialog &open, QWidget *parent);

/// The program's icon, at every size it was drawn for (16 to 256 pixels).
QIcon ProgramIcon();

/// Resolves the system colours from the application's palette, and again whenever that
/// palette changes.
void InstallPaletteColours();
