#include "platform/widgets/dialogs.h"

#include "platform/colour.h"
#include "platform/message_dlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>

void InstallMessageBoxes(QWidget *parent)
{
    SetMessageHandler([owner = QPointer<QWidget>(parent)](const MessageRequest &message) {
        QMessageBox box(message.type == mtError ? QMessageBox::Critical : QMessageBox::Information,
                        QStringLiteral("Error"), QString::fromStdString(message.text),
                        QMessageBox::Ok, owner.data());
        box.exec();
    });
}

namespace {

TColor fromQColor(const QColor &colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

TColor paletteColour(int index)
{
    const QPalette palette = QApplication::palette();
    const auto role = [&](QPalette::ColorRole r) {
        return fromQColor(palette.color(QPalette::Active, r));
    };
    switch (index) {
    case 5:
        return role(QPalette::Base);
    case 8:
    case 7:
    case 9:
        return role(QPalette::WindowText);
    case 13:
    case 29:
        return role(QPalette::Highlight);
    case 14:
        return role(QPalette::HighlightedText);
    case 4:
    case 10:
    case 11:
    case 15:
    case 30:
        return role(QPalette::Button);
    case 16:
        return role(QPalette::Mid);
    case 17:
        return fromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case 18:
        return role(QPalette::ButtonText);
    case 20:
    case 22:
        return role(QPalette::Light);
    case 21:
        return role(QPalette::Shadow);
    case 23:
        return role(QPalette::ToolTipText);
    case 24:
        return role(QPalette::ToolTipBase);
    case 26:
        return role(QPalette::Link);
    case 1:
    case 12:
        return role(QPalette::Dark);
    default:
        return role(QPalette::Window);
    }
}

} // namespace

void InstallPaletteColours()
{
    SetSystemColourResolver(paletteColour);
}
