#pragma once

#include "conversion/set_conversion.h"

#include <optional>
#include <string>

/// One set of the run as the report tells it.
struct SetReport
{
    std::string input;  // the FILE as given
    std::string output; // NAME.dat's path, or "-"
    bool written = false; // the set's files were written; else the report names no output
    std::optional<std::string> error;
    int limit = 0;
    int extra = 0;
    int target = 0;
    bool fitted = false;
    FitOptions fit; // how it was fitted, when fitted
    /// The conversion, or nullptr when the set was not converted (it could not be loaded).
    const SetConversion *conversion = nullptr;
};

/// What became of the sets of a run.
struct RunTotals
{
    int sets = 0;      // the FILEs of the run
    int converted = 0; // written, every charset within the limit
    int overLimit = 0; // written, a charset over the limit
    int failed = 0;    // nothing written: not read, not writable or refused
};

// The JSON document of a whole run is {"version": 1, "sets": [...], "totals": {...}}, a set
// per FILE with what it was converted with, the counts as written and, per charset, the glyphs
// that fitting merged and the visible positions that show a nearest glyph or an extra glyph;
// then what became of the sets. It is written set by set: ReportHead, the sets' texts
// separated by ReportSeparator, then ReportTail.
inline constexpr const char *ReportHead = "{\"version\":1,\"sets\":[";
inline constexpr const char *ReportSeparator = ",";

/// The end of the document: the run's totals.
std::string ReportTail(const RunTotals &totals);

/// The text of one set's entry: a JSON object on one line. A name that is not valid UTF-8 is
/// shown with U+FFFD for each byte that is not, and its bytes are given beside it in
/// hexadecimal ("input_bytes", "output_bytes"), so that every name can be recovered.
std::string SetReportText(const SetReport &set);
