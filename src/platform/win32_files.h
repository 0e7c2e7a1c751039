#pragma once

// What the Windows files of the platform layer share: UTF-8 names made into the system's
// UTF-16 ones, and the system's errors made into FileResult.

#include "platform/file_place.h"
#include "platform/file_system.h"

#include <string>
#include <windows.h>

/// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD, but for a lone surrogate as
/// Utf8Of gives it, which becomes that surrogate again.
std::wstring WideOf(const std::string &text);
/// UTF-16 to UTF-8. A lone surrogate, which has no UTF-8 form, is given the three bytes that
/// its code would have (as WTF-8 does), never U+FFFD: a name is never mapped to another.
std::string Utf8Of(const std::wstring &text);

/// Refuses, with its reason, a name with no exact UTF-8 form (one that holds a lone surrogate)
/// and one whose last part is longer than the 255 characters that a name may have.
FileResult CheckName(const std::string &path);

/// The failure of opening path with a Windows error; a console name opened without a console
/// says so.
FileResult OpenFailure(const std::string &path, DWORD error);

/// The full path of a file name, in the "\\?\" form where it is too long for the plain one,
/// so that any length works. Devices ("NUL", "CON") stay as the system names them ("\\.\NUL").
/// A name in the device form ("\\.\C:\x.") is read as Windows reads any name; only one in the
/// literal form ("\\?\C:\x.") is taken as it is spelt.
std::wstring SystemPath(const std::string &path);

/// The errno value closest to a Windows error (ENOENT for ERROR_FILE_NOT_FOUND ...), or
/// ErrorOther.
int ErrnoOf(DWORD error);

/// The system's text for a Windows error, without the full stop and line end.
std::string ReasonOf(DWORD error);

/// A failure of path with the Windows error and the system's text for it.
FileResult Win32Failure(const std::string &path, DWORD error);

/// An integer handle for a Windows handle, and back: Windows handles fit in 32 bits.
int IntegerHandle(HANDLE handle);
HANDLE SystemHandle(int handle);

/// Which file an open handle is: volume serial number and file index.
FileId IdOf(const BY_HANDLE_FILE_INFORMATION &info);
/// What a file passes on to one that replaces it: attributes and creation time.
ExistingFile ExistingOf(const BY_HANDLE_FILE_INFORMATION &info);
