#include "controls/qt/qt_backend.h"
#include "controls/tupdown.h"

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
    }

    QToolButton *up;
    QToolButton *down;

protected:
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
    QObject::connect(arrows->up, &QToolButton::clicked, arrows, [this] {
        if (Alive(*this))
            ClickUp();
    });
    QObject::connect(arrows->down, &QToolButton::clicked, arrows, [this] {
        if (Alive(*this))
            ClickDown();
    });
}
