// The program's entry: the application, the main window and the message loop.

#include "app/tform1.h"
#include "core/work_store.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/timage.h"

#include <QApplication>
#include <csignal>

int main(int argc, char **argv)
{
    // A write past the file size limit then fails with an error that is reported, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trelk-converter"));
    InstallPaletteColours();

    Form1 = new TForm1;
    InstallMessageBoxes(Form1);
    // The first use of each preview's canvas gives it its white 256 x 240 picture.
    Form1->Image1->Canvas().Pen.Color = clBlack;
    Form1->Image2->Canvas().Pen.Color = clBlack;

    Form1->show();
    const int status = QApplication::exec();
    delete Form1;
    return status;
}
