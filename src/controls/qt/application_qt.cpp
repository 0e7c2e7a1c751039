/*
 * Sets up and runs the program's QApplication, and keeps settings by key in a QSettings store.
 * Initialize has to come first, since the event loop, posted actions, the clipboard and the
 * executable's path all rest on the application object. The text of a setting passes through
 * DisplayPath on the way in and LocalPath on the way out.
 */
#include "controls/application.h"
#include "controls/qt/qt_backend.h"
#include "controls/settings.h"
#include "core/message_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

namespace {

/// The application that Initialize made, until Shutdown.
QApplication *made = nullptr;

QSettings settings()
{
    return QSettings(QStringLiteral("trelk-converter"), QStringLiteral("trelk-converter"));
}

} // namespace

namespace Application {

void Initialize(int &argc, char **argv)
{
    // Made once (a program that made one already keeps it).
    if (QApplication::instance() == nullptr)
        made = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trelk-converter"));
    QApplication::setDesktopFileName(QStringLiteral("trelk-converter"));
    QApplication::setWindowIcon(ProgramIcon());
    InstallPaletteColours();
}

void Shutdown()
{
    // Null where Initialize found an application already there, which then stays; deleting null
    // does nothing.
    delete made;
    made = nullptr;
}

void InstallMessageBoxes(TForm &owner)
{
    // The QPointer turns null when the window is destroyed, so a later message gets a box without
    // a parent.
    SetMessageHandler([window = QPointer<QWidget>(WindowOf(owner))](const MessageRequest &message) {
        MakeMessageBox(message, window.data())->exec();
    });
}

int Run(TForm &)
{
    return QApplication::exec();
}

void Post(std::function<void()> action)
{
    // A timer of zero runs the action from the event loop, after the current handler has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

bool ModalShown()
{
    return QApplication::activeModalWidget() != nullptr;
}

void CopyText(const std::string &text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string ExeName()
{
    return LocalPath(QCoreApplication::applicationFilePath());
}

} // namespace Application

std::optional<std::string> ReadSystemSetting(const std::string &key)
{
    const QVariant value = settings().value(QString::fromStdString(key));
    // A key that was never stored gives nullopt, while a stored empty text is still a value.
    return value.isValid() ? std::optional(LocalPath(value.toString())) : std::nullopt;
}

std::string WriteSystemSetting(const std::string &key, const std::string &value)
{
    QSettings store = settings();
    store.setValue(QString::fromStdString(key), DisplayPath(value));
    // Writes at once, as QSettings otherwise puts it off and status() could not yet tell of a
    // failure.
    store.sync();
    if (store.status() == QSettings::NoError)
        return {};
    return "the file " + LocalPath(store.fileName()) + " cannot be written";
}
