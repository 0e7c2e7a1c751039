#pragma once

#include "app/tform1.h"
#include "app/tform2.h"
#include "platform/widgets/timage.h"
#include "platform/widgets/topendialog.h"
#include "test_support.h"

#include <QColor>
#include <QCoreApplication>
#include <QLabel>
#include <functional>

/// The main window with its modal windows answered by the test: ShowModal calls onModal
/// with the window instead of waiting for a person.
class TestForm1 : public TForm1
{
public:
    TestForm1()
    {
        // What the program's entry does right after making the window.
        Image1->Canvas().Pen.Color = clBlack;
        Image2->Canvas().Pen.Color = clBlack;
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

/// Answers every open dialog with a path (or a cancel, for an empty path) while it lives.
class DialogAnswer
{
public:
    explicit DialogAnswer(std::string path)
    {
        previous_ = TOpenDialog::SetHook([this](TOpenDialog &dialog) {
            ++shown;
            if (path_.empty())
                return false;
            dialog.FileName = QString::fromStdString(path_);
            return true;
        });
        path_ = std::move(path);
    }
    ~DialogAnswer() { TOpenDialog::SetHook(previous_); }
    void answer(std::string path) { path_ = std::move(path); }
    int shown = 0;

private:
    std::string path_;
    TOpenDialog::Hook previous_;
};

inline QColor TextColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}
