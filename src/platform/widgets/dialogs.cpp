/*
 * Turns message requests into modal Qt boxes: InstallMessageBoxes registers a handler that builds
 * each box with MakeMessageBox and runs it until the user closes it.
 */
#include "platform/widgets/dialogs.h"

#include "platform/message_dlg.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest &message, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(
        message.type == mtError ? QMessageBox::Critical : QMessageBox::Information,
        QStringLiteral("Error"), QString::fromStdString(message.text), QMessageBox::Ok, parent);
    const QString path = QFile::decodeName(QByteArray::fromStdString(message.context.path));
    const QString reason = QString::fromStdString(message.context.reason);
    // The separator needs both parts; otherwise the one present stands alone, or the text stays
    // empty.
    if (!path.isEmpty() && !reason.isEmpty())
        box->setInformativeText(path + QStringLiteral(": ") + reason);
    else
        box->setInformativeText(path + reason);
    return box;
}

void InstallMessageBoxes(QWidget *parent)
{
    // QPointer turns null when the parent is destroyed, so later boxes open without a parent.
    SetMessageHandler([owner = QPointer<QWidget>(parent)](const MessageRequest &message) {
        MakeMessageBox(message, owner.data())->exec();
    });
}
