#include "app/status_texts.h"

#include "app/local_paths.h"
#include "core/work_store.h"
#include "platform/message_dlg.h"

#include <QFileInfo>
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

/// The error box's text with the file and the system's reason.
QString because(const MessageRequest &why)
{
    QString text = QString::fromStdString(why.text);
    const QString path = DisplayPath(why.context.path);
    const QString reason = QString::fromStdString(why.context.reason);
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

} // namespace

QString ConversionStatus(const ConversionResult &result)
{
    const QString path = DisplayPath(result.outputPath);
    if (!result.writeError.empty())
        return fileName(path) + QStringLiteral(" was not written: ") +
               QString::fromStdString(result.writeError);
    return QStringLiteral("Saved ") + path + Dot +
           QStringLiteral("used %1 %2 %3 %4")
               .arg(result.used[0])
               .arg(result.used[1])
               .arg(result.used[2])
               .arg(result.used[3]);
}

QString SetNotLoadedStatus(const QString &picked, const MessageRequest &why, bool fontShown,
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

QString ExtraFontNotLoadedStatus(const QString &picked, const MessageRequest &why,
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

QString GoneStatus(const QStringList &names)
{
    return listed(names) +
           (names.size() == 1 ? QStringLiteral(" is gone from disk")
                              : QStringLiteral(" are gone from disk")) +
           QStringLiteral(": nothing is converted until it is back or another set is loaded.");
}

QString InputCellText(const FontBytes &drawing, int p)
{
    const int row = p / ScreenColumns;
    const int column = p % ScreenColumns;
    int uses = 0;
    for (int r = BandOf(row); r < ScreenRows; r += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c)
            uses += sameGlyph(drawing, p, ScreenIndex(r, c)) ? 1 : 0;
    }
    return QStringLiteral("Input row %1, column %2\nCharset %3, glyph %4\n%5 position%6 of "
                          "band %7 show this glyph")
        .arg(row)
        .arg(column)
        .arg(row / 4)
        .arg(row % 4 * 32 + column)
        .arg(uses)
        .arg(uses == 1 ? QString() : QStringLiteral("s"))
        .arg(BandOf(row));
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
    return QStringLiteral("Output row %1, column %2\nCharset %3, code %4%5\n%6 position%7 use "
                          "this glyph")
        .arg(row)
        .arg(column)
        .arg(BandOf(row), 2, 10, QLatin1Char('0'))
        .arg(code & 0x7F)
        .arg(code > 0x7F ? QStringLiteral(" (+128: bit 7 of the screen file)") : QString())
        .arg(uses)
        .arg(uses == 1 ? QString() : QStringLiteral("s"));
}
