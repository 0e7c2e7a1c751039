#pragma once

#include "app/tform1.h"
#include "app/tform2.h"
#include "controls/application.h"
#include "controls/qt/qt_backend.h"
#include "test_support.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QThread>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

/// Shows a QString in test messages as its text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

/// The control of a form by its name; a missing one, or one of another kind, fails the test.
template<class Control = TControl>
Control *Find(const TForm &form, const char *name)
{
    auto *found = dynamic_cast<Control *>(form.FindControl(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no control ") + name + " of that kind");
    return found;
}

/// The Qt widget of a control, to drive it as a person would.
template<class Widget = QWidget>
Widget *NativeOf(const TControl &control)
{
    auto *widget = qobject_cast<Widget *>(WidgetOf(control));
    if (widget == nullptr)
        throw std::runtime_error("control " + control.Name() + " is no such widget");
    return widget;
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
            control<TImage>(preview)->Canvas().Pen.Color = clBlack;
    }
    template<class Control = TControl>
    Control *control(const char *name) const
    {
        return Find<Control>(*this, name);
    }
    /// The Qt widget of a control, to drive it as a person would.
    template<class Widget = QWidget>
    Widget *widget(const char *name) const
    {
        return NativeOf<Widget>(*control(name));
    }
    /// The window's Qt widget.
    QWidget *window() const { return WindowOf(*this); }
    using TForm1::FileWatch;
    std::function<void(TForm &)> onModal;
    int modalCount = 0;

protected:
    void ShowModal(TForm &form) override
    {
        ++modalCount;
        if (onModal)
            onModal(form);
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
            dialog.FileName = path_;
            return true;
        });
    }
    ~DialogAnswer() { TOpenDialog::SetHook(previous_); }
    DialogAnswer(const DialogAnswer &) = delete;
    DialogAnswer &operator=(const DialogAnswer &) = delete;

    int shown = 0;
    std::string offeredName;
    std::string offeredFolder;
    std::vector<TFileFilter> filters;

private:
    std::string path_;
    TOpenDialog::Hook previous_;
};

/// The text colour that a widget shows.
inline QColor TextColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

/// The picture of an image control, without its outlines.
inline QImage Picture(TImage *image)
{
    const TCanvas &canvas = image->Canvas();
    return QImage(reinterpret_cast<const uchar *>(canvas.Bits()), canvas.Width(), canvas.Height(),
                  canvas.Width() * 4, QImage::Format_RGB32)
        .copy();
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
