#pragma once

#include "app/tform1.h"
#include "app/tform2.h"
#include "platform/widgets/timage.h"
#include "platform/widgets/topendialog.h"
#include "test_support.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QThread>
#include <functional>
#include <ostream>
#include <stdexcept>

/// Shows a QString in test messages as its text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

/// The control of a window by its object name; a missing one fails the test.
template<class Widget = QWidget>
Widget *Control(const QObject &window, const char *name)
{
    auto *found = window.findChild<Widget *>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no control ") + name + " of that kind");
    return found;
}

/// The main window with its modal windows answered by the test: ShowModal calls onModal
/// with the window instead of waiting for a person.
class TestForm1 : public TForm1
{
public:
    TestForm1()
    {
        // What the program's entry does right after making the window.
        for (const char *preview : {"Image1", "Image2"})
            Control<TImage>(*this, preview)->Canvas().Pen.Color = clBlack;
    }
    template<class Widget = QWidget>
    Widget *control(const char *name) const
    {
        return Control<Widget>(*this, name);
    }
    std::function<void(QDialog &)> onModal;
    int modalCount = 0;

protected:
    void ShowModal(QDialog &dialog) override
    {
        ++modalCount;
        if (onModal)
            onModal(dialog);
    }
};

/// Keeps the settings that windows save in a folder of the test while it lives.
class PrivateSettings
{
public:
    PrivateSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.path()));
    }

private:
    TempDir dir_;
};

/// Answers every open dialog with a path (or a cancel, for an empty path) while it lives,
/// and notes what the dialog offered when it was shown.
class DialogAnswer
{
public:
    explicit DialogAnswer(std::string path)
        : path_(std::move(path))
    {
        previous_ = TOpenDialog::SetHook([this](TOpenDialog &dialog) {
            ++shown;
            offeredName = dialog.FileName;
            offeredFolder = dialog.InitialDir;
            filters = dialog.Filters;
            if (path_.empty())
                return false;
            dialog.FileName = QString::fromStdString(path_);
            return true;
        });
    }
    ~DialogAnswer() { TOpenDialog::SetHook(previous_); }
    DialogAnswer(const DialogAnswer &) = delete;
    DialogAnswer &operator=(const DialogAnswer &) = delete;

    int shown = 0;
    QString offeredName;
    QString offeredFolder;
    QStringList filters;

private:
    std::string path_;
    TOpenDialog::Hook previous_;
};

inline QColor TextColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

/// Runs the event loop until done() holds or the time is up; returns done().
inline bool WaitFor(const std::function<bool()> &done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}
