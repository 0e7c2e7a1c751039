#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <string>

/// A regular file open for reading, closed when it goes. Opening measures it: one open and one
/// fstat, never blocking (a FIFO without a writer is refused, not waited for), and nothing but a
/// regular file is accepted. Nothing is kept per descriptor, so any number of files may be open.
class InputFile
{
public:
    explicit InputFile(const std::string &path, FileSystem &fs = RealFileSystem());
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    /// Whether the file is open, else the path and why not.
    const FileResult &status() const { return status_; }
    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    /// The size measured at opening; -1 when the file is not open.
    std::int64_t size() const { return size_; }
    FileId id() const { return id_; }
    /// Reads count bytes from the start into buffer: one read, repeated only where the system
    /// delivers less at a time. Fewer bytes than count (the file shrank) is a failure.
    FileResult readAll(void *buffer, std::size_t count);

private:
    FileSystem &fs_;
    int fd_ = -1;
    std::int64_t size_ = -1;
    FileId id_;
    FileResult status_;
};
