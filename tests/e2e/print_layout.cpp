// Prints where the controls of the main window stand, one "NAME LEFT TOP WIDTH HEIGHT" line
// per named control in pixels of the client area, as a window made on Qt's offscreen
// platform has them. The end-to-end test clicks the controls at these places.

#include "app/tform1.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const TForm1 window;
    std::printf("TForm1 0 0 %d %d\n", window.width(), window.height());
    for (const QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control->objectName().isEmpty())
            continue;
        const QRect place = control->geometry();
        std::printf("%s %d %d %d %d\n", control->objectName().toLatin1().constData(), place.x(),
                    place.y(), place.width(), place.height());
    }
    return 0;
}
