#pragma once

#include "platform/file_place.h"
#include "platform/file_system.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// Bytes to write: a file's content is one or more parts, written one after the other.
struct WritePart
{
    const void *bytes;
    std::size_t size;
};

class WriteSystem;

/// The system's own steps beneath every batch that is not given others.
WriteSystem &SystemWrites();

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
/// directly and never replaced; a FIFO is given five seconds for a program to open it for
/// reading, then refused ("no program reads the FIFO").
///
/// prepare() checks every output and writes every temporary file; commit() writes the devices
/// and then gives each temporary file its name. When anything fails before the names are
/// given, no output is changed and no temporary file is left.
///
/// The files of a batch are all new or all as they were: one file takes its name in one
/// rename; several are first written and flushed, a journal beside them names each one (in
/// every folder they are in), and then each takes its name while the file it replaces is kept
/// under another name: the temporary file's own, where the system swaps two names in one step
/// (Linux), else a second name made for it (a hard link, or the old file moved aside where the
/// file system has no hard links). When one of them cannot take its name, those that did are
/// put back (the same file: bytes, permissions, owner, attributes), the new files removed, and
/// the first failure returned. Once all have their names, the old files go and then the
/// journal. A run killed in between leaves each file whole, old or new, the old ones under
/// their kept names, and the journal: the next batch that writes one of those files and may
/// say what it found (recoverStoppedSets) puts the old files back, or, where every file had
/// taken its name already, removes the old ones; found() says which. Any other batch leaves
/// whatever a journal names alone.
///
/// A temporary file stays open until it has its name, which tells other writers that it is in
/// use; one that nobody has open was left by a process that was killed, and the next write of
/// the same file removes it (a user's own file whose name merely begins the same way, such as
/// ".scene.dat.backup", is never touched, nor a link or any other name that leads elsewhere,
/// nor a file with more than one name). An empty one made in the last ten seconds is left to
/// its writer, which may be opening it right now. Where the file system cannot say whether a file
/// is open (no leases), one older than ten minutes is taken as left behind. On file systems
/// that report lost writes only when a file is closed (network file systems), the file is
/// closed, and its errors seen, before it takes its name.
///
/// On Windows the same steps use the system's own means: a name is a file or a device by what
/// its handle is, never by its spelling ("\\.\C:\x" is a file, read as Windows reads such
/// names); the temporary file is held open without sharing (but for its own rename), so that a
/// live writer's is told from a killed one's; it is flushed and then moved over the target with
/// MoveFileExW (replace, write through), keeping the old file's attributes and creation time.
/// A target that another program or writer holds, with any sharing, is retried for two seconds
/// and then reported as in use; a read-only one is refused. Devices (NUL, CON) and pipes are
/// written directly.
///
/// What is appended for a device or a descriptor is kept until commit(): on Linux in an
/// unnamed spool file, on Windows in memory.
class OutputBatch
{
public:
    /// A batch over system, which must outlive it.
    explicit OutputBatch(WriteSystem &system = SystemWrites());
    ~OutputBatch();
    OutputBatch(const OutputBatch &) = delete;
    OutputBatch &operator=(const OutputBatch &) = delete;

    /// No output may be this file.
    void protect(FileId id);
    /// Adds path as an output with parts as its content; parts must stay valid until commit.
    /// known, where given, is what the caller found at path a moment ago (OnlyName), which the
    /// batch then does not look up again while it is no older than KnownLookMilliseconds.
    void add(const std::string &path, std::vector<WritePart> parts,
             const std::optional<OnlyFile> &known = std::nullopt);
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
    /// Lets this batch finish what a run that was stopped while its set took their names left
    /// of a set with any of this batch's files, and say so in found().
    void recoverStoppedSets() { recovers_ = true; }

    /// Checks every output and writes the temporary files. On failure, whatever was made is
    /// removed and the result names the output that failed and why.
    FileResult prepare();
    /// Prepares where not done yet, writes the devices and descriptors, then gives every
    /// temporary file its name.
    FileResult commit();
    /// Drops whatever was prepared and not committed (also done on destruction).
    void discard();

    /// What the batch found of stopped runs and did about it, a sentence each.
    const std::vector<std::string> &found() const { return found_; }

    /// One output, and the steps each system takes to write it (safe_write_steps.h).
    struct Output;

private:
    FileResult prepareOnce(bool recovers, bool &recovered);
    FileResult placeAll();

    WriteSystem &system_;
    std::vector<FileId> protected_;
    std::vector<Output> outputs_;
    std::vector<Output> journals_; // of a set of several files, one in each of its folders
    std::vector<std::string> found_;
    bool recovers_ = false;
    bool prepared_ = false;
};

/// Writes one file the way OutputBatch does.
FileResult WriteFileSafely(const std::string &path, std::vector<WritePart> parts,
                           const std::vector<FileId> &inputs = {},
                           WriteSystem &system = SystemWrites());

/// The first name that a temporary file for path takes: ".NAME.trelk-000000" beside it, NAME
/// cut where the whole would be longer than a file name may be.
std::string FirstTemporaryName(const std::string &path);
