// Starts like the converter does and quits at the window's first paint, so that a benchmark
// can time a whole start: `first_paint main` shows the converter's main window, `first_paint
// empty` an empty Qt window of the same size.

#include "app/tform1.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/palette_colours.h"
#include "platform/widgets/timage.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstring>
#include <memory>

namespace {
/// Quits the application once the window it watches has been painted.
class QuitAtFirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char **argv)
{
    const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (empty) {
        window = std::make_unique<QWidget>();
        window->setFixedSize(1019, 560);
    } else {
        InstallPaletteColours();
        auto form = std::make_unique<TForm1>();
        InstallMessageBoxes(form.get());
        for (const char *preview : {"Image1", "Image2"})
            form->findChild<TImage *>(QString::fromLatin1(preview))->Canvas().Pen.Color = clBlack;
        window = std::move(form);
    }
    QuitAtFirstPaint quitter;
    window->installEventFilter(&quitter);
    window->show();
    return QApplication::exec();
}
