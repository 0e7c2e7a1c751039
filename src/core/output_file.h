#pragma once

#include "core/file_layout.h"
#include "platform/file_system.h"
#include "platform/safe_write.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// Completes the four output charsets: 257 - UsedCount[k] bytes of 0xFF from the end of the
/// last used glyph (never past the charset's end), then extra glyphs 0 to e - 1 into slots
/// 96 - e to 95 (only slots 0 to 95 receive any).
void FinishCharsets(int e);

/// Sets bit 7 of each output screen code whose input screen byte has it, and samples the
/// five colour tables into ColourRows.
void AssembleOutput();

/// The output file as it stands in the store: the four charsets, screen codes 0-959 and the
/// colour rows, 5206 bytes.
std::vector<WritePart> OutputFileParts();

using OutputFileBytes = std::array<std::uint8_t, OutputFileSize>;

/// The same 5206 bytes, copied.
OutputFileBytes OutputFileContent();

/// Sets OutputBaseName from pickedName (without its extension) and returns the output file's
/// path, OutputBaseName + ".dat".
std::string NameOutputFile(const std::string &pickedName);

/// The error box text for a failed write: Cannot write the output file "PATH": REASON.
std::string OutputFileError(const FileResult &failure);

/// Writes the assembled output to path safely (see OutputBatch); none of inputs is ever
/// overwritten. Returns an empty string on success, else the error box text; an existing file
/// at path is then untouched and no temporary file is left.
std::string SaveOutputFile(const std::string &path, const std::vector<FileId> &inputs = {},
                           FileSystem &fs = RealFileSystem());

/// Names the output after pickedName (NameOutputFile), assembles and saves it. The files of the
/// set that pickedName belongs to, and the extra font at extraFontPath where one is given, are
/// never overwritten: an output that is one of them is refused before anything is written.
/// Returns what SaveOutputFile returns.
std::string WriteOutputFile(const std::string &pickedName, const std::string &extraFontPath = {});
