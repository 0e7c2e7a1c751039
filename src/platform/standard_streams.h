#pragma once

#include "platform/file_system.h"

#include <string_view>

/// The descriptor of standard output, as OutputBatch::addDescriptor takes it.
constexpr int StandardOutputDescriptor = 1;

/// Makes the standard streams carry bytes as they are: a write past the file size limit or
/// into a pipe that nobody reads fails with an error instead of ending the program (Linux);
/// no CR/LF translation and UTF-8 text on the console (Windows).
void PrepareStandardStreams();

/// Writes text to standard error in one piece where the system allows, retrying after
/// interruptions; what cannot be written is lost, as there is nowhere to report it. (On
/// Windows a name's lone surrogate is spelt "\uD800": WithSurrogatesSpelt.)
void WriteStandardError(std::string_view text);

/// Writes text to standard output, whole: at once to a terminal, elsewhere kept and written in
/// pieces of 64 KiB, the rest by FinishStandardOutput.
void WriteStandardOutput(std::string_view text);
/// Writes what standard output keeps and closes it: the first failure of a write or of the
/// closing, with the system's reason, or success.
FileResult FinishStandardOutput();

/// The system's part beneath them: text written to standard output now, whole, retrying after
/// interruptions; and standard output closed (no error where the caller closed it already and
/// nothing went to it).
FileResult WriteStandardOutputNow(std::string_view text);
FileResult CloseStandardOutput();
bool StandardOutputIsTerminal();

/// For a program of the Windows GUI subsystem started from a console, whose standard output
/// and error then lead nowhere: makes them write to that console (for --help and --version).
/// Elsewhere, and where they lead somewhere already, nothing changes.
void AttachParentConsole();

/// What a console program knows of its console: how many processes share it, whether
/// standard input and standard error are that console, and whether it has a window.
struct ConsoleState
{
    unsigned long processes = 0;
    bool inputIsConsole = false;
    bool errorIsConsole = false;
    bool window = false;
};

/// Whether the console was made for this program alone, as when it is started by a double-click
/// or by dropping files on its icon, and closes with it: no other process shares it (a shell
/// would), the program reads and writes it (not a pipe or a file), and it has a window in which
/// to press a key.
inline bool ConsoleIsOwn(const ConsoleState &state)
{
    return state.processes == 1 && state.inputIsConsole && state.errorIsConsole && state.window;
}

/// The program's console as it is now (Windows; elsewhere none). Taken at the start, before
/// the program closes any of its standard streams.
ConsoleState ProgramConsole();

/// When state is a console of its own (ConsoleIsOwn): asks for Enter in it and waits for it,
/// so that the program's messages stay readable until then. Otherwise nothing happens.
void KeepOwnConsoleOpen(const ConsoleState &state);
