#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

/// A file-open dialog: no read-only check box, resizable, the default title; the chosen file
/// need not exist. FileName keeps the last choice, also after a cancel.
class TOpenDialog
{
public:
    QString FileName;
    QString InitialDir;
    /// Name filters such as "Export sets (*.FNT *.SCR)", the first one selected; none shows
    /// all files.
    QStringList Filters;

    /// Shows the dialog modally; true when the user chose a file.
    bool Execute(QWidget *parent);

    /// The dialog that Execute shows: at FileName, or where there is none, at InitialDir
    /// (a file's path opens its folder).
    std::unique_ptr<QFileDialog> MakeDialog(QWidget *parent) const;

    /// Answers every Execute in place of a person (tests); an empty hook shows the dialog.
    using Hook = std::function<bool(TOpenDialog &)>;
    static Hook SetHook(Hook hook);
};
