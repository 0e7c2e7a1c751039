#pragma once

#include "core/set_conversion.h"

#include <memory>
#include <optional>
#include <string>

/// One set of the run as the report tells it.
struct SetReport
{
    std::string input;  // the FILE as given
    std::string output; // NAME.dat's path (where it was or would have been written), or "-"
    std::optional<std::string> error;
    int limit = 0;
    int extra = 0;
    int target = 0;
    bool fitted = false;
    FitOptions fit; // how it was fitted, when fitted
    /// The conversion, or nullptr when the set was not converted (it could not be loaded).
    const SetConversion *conversion = nullptr;
};

/// The JSON document of a whole run: {"version": 1, "sets": [...]}, a set per FILE with what it
/// was converted with, the counts as written and, per charset, the glyphs that fitting merged
/// and the visible positions that show a nearest glyph or an extra glyph.
class RunReport
{
public:
    RunReport();
    ~RunReport();
    RunReport(const RunReport &) = delete;
    RunReport &operator=(const RunReport &) = delete;

    void add(const SetReport &set);
    /// The document as text, ending with a line break.
    std::string text() const;

private:
    struct Document;
    std::unique_ptr<Document> document_;
};
