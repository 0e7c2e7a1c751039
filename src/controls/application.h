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

/// The program's own file.
std::string ExeName();

/// A setting kept between runs (Qt: its settings file; Win32: the registry under
/// HKEY_CURRENT_USER\Software\trelk-converter\trelk-converter); fallback when unset.
std::string ReadSetting(const std::string &key, const std::string &fallback);
void WriteSetting(const std::string &key, const std::string &value);

} // namespace Application
