#pragma once

#include <QString>
#include <functional>

class QWidget;

/// A file-open dialog: all files, no read-only check box, resizable, the default title; the
/// chosen file need not exist. FileName keeps the last choice, also after a cancel.
class TOpenDialog
{
public:
    QString FileName;
    QString InitialDir;

    /// Shows the dialog modally; true when the user chose a file.
    bool Execute(QWidget *parent);

    /// Answers every Execute in place of a person (tests); an empty hook shows the dialog.
    using Hook = std::function<bool(TOpenDialog &)>;
    static Hook SetHook(Hook hook);
};
