// The program's entry: the command line, the application, the main window and the message
// loop.

#include "app/command_line.h"
#include "app/tform1.h"
#include "controls/application.h"
#include "platform/program_main.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

/// Prints what the command line asked for; returns the exit status.
int answer(const StartRequest &request)
{
    // Lines end with LF and text is UTF-8, as trelk2dat prints them, on Windows too.
    AttachParentConsole();
    PrepareStandardStreams();
    std::fputs(request.text.c_str(), request.toStandardError ? stderr : stdout);
    return request.status;
}

std::vector<std::string> argumentsOf(int count, char **values)
{
    return std::vector<std::string>(values, values + count);
}

int start(int argc, char **argv)
{
    // A write of NAME.dat past the file size limit fails with an error that is reported.
    IgnoreWriteSignals();

    // --help, --version and a wrong command line are answered before the window system is
    // needed. A FILE keeps every byte of its name.
    if (const StartRequest early = ParseCommandLine(argumentsOf(argc, argv), true); early.exit)
        return answer(early);

    Application::Initialize(argc, argv);
    // The backend has taken its own options out of argv.
    const StartRequest request = ParseCommandLine(argumentsOf(argc, argv), false);
    if (request.exit)
        return answer(request);

    int status = 0;
    {
        TForm1 Form1;
        Application::InstallMessageBoxes(Form1);
        // The first use of each preview's canvas gives it its white 256 x 240 picture.
        for (const char *preview : {"Image1", "Image2"})
            static_cast<TImage *>(Form1.FindControl(preview))->Canvas().Pen.Color = clBlack;

        Form1.Show();
        Form1.KeepCells(request.keep);
        if (!request.file.empty()) {
            // Loaded once the window is up, so that an error box has it to stand over.
            Application::Post([&Form1, file = request.file] { Form1.LoadDroppedSet(file); });
        }
        status = Application::Run(Form1);
    }
    Application::Shutdown();
    return status;
}

} // namespace

// On Windows the arguments come as UTF-16 and are given to start in UTF-8.
TRELK_MAIN(start)
