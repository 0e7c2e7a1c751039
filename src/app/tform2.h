#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class TImage;

/// The charset viewer: one output charset on a sheet of 16 x 8 cells, enlarged four times,
/// with the code of the cell under the pointer.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    /// Shows the code of the cell under the pointer at (x, y) of Image1.
    void Image1MouseMove(int x, int y);

signals:
    /// The pointer has come over the cell of glyph code (0-127) of the sheet; -1 when it is
    /// over no cell or has left the sheet. Given once for each cell, not for each move.
    void CodeHovered(int code);

private:
    void hover(int code);

    TImage *Image1;
    QLabel *StaticText1;
    QLabel *StaticText2;
    /// The code of the cell under the pointer, as CodeHovered last gave it.
    int hovered_ = -1;

    friend TForm2 *OpenCharsetViewer(int k, int extraGlyphs, QWidget *parent);
};

/// The viewer being filled; each click of an S button points it at a new window. It turns
/// null once that window is gone.
extern QPointer<TForm2> Form2;

/// Makes a fresh viewer of output charset k in Form2: caption, sheet and enlarged image, with
/// the slots that extraGlyphs extra glyphs took (96 - extraGlyphs to 95) outlined; the
/// window deletes itself when closed. The caller shows it.
TForm2 *OpenCharsetViewer(int k, int extraGlyphs, QWidget *parent);
