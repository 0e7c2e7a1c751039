#pragma once

#include <string>

/// Completes the four output charsets: 257 - UsedCount[k] bytes of 0xFF from the end of the
/// last used glyph (never past the charset's end), then extra glyphs 0 to e - 1 into slots
/// 96 - e to 95 (only slots 0 to 95 receive any).
void FinishCharsets(int e);

/// Sets bit 7 of each output screen code whose input screen byte has it, and samples the
/// five colour tables into ColourRows.
void AssembleOutput();

/// Writes the output file to path: a temporary file in its folder that takes the name path,
/// replacing a file of that name in one step, once complete. Returns an empty string on success,
/// else the error box text; an existing file at path is then untouched and no temporary file is
/// left.
std::string SaveOutputFile(const std::string &path);

/// Names the output after pickedName (OutputBaseName: pickedName without its extension,
/// plus ".dat"), assembles and saves it. Returns what SaveOutputFile returns.
std::string WriteOutputFile(const std::string &pickedName);
