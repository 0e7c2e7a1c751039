#include "controls/application.h"
#include "controls/qt/qt_backend.h"
#include "core/message_dlg.h"

#include <QApplication>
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
    delete made;
    made = nullptr;
}

void InstallMessageBoxes(TForm &owner)
{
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
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

bool ModalShown()
{
    return QApplication::activeModalWidget() != nullptr;
}

std::string ExeName()
{
    return LocalPath(QCoreApplication::applicationFilePath());
}

std::string ReadSetting(const std::string &key, const std::string &fallback)
{
    const QVariant value = settings().value(QString::fromStdString(key));
    return value.isValid() ? LocalPath(value.toString()) : fallback;
}

void WriteSetting(const std::string &key, const std::string &value)
{
    settings().setValue(QString::fromStdString(key), DisplayPath(value));
}

} // namespace Application
