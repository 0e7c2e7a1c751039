/*
 * Asks the user for a file with Qt's own dialog. MakeFileDialog sets the dialog up from the
 * TOpenDialog's fields, and run shows it and stores the choice in FileName, where the next run
 * then starts.
 */
#include "controls/qt/qt_backend.h"
#include "controls/topendialog.h"

#include <QFileDialog>
#include <QFileInfo>

std::unique_ptr<QFileDialog> MakeFileDialog(const TOpenDialog &open, QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly, false);
    // AnyFile also accepts a name that does not exist, so a caller cannot take the file's presence
    // for granted.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    QStringList filters;
    for (const TFileFilter &filter : open.Filters) {
        // Qt reads the patterns from the parentheses: "Images" and "*.png" become "Images
        // (*.png)".
        filters.append(DisplayPath(filter.description) + QStringLiteral(" (") +
                       DisplayPath(filter.patterns) + QStringLiteral(")"));
    }
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // The initial folder may be given as a file's path; the dialog opens its folder then.
    const QFileInfo initial(DisplayPath(open.FileName.empty() ? open.InitialDir : open.FileName));
    dialog->setDirectory(initial.isDir() ? initial.absoluteFilePath() : initial.absolutePath());
    if (!open.FileName.empty())
        dialog->selectFile(initial.fileName());
    return dialog;
}

bool TOpenDialog::run(TForm &owner)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(*this, WindowOf(owner));
    // Cancelling leaves FileName as it was.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    FileName = LocalPath(dialog->selectedFiles().constFirst());
    return true;
}
