// Starts like the converter does and quits at the window's first paint, so that a benchmark
// can time a whole start: `first_paint main` shows the converter's main window, `first_paint
// empty` an empty Qt window of the same size.

#include "app/tform1.h"
#include "controls/application.h"
#include "controls/qt/qt_backend.h"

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
    Application::Initialize(argc, argv);
    std::unique_ptr<QWidget> plain;
    std::unique_ptr<TForm1> form;
    QWidget *window = nullptr;
    if (empty) {
        plain = std::make_unique<QWidget>();
        plain->setFixedSize(1019, 560);
        window = plain.get();
    } else {
        form = std::make_unique<TForm1>();
        Application::InstallMessageBoxes(*form);
        for (const char *preview : {"Image1", "Image2"})
            static_cast<TImage *>(form->FindControl(preview))->Canvas().Pen.Color = clBlack;
        window = WindowOf(*form);
    }
    QuitAtFirstPaint quitter;
    window->installEventFilter(&quitter);
    window->show();
    const int status = QApplication::exec();
    plain.reset();
    form.reset();
    Application::Shutdown();
    return status;
}
