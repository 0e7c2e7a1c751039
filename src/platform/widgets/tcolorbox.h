#pragma once

#include "platform/colour.h"

#include <QComboBox>

/// A drop-down list of colours: the 16 standard colours, the 4 extended ones (money green,
/// sky blue, cream, medium grey) and the system colours, each with a swatch and its
/// identifier such as clBlue. Change is emitted when the user picks another colour.
class TColorBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TColorBox(QWidget *parent = nullptr);

    /// The colour value of the selected entry (a system colour stays a reference).
    TColor Selected() const;
    /// Selects the entry of colour; false when the list has none.
    bool SetSelected(TColor colour);
    /// Selects the entry of colour as the user would, emitting Change when it moves.
    bool Pick(TColor colour);

signals:
    void Change();

private:
    int shownIndex_ = -1;
};
