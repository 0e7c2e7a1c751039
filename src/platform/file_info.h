#pragma once

#include "platform/file_system.h"

#include <optional>
#include <string>

/// What a path leads to, links followed.
enum class FileKind {
    Regular,
    Folder,
    Device, // a character device (a terminal, the console, /dev/null, NUL): written directly
    Pipe,   // a FIFO or a pipe: written directly
    Other,
};

struct FileInfo
{
    FileId id;
    FileKind kind = FileKind::Other;
};

/// What path leads to now, or nothing where it leads nowhere (or cannot be asked).
std::optional<FileInfo> InfoOf(const std::string &path, FileSystem &fs = RealFileSystem());
