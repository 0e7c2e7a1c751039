/*
 * Finds the font family once, then builds each font from it, sized in pixels rather than points.
 */
#include "app/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {
QString windowFamily()
{
    // The search runs on the first call only and needs Qt's application object to exist by then.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *wanted : {"MS Sans Serif", "Liberation Sans"}) {
            const QString name = QString::fromLatin1(wanted);
            if (installed.contains(name, Qt::CaseInsensitive))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}
} // namespace

QFont WindowFont(int pixelHeight, bool bold)
{
    QFont font(windowFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
