#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <string>
#include <vector>

/// Bytes to write: a file's content is one or more parts, written one after the other.
struct WritePart
{
    const void *bytes;
    std::size_t size;
};

/// The files that one conversion writes, written so that nothing is ever half new.
///
/// Each output is checked before anything is written: a folder, a socket or a block device is
/// refused, and so is any file named to protect() (an input of the conversion), whichever link
/// or name leads to it. A symbolic link is followed and its target is written; the link stays.
/// A regular file (or a missing one) gets a temporary file beside it, named after it
/// (".scene.dat.trelk-000000" for scene.dat, six other letters or digits where a live writer
/// has that name), which takes the file's name in one step once complete and keeps the
/// permission bits, owner and group of the file it replaces where the system allows (the file
/// creation mask is read once per process). A character device or a FIFO is written to
/// directly and never replaced; a FIFO without a reader is refused at once rather than waited
/// for.
///
/// prepare() checks every output and writes every temporary file; commit() writes the devices
/// and then gives each temporary file its name. When anything fails before the names are
/// given, no output is changed and no temporary file is left.
///
/// A temporary file stays open until it has its name, which tells other writers that it is in
/// use; one that nobody has open was left by a process that was killed, and the next write of
/// the same file removes it (a user's own file whose name merely begins the same way, such as
/// ".scene.dat.backup", is never touched). Where the file system cannot say whether a file is
/// open (no leases), one older than ten minutes is taken as left behind. On file systems that
/// report lost writes only when a file is closed (network file systems), the file is closed,
/// and its errors seen, before it takes its name.
///
/// On Windows the same steps use the system's own means: a name is a file or a device by what
/// its handle is, never by its spelling ("\\.\C:\x" is a file); the temporary file is held
/// open without sharing (but for its own rename), so that a live writer's is told from a killed
/// one's; it is flushed and then moved over the target with MoveFileExW (replace, write
/// through), keeping the old file's attributes and creation time. A target that another
/// program or writer holds, with any sharing, is retried for two seconds and then reported as
/// in use; a read-only one is refused. Devices (NUL, CON) and pipes are written directly.
///
/// What is appended for a device or a descriptor is kept until commit(): on Linux in an
/// unnamed spool file, on Windows in memory.
class OutputBatch
{
public:
    explicit OutputBatch(FileSystem &fs = RealFileSystem());
    ~OutputBatch();
    OutputBatch(const OutputBatch &) = delete;
    OutputBatch &operator=(const OutputBatch &) = delete;

    /// No output may be this file.
    void protect(FileId id);
    /// Adds path as an output with parts as its content; parts must stay valid until commit.
    void add(const std::string &path, std::vector<WritePart> parts);
    /// Adds an open descriptor (standard output, say) as an output, named name in reports.
    void addDescriptor(int fd, const std::string &name, std::vector<WritePart> parts);
    /// Adds path (or, with fd not -1, the open descriptor fd, named path in reports) as an
    /// output whose content is given piece by piece with append() once it is prepared, so that
    /// a large file need not be held whole. A file is written to its temporary file as it comes
    /// and takes its name at commit(); a device or a descriptor gets it all at commit(), kept
    /// in an unnamed spool file (Linux) or in memory (Windows) until then. Returns the output's
    /// number for append().
    std::size_t addStream(const std::string &path, int fd = -1);
    /// Appends bytes to a stream output of the prepared batch.
    FileResult append(std::size_t output, const void *bytes, std::size_t size);

    /// Checks every output and writes the temporary files. On failure, whatever was made is
    /// removed and the result names the output that failed and why.
    FileResult prepare();
    /// Prepares where not done yet, writes the devices and descriptors, then gives every
    /// temporary file its name.
    FileResult commit();
    /// Drops whatever was prepared and not committed (also done on destruction).
    void discard();

    /// One output, and the steps each system takes to write it (safe_write_steps.h).
    struct Output;

private:
    FileSystem &fs_;
    std::vector<FileId> protected_;
    std::vector<Output> outputs_;
    bool prepared_ = false;
};

/// Writes one file the way OutputBatch does.
FileResult WriteFileSafely(const std::string &path, std::vector<WritePart> parts,
                           const std::vector<FileId> &inputs = {},
                           FileSystem &fs = RealFileSystem());

/// The first name that a temporary file for path takes: ".NAME.trelk-000000" beside it, NAME
/// cut where the whole would be longer than a file name may be.
std::string FirstTemporaryName(const std::string &path);
