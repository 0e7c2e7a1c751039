#include "controls/qt/qt_backend.h"
#include "controls/tupdown.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QToolButton>

namespace {

/// Two arrow buttons, "up" above "down", sharing the widget's height.
class Arrows : public QWidget
{
public:
    explicit Arrows(QWidget *parent)
        : QWidget(parent)
        , up(new QToolButton(this))
        , down(new QToolButton(this))
    {
        for (QToolButton *arrow : {up, down}) {
            arrow->setFocusPolicy(Qt::NoFocus);
            arrow->setAutoRepeat(true);
        }
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        up->setObjectName(QStringLiteral("up"));
        down->setObjectName(QStringLiteral("down"));
        setFocusPolicy(Qt::NoFocus);
        up->installEventFilter(this);
        down->installEventFilter(this);
    }

    QToolButton *up;
    QToolButton *down;
    /// Since when the mouse holds an arrow down; invalid while it holds none.
    QElapsedTimer held;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            held.start();
        else if (event->type() == QEvent::MouseButtonRelease)
            held.invalidate();
        return false;
    }
    void resizeEvent(QResizeEvent *) override
    {
        const int half = height() / 2;
        up->setGeometry(0, 0, width(), half);
        down->setGeometry(0, half, width(), height() - half);
    }
};

} // namespace

void TUpDown::create()
{
    auto *arrows = new Arrows(WindowOf(Form()));
    Attach(*this, arrows);
    // A click, and each repeat of an arrow held down, faster once held a while.
    const auto steps = [arrows] {
        return HeldSteps(arrows->held.isValid() ? static_cast<int>(arrows->held.elapsed()) : 0);
    };
    QObject::connect(arrows->up, &QToolButton::clicked, arrows, [this, steps] {
        if (Alive(*this))
            StepBy(steps());
    });
    QObject::connect(arrows->down, &QToolButton::clicked, arrows, [this, steps] {
        if (Alive(*this))
            StepBy(-steps());
    });
}
