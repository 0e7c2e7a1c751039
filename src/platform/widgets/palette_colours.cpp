/*
 * Answers requests for numbered system colours from the Qt application palette.
 * InstallPaletteColours fills a table, has a watcher refill it when the palette changes, and
 * registers paletteColour as the resolver, which then just indexes the table. The application
 * object must exist before that call.
 */
#include "platform/widgets/palette_colours.h"

#include "platform/colour.h"
#include "platform/widgets/qt_colour.h"

#include <QApplication>
#include <QPalette>
#include <array>

namespace {

constexpr int SystemColourCount = 31;

/// The system colours as the application's palette gives them, read once per palette: the
/// painters ask for them for every line they draw.
std::array<TColor, SystemColourCount> paletteColours;

void readPalette()
{
    const QPalette palette = QApplication::palette();
    // Takes the Active group, so the colours do not depend on which window has the focus.
    const auto role = [&](QPalette::ColorRole r) {
        return FromQtColour(palette.color(QPalette::Active, r));
    };
    for (int index = 0; index < SystemColourCount; ++index) {
        TColor &colour = paletteColours[static_cast<std::size_t>(index)];
        switch (index) {
        case 5:
            colour = role(QPalette::Base);
            break;
        case 7:
        case 8:
        case 9:
            colour = role(QPalette::WindowText);
            break;
        case 13:
        case 29:
            colour = role(QPalette::Highlight);
            break;
        case 14:
            colour = role(QPalette::HighlightedText);
            break;
        case 4:
        case 10:
        case 11:
        case 15:
        case 30:
            colour = role(QPalette::Button);
            break;
        case 16:
            colour = role(QPalette::Mid);
            break;
        case 17:
            // Read directly because role is tied to the Active group, and this entry needs the
            // Disabled one.
            colour = FromQtColour(palette.color(QPalette::Disabled, QPalette::Text));
            break;
        case 18:
            colour = role(QPalette::ButtonText);
            break;
        case 20:
        case 22:
            colour = role(QPalette::Light);
            break;
        case 21:
            colour = role(QPalette::Shadow);
            break;
        case 23:
            colour = role(QPalette::ToolTipText);
            break;
        case 24:
            colour = role(QPalette::ToolTipBase);
            break;
        case 26:
            colour = role(QPalette::Link);
            break;
        case 1:
        case 12:
            colour = role(QPalette::Dark);
            break;
        // Indices without a case of their own, such as 0, 6 and 19, get the window colour, so no
        // entry of the table is left unset.
        default:
            colour = role(QPalette::Window);
            break;
        }
    }
}

// An index of 31 or more lies past the table and gives 0.
TColor paletteColour(int index)
{
    return index < SystemColourCount ? paletteColours[static_cast<std::size_t>(index)] : 0;
}

/// Reads the palette again when the application's palette changes.
class PaletteWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of other objects as well, so the type
        // is tested before the whole table is read again.
        if (event->type() == QEvent::ApplicationPaletteChange)
            readPalette();
        // The base class returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallPaletteColours()
{
    // Filled before the resolver is set, so that the first colour asked for is already a real one.
    readPalette();
    // Calling this again refreshes the table but adds no second watcher, which would read the
    // palette twice for each change. The application object owns the watcher as its parent.
    static PaletteWatcher *watcher = nullptr;
    if (watcher == nullptr) {
        watcher = new PaletteWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
    SetSystemColourResolver(paletteColour);
}
