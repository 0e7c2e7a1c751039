// The program's entry: the command line, the application, the main window and the message
// loop.

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/local_paths.h"
#include "app/tform1.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/palette_colours.h"
#include "platform/widgets/timage.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {
/// Prints what the command line asked for; returns the exit status.
int answer(const StartRequest &request)
{
    std::fputs(request.text.toLocal8Bit().constData(), request.toStandardError ? stderr : stdout);
    return request.status;
}
} // namespace

int main(int argc, char **argv)
{
    // A write past the file size limit then fails with an error that is reported, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // --help, --version and a wrong command line are answered before Qt looks for a display.
    // A FILE keeps every byte of its name.
    const auto argumentsOf = [](int count, char **values) {
        QStringList arguments;
        for (int i = 0; i < count; ++i)
            arguments.append(DisplayPath(values[i]));
        return arguments;
    };
    if (const StartRequest early = ParseCommandLine(argumentsOf(argc, argv), true); early.exit)
        return answer(early);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trelk-converter"));
    QApplication::setApplicationVersion(QStringLiteral(TRELK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("trelk-converter"));
    QApplication::setWindowIcon(ProgramIcon());
    // Qt has taken its own options out of argv.
    const StartRequest request = ParseCommandLine(argumentsOf(argc, argv), false);
    if (request.exit)
        return answer(request);
    InstallPaletteColours();

    TForm1 Form1;
    InstallMessageBoxes(&Form1);
    // The first use of each preview's canvas gives it its white 256 x 240 picture.
    for (const char *preview : {"Image1", "Image2"})
        Form1.findChild<TImage *>(QString::fromLatin1(preview))->Canvas().Pen.Color = clBlack;

    Form1.show();
    if (!request.file.isEmpty()) {
        // Loaded once the window is up, so that an error box has it to stand over.
        QTimer::singleShot(0, &Form1,
                           [&Form1, file = request.file] { Form1.LoadDroppedSet(file); });
    }
    return QApplication::exec();
}
