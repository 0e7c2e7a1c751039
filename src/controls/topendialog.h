#pragma once

#include <functional>
#include <string>
#include <vector>

class TForm;

/// One filter of an open dialog: its description and its patterns, such as "*.FNT *.fnt".
struct TFileFilter
{
    std::string description;
    std::string patterns;
};

/// A file-open dialog: no read-only check box, resizable, the default title; the chosen file
/// need not exist. FileName keeps the last choice, also after a cancel.
class TOpenDialog
{
public:
    std::string FileName;
    /// Where the dialog opens when FileName is empty (a file's path opens its folder).
    std::string InitialDir;
    /// The first one is selected; none shows all files.
    std::vector<TFileFilter> Filters;

    /// Shows the dialog modally over owner; true when the user chose a file.
    bool Execute(TForm &owner);

    /// Answers every Execute in place of a person (tests); an empty hook shows the dialog.
    using Hook = std::function<bool(TOpenDialog &)>;
    static Hook SetHook(Hook hook);

private:
    /// The backend's dialog.
    bool run(TForm &owner);
};
