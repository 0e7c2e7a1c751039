#pragma once

#include "app/conversion.h"

#include <QString>
#include <QStringList>

struct LoadResult;

// The texts of the main window's status line and of its readout of the cell under the
// pointer. Paths are shown as the file routines took them.

/// After a conversion: "Saved PATH · used a b c d · N pixels differ from the picture" and why
/// they differ, with how it was fitted and how near the best fit that came ("fitted by look
/// to T glyphs a charset, optimal") and the look difference; or why NAME.dat was not written.
QString ConversionStatus(const ConversionResult &result);

/// After a load of the set picked as picked that failed as why says: what the previews and the
/// counts show now. fontShown: the set's font was read and is shown.
QString SetNotLoadedStatus(const QString &picked, const LoadResult &why, bool fontShown,
                           const ConversionResult *last);

/// After an extra font that did not load; inForce is the extra font whose glyphs still go
/// into the charsets (empty: none was loaded, so they are all zero).
QString ExtraFontNotLoadedStatus(const QString &picked, const LoadResult &why,
                                 const QString &inForce);

/// Files that changed on disk and were read again, by name.
QString ReadAgainStatus(const QStringList &names);

/// Files that were gone from disk and are back, read again, by name.
QString BackStatus(const QStringList &names);

/// Files that are gone from disk, by name.
QString GoneStatus(const QStringList &names);

/// The readouts of screen position p (0-959) of the input and the output preview. Whether
/// NAME.dat shows the drawn glyph is known for the drawing that was converted last (last).
QString InputCellText(const FontBytes &drawing, int p, const ConversionResult *last);
QString OutputCellText(const ConversionResult &result, int p);
