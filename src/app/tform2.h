#pragma once

#include <QDialog>

class QLabel;
class TImage;

/// The charset viewer: one output charset on a sheet of 16 x 8 cells, enlarged four times,
/// with the code of the cell under the pointer.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    TImage *Image1;
    QLabel *StaticText1;
    QLabel *StaticText2;

    /// Shows the code of the cell under the pointer at (x, y) of Image1.
    void Image1MouseMove(int x, int y);
};

/// The viewer being filled; each click of an S button points it at a new window.
extern TForm2 *Form2;

/// Makes a fresh viewer of output charset k in Form2: caption, sheet and enlarged image.
/// The caller shows it.
TForm2 *OpenCharsetViewer(int k, QWidget *parent);
