/*
 * Two arrow buttons feed ClickUp and ClickDown, which both go through step, where the position is
 * clamped and Click emitted. Code that calls those methods directly therefore behaves like a
 * user's click.
 */
#include "platform/widgets/tupdown.h"

#include <QToolButton>
#include <algorithm>

TUpDown::TUpDown(int min, int max, int position, QWidget *parent)
    : QWidget(parent)
    , min_(min)
    , max_(max)
    , position_(std::clamp(position, min, max))
    , up_(new QToolButton(this))
    , down_(new QToolButton(this))
{
    for (QToolButton *arrow : {up_, down_}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down keeps stepping.
        arrow->setAutoRepeat(true);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    connect(up_, &QToolButton::clicked, this, &TUpDown::ClickUp);
    connect(down_, &QToolButton::clicked, this, &TUpDown::ClickDown);
    setFocusPolicy(Qt::NoFocus);
}

void TUpDown::ClickUp()
{
    step(+1);
}

void TUpDown::ClickDown()
{
    step(-1);
}

void TUpDown::step(int by)
{
    const int moved = std::clamp(position_ + by, min_, max_);
    if (moved == position_)
        return;
    // Stored before the signal, so slots read the new Position().
    position_ = moved;
    emit Click();
}

void TUpDown::resizeEvent(QResizeEvent *)
{
    // The lower arrow takes the odd pixel: height 21 gives 10 and 11.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}
