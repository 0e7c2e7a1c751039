#pragma once

#include <string_view>

/// The descriptor of standard output, as OutputBatch::addDescriptor takes it.
constexpr int StandardOutputDescriptor = 1;

/// Makes the standard streams carry bytes as they are: a write past the file size limit or
/// into a pipe that nobody reads fails with an error instead of ending the program (Linux);
/// no CR/LF translation and UTF-8 text on the console (Windows).
void PrepareStandardStreams();

/// Writes text to standard error in one piece where the system allows, retrying after
/// interruptions; what cannot be written is lost, as there is nowhere to report it.
void WriteStandardError(std::string_view text);

/// For a program of the Windows GUI subsystem started from a console, whose standard output
/// and error then lead nowhere: makes them write to that console (for --help and --version).
/// Elsewhere, and where they lead somewhere already, nothing changes.
void AttachParentConsole();
