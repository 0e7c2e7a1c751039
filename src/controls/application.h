#pragma once

#include <functional>
#include <string>

class TForm;

// The program's side of the backend: its start, its message loop, the settings it keeps and
// its error boxes.
namespace Application {

/// Starts the backend with the program's command line (Qt takes its own options out of it).
/// Needs the desktop: call after answering --help and --version.
void Initialize(int &argc, char **argv);

/// Ends the backend that Initialize started, once its forms are gone (at the program's end):
/// what it holds is given back, so that nothing is left behind.
void Shutdown();

/// Shows the error boxes of MessageDlg over owner, modally.
void InstallMessageBoxes(TForm &owner);

/// Runs the message loop until the main window closes; the program's exit status.
int Run(TForm &main);

/// Runs action once the message loop runs (now, when it already does).
void Post(std::function<void()> action);

/// Whether a modal window (a dialog, an error box) is open.
bool ModalShown();

/// Puts text on the system's clipboard, as a copy would.
void CopyText(const std::string &text);

/// The program's own file.
std::string ExeName();

/// A setting kept between runs, under key ("section/name"); fallback when unset. A copy of
/// the program with trelk-converter.ini beside it keeps its settings in that file and nowhere
/// else; otherwise they are the user's: Qt's settings file, or on Windows the registry under
/// HKEY_CURRENT_USER\Software\trelk-converter\trelk-converter (controls/settings.h).
std::string ReadSetting(const std::string &key, const std::string &fallback);
/// Keeps a setting. A store that cannot be written never stops the program: the first failure
/// of a run returns a sentence that says so (for the status line), every other call "".
std::string WriteSetting(const std::string &key, const std::string &value);

} // namespace Application
