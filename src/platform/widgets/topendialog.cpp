/*
 * Runs a modal file dialog set up from the public fields and writes the choice back to FileName. A
 * hook, shared by all instances, can answer instead: it receives the object, may set FileName
 * itself, and its result becomes that of Execute.
 */
#include "platform/widgets/topendialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

namespace {
TOpenDialog::Hook &currentHook()
{
    static TOpenDialog::Hook hook;
    return hook;
}
} // namespace

TOpenDialog::Hook TOpenDialog::SetHook(Hook hook)
{
    // Returns the previous hook so that the caller can restore it.
    return std::exchange(currentHook(), std::move(hook));
}

std::unique_ptr<QFileDialog> TOpenDialog::MakeDialog(QWidget *parent) const
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    if (!Filters.isEmpty())
        dialog->setNameFilters(Filters);
    // The initial folder may be given as a file's path; the dialog opens its folder then.
    const QFileInfo initial(FileName.isEmpty() ? InitialDir : FileName);
    dialog->setDirectory(initial.isDir() ? initial.absoluteFilePath() : initial.absolutePath());
    // Follows setDirectory because the bare name is looked up in the dialog's current folder.
    if (!FileName.isEmpty())
        dialog->selectFile(initial.fileName());
    return dialog;
}

bool TOpenDialog::Execute(QWidget *parent)
{
    if (const Hook &hook = currentHook())
        return hook(*this);

    const std::unique_ptr<QFileDialog> dialog = MakeDialog(parent);
    // Returning here leaves FileName as it was.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    FileName = dialog->selectedFiles().constFirst();
    return true;
}
