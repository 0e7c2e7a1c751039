#pragma once

#include "core/file_layout.h"
#include "core/glyph_dedup.h"
#include "platform/file_system.h"
#include "platform/safe_write.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// Completes built output charsets: 257 - used[k] bytes of 0xFF from the end of the last used
/// glyph (never past the charset's end), then extra glyphs 0 to e - 1 into slots 96 - e to 95
/// (only slots 0 to 95 receive any).
OutputCharsetBytes FinishedCharsets(OutputCharsetBytes charsets, const UsedCounts &used,
                                    const ExtraFontBytes &extraFont, int e);

/// Completes the store's output charsets from UsedCount and ExtraFont (FinishedCharsets).
/// A second call with the same e leaves the same.
void FinishCharsets(int e);

/// The codes with bit 7 of each of the first 960 taken from the input screen byte; bits 6-0
/// (the slot) stay.
ScreenCodes CodesWithScreenBits(ScreenCodes codes, const ScreenBytes &screen);

/// Byte 8r of each of the five colour tables, for rows 0-29: table t's at t*30 + r.
ColourSamples SampleColourRows(const ColourBytes &tables);

/// Sets bit 7 of each output screen code whose input screen byte has it (and clears it where
/// that has not), and samples the five colour tables into ColourRows. A second call leaves
/// the same.
void AssembleOutput();

using OutputFileBytes = std::array<std::uint8_t, OutputFileSize>;

/// NAME.dat made of its parts: the charsets, screen codes 0-959 and the colour rows.
OutputFileBytes OutputFileOf(const OutputCharsetBytes &charsets, const ScreenCodes &codes,
                             const ColourSamples &colourRows);

/// The output file as it stands in the store: the four charsets, screen codes 0-959 and the
/// colour rows, 5206 bytes.
std::vector<WritePart> OutputFileParts();

/// The same 5206 bytes, copied.
OutputFileBytes OutputFileContent();

/// The output file of the set NAME: NAME.dat.
std::string OutputFileName(const std::string &setName);

/// Sets OutputBaseName from pickedName (without its extension) and returns the output file's
/// path, OutputFileName(OutputBaseName).
std::string NameOutputFile(const std::string &pickedName);

/// The error box text for a failed write: Cannot write the output file "PATH": REASON.
std::string OutputFileError(const FileResult &failure);

/// Writes the assembled output to path safely (see OutputBatch); none of inputs is ever
/// overwritten. Returns an empty string on success, else the error box text; an existing file
/// at path is then untouched and no temporary file is left.
std::string SaveOutputFile(const std::string &path, const std::vector<FileId> &inputs = {},
                           WriteSystem &system = SystemWrites());

/// Names the output after pickedName (NameOutputFile), assembles and saves it. The files of the
/// set that pickedName belongs to, and the extra font at extraFontPath where one is given, are
/// never overwritten: an output that is one of them is refused before anything is written.
/// Returns what SaveOutputFile returns.
std::string WriteOutputFile(const std::string &pickedName, const std::string &extraFontPath = {});
