#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write.h"
#include "platform/temporary_names.h"
#include "platform/win32_files.h"

#include <algorithm>
#include <cerrno>
#include <io.h>

namespace {

/// How long a file that another program holds open is waited for: an editor or a virus
/// scanner lets go within moments; an emulator that has the file loaded does not.
constexpr DWORD InUseWaitMilliseconds = 2000;
constexpr DWORD InUseRetryMilliseconds = 50;

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The folder of a full path, without the separator.
std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

/// Whether another program has path open in a way that keeps it from being replaced.
bool heldByAnother(const std::wstring &path)
{
    const HANDLE handle =
        CreateFileW(path.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

FileResult writeAll(HANDLE handle, const std::string &path, const std::vector<WritePart> &parts)
{
    for (const WritePart &part : parts) {
        const auto *next = static_cast<const char *>(part.bytes);
        std::size_t left = part.size;
        while (left > 0) {
            DWORD n = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
            if (!WriteFile(handle, next, chunk, &n, nullptr))
                return Win32Failure(path, GetLastError());
            if (n == 0)
                return Failure(path, EIO);
            next += n;
            left -= n;
        }
    }
    return {};
}

} // namespace

struct OutputBatch::Output
{
    enum class Kind {
        Descriptor, // a descriptor given by the caller, written directly
        Direct,     // a device (NUL, CON) or a pipe, written directly
        File,       // a regular file, new or replaced through a temporary file
    };

    std::string path; // as the caller named it
    int given = -1;
    std::vector<WritePart> parts;
    Kind kind = Kind::File;
    std::wstring target; // the full path of what gets the bytes, links followed
    bool exists = false; // the target exists: its attributes and creation time are kept
    FileId id;
    BY_HANDLE_FILE_INFORMATION existing = {};
    HANDLE handle = INVALID_HANDLE_VALUE; // an open device, or the temporary file
    std::wstring temporary;               // the temporary file; empty when none
    bool stream = false;                  // its content comes with append()
    std::string spool;                    // what was appended for a device or a descriptor
};

struct OutputBatch::Steps
{
    const std::vector<FileId> &protected_;

    bool isProtected(const FileId &id) const
    {
        return std::find(protected_.begin(), protected_.end(), id) != protected_.end();
    }
    FileResult resolve(Output &output);
    FileResult makeTemporary(Output &output);
    FileResult putInPlace(Output &output);
    void removeAbandonedTemporaries(const Output &output);
};

OutputBatch::OutputBatch(FileSystem &fs)
    : fs_(fs)
{}

OutputBatch::~OutputBatch()
{
    discard();
}

void OutputBatch::protect(FileId id)
{
    protected_.push_back(id);
}

void OutputBatch::add(const std::string &path, std::vector<WritePart> parts)
{
    Output output;
    output.path = path;
    output.parts = std::move(parts);
    outputs_.push_back(std::move(output));
}

void OutputBatch::addDescriptor(int fd, const std::string &name, std::vector<WritePart> parts)
{
    Output output;
    output.path = name;
    output.given = fd;
    output.kind = Output::Kind::Descriptor;
    output.parts = std::move(parts);
    outputs_.push_back(std::move(output));
}

std::size_t OutputBatch::addStream(const std::string &path, int fd)
{
    Output output;
    output.path = path;
    output.given = fd;
    output.kind = fd != -1 ? Output::Kind::Descriptor : Output::Kind::File;
    output.stream = true;
    outputs_.push_back(std::move(output));
    return outputs_.size() - 1;
}

FileResult OutputBatch::append(std::size_t index, const void *bytes, std::size_t size)
{
    Output &output = outputs_[index];
    if (!prepared_)
        return {output.path, ErrorOther, "the output is not prepared"};
    if (output.kind != Output::Kind::File) {
        output.spool.append(static_cast<const char *>(bytes), size);
        return {};
    }
    return writeAll(output.handle, output.path, {{bytes, size}});
}

FileResult OutputBatch::Steps::resolve(Output &output)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (output.kind == Output::Kind::Descriptor) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(output.given));
        if (handle == INVALID_HANDLE_VALUE)
            return Failure(output.path, EBADF);
        if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
            isProtected(IdOf(info)))
            return Failure(output.path, ErrorIsInputFile);
        return {};
    }
    if (NameOf(output.path).empty())
        return Failure(output.path, EISDIR);
    output.target = SystemPath(output.path);
    if (output.target.starts_with(L"\\\\.\\")) { // NUL, CON, COM1 ...
        output.kind = Output::Kind::Direct;
        return {};
    }
    // Opened for nothing but its kind and identity, which another program's open never
    // prevents; links and junctions are followed to the file they lead to.
    const HANDLE handle = CreateFileW(output.target.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FileResult{} : Win32Failure(output.path, error);
    }
    FileResult result;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        output.kind = Output::Kind::Direct;
    } else if (type != FILE_TYPE_DISK) {
        result = Failure(output.path, ErrorNotRegularFile);
    } else if (!GetFileInformationByHandle(handle, &info)) {
        result = Win32Failure(output.path, GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result = Failure(output.path, EISDIR);
    } else if (isProtected(IdOf(info))) {
        result = Failure(output.path, ErrorIsInputFile);
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // The user's choice; a writer that cleared it would defeat it.
        result = {output.path, EACCES, "the file is read-only"};
    } else {
        output.exists = true;
        output.existing = info;
        output.id = IdOf(info);
        // A symbolic link: the file it leads to is replaced and the link stays. (A junction on
        // the way needs nothing: the temporary file is made in the same folder as the target.)
        const DWORD attributes = GetFileAttributesW(output.target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::wstring final(32768, L'\0');
            const DWORD length = GetFinalPathNameByHandleW(
                handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
            if (length == 0 || length >= final.size())
                result = Win32Failure(output.path, GetLastError());
            else
                output.target = final.substr(0, length);
        }
    }
    CloseHandle(handle);
    return result;
}

void OutputBatch::Steps::removeAbandonedTemporaries(const Output &output)
{
    const std::wstring folder = folderOf(output.target);
    const std::string target = Utf8Of(output.target);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!IsTemporaryOf(Utf8Of(found.cFileName), target))
            continue;
        // A live writer holds its temporary file open and lets nobody else read it: the open
        // fails for a live one and succeeds for one whose writer was killed.
        const std::wstring path = folder + L"\\" + found.cFileName;
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, ShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
        }
        CloseHandle(handle);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

FileResult OutputBatch::Steps::makeTemporary(Output &output)
{
    const std::wstring folder = folderOf(output.target);
    const std::string target = Utf8Of(output.target);
    // Open until it has its name, shared with nobody but its own rename: that tells other
    // writers that it is in use.
    const auto create = [&](const std::string &name) {
        const std::wstring path = folder + L"\\" + WideOf(name);
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            output.handle = handle;
            output.temporary = path;
        }
        return handle != INVALID_HANDLE_VALUE;
    };
    const auto taken = [] {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    };
    bool made = create(TemporaryName(target, FirstTemporarySuffix));
    if (!made && taken()) {
        // Left by a writer that was killed, or in use by one that runs now.
        removeAbandonedTemporaries(output);
        made = create(TemporaryName(target, FirstTemporarySuffix));
    }
    for (int tries = 0; !made && taken() && tries < 100; ++tries)
        made = create(TemporaryName(target, RandomTemporarySuffix()));
    if (!made)
        return Win32Failure(output.path, GetLastError());

    if (FileResult result = writeAll(output.handle, output.path, output.parts); !result.ok())
        return result; // discard() removes the temporary file
    if (output.exists) {
        // The replaced file's attributes (hidden, archive ...) and creation time; its
        // permissions are those that the folder gives every new file.
        FILE_BASIC_INFO basic = {};
        basic.CreationTime.LowPart = output.existing.ftCreationTime.dwLowDateTime;
        basic.CreationTime.HighPart =
            static_cast<LONG>(output.existing.ftCreationTime.dwHighDateTime);
        basic.FileAttributes = output.existing.dwFileAttributes &
                               (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes == 0)
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(output.handle, FileBasicInfo, &basic, sizeof basic);
    }
    return {};
}

FileResult OutputBatch::Steps::putInPlace(Output &output)
{
    // One rename that replaces the old file, written through to the disk before it returns.
    // (ReplaceFileW would keep more of the old file, its permissions, but it is not one step:
    // it can fail half way with the old file moved aside, and it needs the new file closed,
    // which would tell other writers that it is abandoned.)
    // On the disk before it takes the name: a crash then leaves the old file or the new one.
    if (!FlushFileBuffers(output.handle))
        return Win32Failure(output.path, GetLastError());
    const DWORD started = GetTickCount();
    for (;;) {
        if (MoveFileExW(output.temporary.c_str(), output.target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD error = GetLastError();
        const bool inUse = (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                            error == ERROR_LOCK_VIOLATION) &&
                           heldByAnother(output.target);
        if (!inUse)
            return Win32Failure(output.path, error);
        if (GetTickCount() - started >= InUseWaitMilliseconds)
            return {output.path, EBUSY,
                    "the file is in use by another program (" + ReasonOf(error) + ")"};
        Sleep(InUseRetryMilliseconds);
    }
}

FileResult OutputBatch::prepare()
{
    if (prepared_)
        return {};
    Steps steps{protected_};
    for (Output &output : outputs_) {
        if (const FileResult result = steps.resolve(output); !result.ok())
            return result;
    }
    // Two outputs that are one file would overwrite each other; one that does not exist yet
    // is known only by its name, which may be spelt in more than one way.
    for (auto a = outputs_.begin(); a != outputs_.end(); ++a) {
        for (auto b = outputs_.begin(); b != a; ++b) {
            const bool sameTarget = a->kind == Output::Kind::File &&
                                    b->kind == Output::Kind::File &&
                                    SamePlace(Utf8Of(a->target), Utf8Of(b->target));
            const bool sameFile = a->exists && b->exists && a->id == b->id;
            if (sameTarget || sameFile)
                return Failure(a->path, ErrorWrittenTwice);
        }
    }
    for (Output &output : outputs_) {
        FileResult result;
        if (output.kind == Output::Kind::Direct) {
            output.handle = CreateFileW(output.target.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            if (output.handle == INVALID_HANDLE_VALUE)
                result = Win32Failure(output.path, GetLastError());
        } else if (output.kind == Output::Kind::File) {
            result = steps.makeTemporary(output);
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    prepared_ = true;
    return {};
}

FileResult OutputBatch::commit()
{
    if (const FileResult result = prepare(); !result.ok())
        return result;
    // Devices first: they are the outputs that can still fail, and until the names are given
    // no file has changed.
    for (Output &output : outputs_) {
        if (output.kind == Output::Kind::File)
            continue;
        const HANDLE handle = output.kind == Output::Kind::Direct
                                  ? output.handle
                                  : reinterpret_cast<HANDLE>(_get_osfhandle(output.given));
        FileResult result = writeAll(handle, output.path, output.parts);
        if (result.ok() && !output.spool.empty())
            result = writeAll(handle, output.path, {{output.spool.data(), output.spool.size()}});
        if (output.handle != INVALID_HANDLE_VALUE) {
            CloseHandle(output.handle);
            output.handle = INVALID_HANDLE_VALUE;
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    Steps steps{protected_};
    FileResult result;
    for (Output &output : outputs_) {
        if (output.kind != Output::Kind::File || !result.ok())
            continue;
        result = steps.putInPlace(output);
        if (result.ok())
            output.temporary.clear();
        CloseHandle(output.handle);
        output.handle = INVALID_HANDLE_VALUE;
    }
    discard(); // removes what did not take its name
    return result;
}

void OutputBatch::discard()
{
    for (Output &output : outputs_) {
        if (output.handle != INVALID_HANDLE_VALUE)
            CloseHandle(output.handle);
        output.handle = INVALID_HANDLE_VALUE;
        if (!output.temporary.empty())
            DeleteFileW(output.temporary.c_str());
        output.temporary.clear();
    }
    prepared_ = false;
}

FileResult WriteFileSafely(const std::string &path, std::vector<WritePart> parts,
                           const std::vector<FileId> &inputs, FileSystem &fs)
{
    OutputBatch batch(fs);
    for (const FileId &id : inputs)
        batch.protect(id);
    batch.add(path, std::move(parts));
    return batch.commit();
}

std::string FirstTemporaryName(const std::string &path)
{
    return FolderOf(path) + "/" + TemporaryName(path, FirstTemporarySuffix);
}
