#pragma once

#include <QWidget>

class QToolButton;

/// A vertical spin button: two arrows that move a position between Min and Max by one,
/// without wrapping. Click is emitted only when an arrow click has moved the position.
class TUpDown : public QWidget
{
    Q_OBJECT

public:
    TUpDown(int min, int max, int position, QWidget *parent = nullptr);

    int Position() const { return position_; }

    /// What a click on the up or down arrow does.
    void ClickUp();
    void ClickDown();

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void step(int by);

    int min_;
    int max_;
    int position_;
    QToolButton *up_;
    QToolButton *down_;
};
