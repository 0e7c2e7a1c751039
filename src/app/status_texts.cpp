#include "app/status_texts.h"

#include "app/local_paths.h"
#include "core/input_files.h"
#include "core/work_store.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace {

const QString Dot = QStringLiteral(" \u00B7 ");

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

/// "a", "a and b", "a, b and c".
QString listed(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.constLast();
}

/// The error box's text with the file's name and the system's reason.
QString because(const LoadResult &why)
{
    QString text = why.errorText != nullptr ? QString::fromUtf8(why.errorText) : QString();
    const QString path = DisplayPath(why.status.path);
    const QString reason = QString::fromStdString(why.status.reason);
    if (!path.isEmpty() || !reason.isEmpty()) {
        text += QStringLiteral(" (") + fileName(path);
        if (!path.isEmpty() && !reason.isEmpty())
            text += QStringLiteral(": ");
        text += reason + QStringLiteral(")");
    }
    return text;
}

bool sameGlyph(const FontBytes &font, int p, int q)
{
    return std::memcmp(&font[static_cast<std::size_t>(PositionGlyphOffset(p))],
                       &font[static_cast<std::size_t>(PositionGlyphOffset(q))], GlyphBytes) == 0;
}

/// "fitted by look to T glyphs a charset, optimal", or how far from the best fit it may be: in
/// pixels, or for the look in per cent of the least that any fit could cost.
QString fitText(const FitResult &fit)
{
    const bool byLook = fit.options.metric == FitMetric::Look;
    QString text = QStringLiteral("fitted by %1 to %2 glyphs a charset, ")
                       .arg(byLook ? QStringLiteral("look") : QStringLiteral("pixels"))
                       .arg(fit.options.target);
    bool proven = true;
    double bound = 0;
    for (const BandFit &band : fit.bands) {
        proven = proven && band.proven;
        bound += band.lowerBound;
    }
    if (proven)
        return text + QStringLiteral("optimal");
    const double gap = fit.gap();
    if (!byLook) {
        const auto pixels = std::llround(gap);
        return text + QStringLiteral("at most %1 pixel%2 from optimal")
                          .arg(pixels)
                          .arg(pixels == 1 ? QString() : QStringLiteral("s"));
    }
    if (bound <= 0)
        return text + QStringLiteral("at most %1 in look from optimal").arg(std::ceil(gap));
    return text + QStringLiteral("at most %1 % from optimal")
                      .arg(std::ceil(gap / bound * 1000.0) / 10.0, 0, 'f', 1);
}

} // namespace

QString ConversionStatus(const ConversionResult &result)
{
    const QString path = DisplayPath(result.outputPath);
    if (!result.writeError.empty())
        return fileName(path) + QStringLiteral(" was not written: ") +
               QString::fromStdString(result.writeError);
    QString text = QStringLiteral("Saved ") + path + Dot +
                   QStringLiteral("used %1 %2 %3 %4")
                       .arg(result.used[0])
                       .arg(result.used[1])
                       .arg(result.used[2])
                       .arg(result.used[3]);
    if (result.fit)
        text += Dot + fitText(*result.fit);
    const int pixels = result.changes.changedPixels;
    text += Dot + QStringLiteral("%1 pixel%2 differ%3 from the picture")
                      .arg(pixels)
                      .arg(pixels == 1 ? QString() : QStringLiteral("s"))
                      .arg(pixels == 1 ? QStringLiteral("s") : QString());
    const std::array<int, 4> counts = CountChanges(result.changes);
    QStringList why;
    const auto count = [&](CellChange change) { return counts[static_cast<std::size_t>(change)]; };
    if (count(CellChange::Merged) > 0)
        why.append(QStringLiteral("%1 positions merged").arg(count(CellChange::Merged)));
    if (count(CellChange::Nearest) > 0) {
        why.append(QStringLiteral("%1 show the nearest stored glyph (over 128 in a charset)")
                       .arg(count(CellChange::Nearest)));
    }
    if (count(CellChange::Overwritten) > 0) {
        why.append(QStringLiteral("%1 overwritten by extra glyphs (outlined)")
                       .arg(count(CellChange::Overwritten)));
    }
    if (!why.isEmpty())
        text += QStringLiteral(": ") + why.join(QStringLiteral(", "));
    if (result.lookDifference > 0)
        text += Dot + QStringLiteral("look difference %1").arg(std::llround(result.lookDifference));
    return text;
}

QString SetNotLoadedStatus(const QString &picked, const LoadResult &why, bool fontShown,
                           const ConversionResult *last)
{
    QString text = QStringLiteral("The set of ") + fileName(picked) +
                   QStringLiteral(" did not load: ") + because(why) + QStringLiteral(". ");
    text += fontShown ? QStringLiteral("The input preview shows its font; ")
                      : QStringLiteral("The input preview shows what it showed before; ");
    if (last != nullptr) {
        text += QStringLiteral("the output preview and the counts show the conversion into ") +
                fileName(DisplayPath(last->outputPath)) + QStringLiteral(".");
    } else {
        text += QStringLiteral("nothing has been converted yet.");
    }
    return text;
}

QString ExtraFontNotLoadedStatus(const QString &picked, const LoadResult &why,
                                 const QString &inForce)
{
    QString text = QStringLiteral("The extra font ") + fileName(picked) +
                   QStringLiteral(" did not load: ") + because(why) + QStringLiteral(". ");
    if (inForce.isEmpty())
        return text + QStringLiteral("The extra glyphs stay empty (all pixels 00).");
    return text + QStringLiteral("The extra glyphs still come from ") + inForce +
           QStringLiteral(".");
}

QString ReadAgainStatus(const QStringList &names)
{
    return listed(names) + (names.size() == 1
                                ? QStringLiteral(" changed on disk and was read again.")
                                : QStringLiteral(" changed on disk and were read again."));
}

QString BackStatus(const QStringList &names)
{
    return listed(names) + (names.size() == 1
                                ? QStringLiteral(" is back on disk and was read again.")
                                : QStringLiteral(" are back on disk and were read again."));
}

QString GoneStatus(const QStringList &names)
{
    return listed(names) +
           (names.size() == 1 ? QStringLiteral(" is gone from disk")
                              : QStringLiteral(" are gone from disk")) +
           QStringLiteral(": nothing is converted until it is back or another set is loaded.");
}

namespace {

/// The readout's line on what NAME.dat shows at a position.
QString changeLine(CellChange change)
{
    switch (change) {
    case CellChange::Exact:
        break;
    case CellChange::Merged:
        return QStringLiteral("Merged: NAME.dat shows a similar glyph");
    case CellChange::Nearest:
        return QStringLiteral("Nearest: its charset has over 128 glyphs");
    case CellChange::Overwritten:
        return QStringLiteral("Overwritten by an extra glyph in NAME.dat");
    }
    return QStringLiteral("Exact in NAME.dat");
}

QString positions(int uses)
{
    return QStringLiteral("%1 position%2")
        .arg(uses)
        .arg(uses == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString InputCellText(const FontBytes &drawing, int p, const ConversionResult *last)
{
    const int row = p / ScreenColumns;
    const int column = p % ScreenColumns;
    int uses = 0;
    for (int r = BandOf(row); r < ScreenRows; r += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c)
            uses += sameGlyph(drawing, p, ScreenIndex(r, c)) ? 1 : 0;
    }
    const bool converted = last != nullptr && last->drawn == drawing;
    return QStringLiteral("Input row %1, column %2\nCharset %3, glyph %4\nShown at %5 of band "
                          "%6\n%7")
        .arg(row)
        .arg(column)
        .arg(row / 4)
        .arg(row % 4 * 32 + column)
        .arg(positions(uses))
        .arg(BandOf(row))
        .arg(converted ? changeLine(last->changes.cells[static_cast<std::size_t>(p)])
                       : QStringLiteral("Not converted yet"));
}

QString OutputCellText(const ConversionResult &result, int p)
{
    const int row = p / ScreenColumns;
    const int column = p % ScreenColumns;
    const int code = ScreenCodeOf(result, p);
    int uses = 0;
    for (int r = BandOf(row); r < ScreenRows; r += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c)
            uses += (ScreenCodeOf(result, ScreenIndex(r, c)) & 0x7F) == (code & 0x7F) ? 1 : 0;
    }
    return QStringLiteral("Output row %1, column %2\nCharset %3, code %4%5\nUsed at %6\n%7")
        .arg(row)
        .arg(column)
        .arg(BandOf(row), 2, 10, QLatin1Char('0'))
        .arg(code & 0x7F)
        .arg(code > 0x7F ? QStringLiteral(" (+128: bit 7 of the screen file)") : QString())
        .arg(positions(uses))
        .arg(changeLine(result.changes.cells[static_cast<std::size_t>(p)]));
}
