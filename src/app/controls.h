#pragma once

#include "platform/colour.h"

#include <QRect>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TImage;

// The controls of both windows, made alike: placed in pixels of the client area, in the
// window font at a pixel height, in platform colours. Each gets its name as object name.

/// Sets a control's font colour, and its own background where it has one.
void SetColours(QWidget *widget, TColor text, std::optional<TColor> background = {});

/// A label or static text at the top left of place, sized to its caption. A caption wider
/// than place (a face wider than the one the layout was made with) is narrowed to fit.
QLabel *MakeCaption(QWidget *parent, const char *name, const QString &text, QRect place,
                    int pixelHeight, bool bold, TColor colour,
                    std::optional<TColor> background = {});

/// Writes a number into a caption that sizes itself to it.
void SetNumber(QLabel *label, int number);

/// Writes text into a word-wrapping label of fixed size. Text that needs more lines than the
/// label has loses its middle to an ellipsis, so that its start and its end stay readable; the
/// whole text is then the label's tool tip.
void SetFittedText(QLabel *label, const QString &text);

/// A push button filling place, its caption bold; without a colour it keeps the system's.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, QRect place,
                        int pixelHeight, std::optional<TColor> colour);

/// An edit field filling place: black text, 11 pixels high, regular.
QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect place);

/// An image control filling place; its picture is made by the first use of its canvas.
TImage *MakeImage(QWidget *parent, const char *name, QRect place);

/// A check box filling place, with a caption (which may be empty) in colour; the tick stays
/// black on the box's white.
QCheckBox *MakeCheckBox(QWidget *parent, const char *name, const QString &text, QRect place,
                        int pixelHeight, TColor colour);
