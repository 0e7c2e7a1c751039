// The open dialog: GetOpenFileNameW with the filters, "*.FNT *.fnt" becoming "*.FNT;*.fnt".

#include "controls/topendialog.h"
#include "controls/win32/native_win32.h"
#include "platform/win32_files.h"

#include <commdlg.h>
#include <sstream>
#include <vector>

using namespace Win32Controls;

namespace {

/// The filters as the dialog takes them: description and patterns, each ended by a null
/// character, and a null character after the last.
std::wstring filterText(const std::vector<TFileFilter> &filters)
{
    std::wstring text;
    for (const TFileFilter &filter : filters) {
        std::istringstream words(filter.patterns);
        std::string patterns;
        for (std::string word; words >> word;)
            patterns += (patterns.empty() ? "" : ";") + word;
        text += WideOf(filter.description) + L'\0' + WideOf(patterns) + L'\0';
    }
    return text + L'\0';
}

/// The folder the dialog opens in: the initial one, or the folder of a file named there.
std::wstring folderOf(const std::string &initial)
{
    std::wstring folder = WideOf(initial);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return folder;
    const std::size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? folder : folder.substr(0, slash);
}

} // namespace

bool TOpenDialog::run(TForm &owner)
{
    ModalScope modal;
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring current = WideOf(FileName);
    current.copy(file.data(), std::min(current.size(), file.size() - 1));
    const std::wstring filters = filterText(Filters);
    const std::wstring folder = FileName.empty() ? folderOf(InitialDir) : std::wstring();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner.native().hwnd;
    dialog.lpstrFilter = Filters.empty() ? nullptr : filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return false;
    FileName = Utf8Of(file.data());
    return true;
}
