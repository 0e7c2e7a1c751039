#pragma once

#include "core/export_set.h"
#include "core/file_layout.h"
#include "core/glyph_dedup.h"
#include "fit/glyph_fit.h"
#include "fit/look_distance.h"
#include "conversion/output_changes.h"
#include "core/output_file.h"

#include <functional>
#include <optional>
#include <string>

// One conversion of an export set into NAME.dat, from bytes to bytes. Both programs, the
// tests, the fuzzers and the benchmarks convert through ConvertSet; the window's conversion
// button gives it the store's glyph pass (BuildCharsets) and draws its preview within that
// pass, then completes the store's steps (FinishCharsets, WriteOutputFile) for its file.

/// The set loaded in the store.
ExportSetBytes StoredSet();

struct ConversionOptions
{
    int extraGlyphs = StartExtraGlyphs; // placed just below slot 96 of every output charset
    std::optional<FitOptions> fit; // none: the picture is converted as drawn
    /// The colours in which the look difference of what NAME.dat shows is told.
    DisplayColours colours = DefaultDisplayColours;
    /// Whether to tell the look difference at all: it costs a set with more than 128 glyphs
    /// in a band some thirty times the rest of its conversion.
    bool lookDifference = true;
};

/// Everything that converting one export set gives, before any of it is written.
struct SetConversion
{
    std::optional<FitResult> fit; // when the set was fitted first; fit->font was converted
    UsedCounts distinct{};        // distinct glyphs of each band as drawn
    UsedCounts used{};            // distinct glyphs of each band as converted
    OutputPicture built;          // the charsets and codes before the fill: the output preview
    OutputFileBytes dat{};        // NAME.dat
    /// What NAME.dat shows against the drawing, position by position.
    OutputChanges changes;
    /// The look difference of what NAME.dat shows, per band, in the options' colours; zero
    /// where nothing can have changed (see MayChangePicture) and where the options ask for none.
    std::array<double, BandCount> lookDifference{};
};

/// Whether a conversion with these counts can show another glyph than the drawn one anywhere:
/// a band of more than 128 glyphs, or one whose glyphs reach the slots of the extra glyphs.
bool MayChangePicture(const UsedCounts &used, int extraGlyphs);

/// The glyph pass of a conversion over the font converted (the fit's where fitted): what
/// BuildOutputCharsets gives.
using GlyphPass = std::function<BuiltCharsets(const FontBytes &font)>;

/// Converts set with the first options.extraGlyphs glyphs of extraFont, fitted first where
/// options ask for it. Touches no file and not the store; the same arguments give the same
/// result. The glyph pass is BuildOutputCharsets unless pass is given: one that gives the same
/// and also leaves it in the store, say.
SetConversion ConvertSet(const ExportSetBytes &set, const ExtraFontBytes &extraFont,
                         const ConversionOptions &options, const GlyphPass &pass = {});

/// The look difference of what NAME.dat shows, over the four bands.
double TotalLookDifference(const SetConversion &conversion);

/// A look difference as people can weigh it: "looks S % different (look difference D)", S the
/// share of the screen (LookShare) to two decimals, D the difference to a whole number.
std::string LookShareText(double difference);
