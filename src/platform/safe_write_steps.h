#pragma once

// The writer's steps that each system takes in its own way, beneath the portable OutputBatch
// (safe_write.cpp): what a name leads to, the temporary file, writing and flushing, what a
// replaced file keeps, the rename, and what a killed writer left. Each system's file
// (safe_write_posix.cpp, safe_write_win32.cpp) makes the native calls and nothing else; the
// order of the steps, the queue of outputs and the rules are the batch's.

#include "platform/safe_write.h"

#include <cstdint>
#include <string>
#include <vector>

/// A descriptor (Linux) or a handle (Windows) of the system, or NoHandle.
using NativeHandle = std::intptr_t;
constexpr NativeHandle NoHandle = -1;

/// What a file that is replaced passes on to the new one.
struct ExistingFile
{
    FileId id;
    std::uint32_t mode = 0;  // Linux: type and permission bits; Windows: attributes
    std::uint32_t owner = 0; // Linux: user and group
    std::uint32_t group = 0;
    std::uint64_t created = 0; // Windows: creation time
    bool readOnly = false;     // Windows: marked read-only, which the writer respects
};

struct OutputBatch::Output
{
    enum class Kind {
        Descriptor, // a descriptor given by the caller, written directly
        Direct,     // a character device or a pipe, written directly
        File,       // a regular file, new or replaced through a temporary file
    };

    std::string path; // as the caller named it
    int given = -1;
    std::vector<WritePart> parts;
    Kind kind = Kind::File;
    std::string target;  // the file that gets the bytes, links followed
    bool exists = false; // the target exists: what it keeps is in existing
    ExistingFile existing;
    NativeHandle handle = NoHandle; // an open device, or the temporary file until it is named
    NativeHandle folder = NoHandle; // Linux: target's folder, where paths grow too long
    std::string temporary;          // the temporary file as the steps reach it; empty when none
    bool streamed = false;          // the content comes through append()
    // A streamed device's or descriptor's content until commit: in a spool file where the
    // system makes one, else in memory.
    NativeHandle spoolHandle = NoHandle;
    std::string spool;
};

/// The per-system steps. Each returns the failure of output's path with the system's reason.
class WriteSteps
{
public:
    using Output = OutputBatch::Output;

    explicit WriteSteps(FileSystem &fs)
        : fs_(fs)
    {}

    /// The file of a descriptor given by the caller, where it is a regular file.
    FileResult descriptorFile(const Output &output, bool &regular, FileId &id);
    /// Opens output's name just long enough to tell what it leads to: sets kind to Direct for
    /// a character device or a pipe; for a regular file sets target (links followed), exists
    /// and existing; leaves a missing file's target as the name leads. Refuses a folder, a
    /// socket, a block device and whatever else cannot be written safely.
    FileResult openTarget(Output &output);
    /// Makes the temporary file name beside the target, new, open for writing and kept from
    /// other writers. EEXIST where the name is taken.
    FileResult createTemporary(Output &output, const std::string &name);
    /// Removes the temporary file name beside the target where its writer is gone.
    void removeIfAbandoned(const Output &output, const std::string &name);
    /// Makes an unnamed spool file for a streamed device or descriptor where the system can
    /// (spoolHandle); leaves spoolHandle as it is where the content is to be kept in memory.
    FileResult openSpool(Output &output);
    /// Writes the spool file's content, from its start, to handle.
    FileResult copySpool(const Output &output, NativeHandle handle);
    /// Opens a device or a pipe for writing.
    FileResult openDirect(Output &output);
    /// The handle that a descriptor given by the caller is.
    NativeHandle handleOf(int given);
    /// Writes parts, whole, to handle.
    FileResult write(NativeHandle handle, const std::vector<WritePart> &parts,
                     const std::string &path);
    /// Gives the temporary file what the replaced one had: permission bits, owner and group,
    /// or attributes and creation time.
    FileResult keep(const Output &output);
    /// Makes the temporary file's content safe before it takes its name: flushed, and closed
    /// where the file system reports lost writes only then.
    FileResult settle(Output &output);
    /// One attempt to give the temporary file the target's name. Sets busy where another
    /// program's hold on the target refused it, which a later attempt may get past.
    FileResult putInPlace(Output &output, bool &busy);
    /// Whether another program holds the target open in a way that keeps it from being
    /// replaced.
    bool heldByAnother(const Output &output);
    /// Closes handle; the system's reason where a lost write shows only now.
    FileResult close(NativeHandle handle, const std::string &path);
    /// Removes the temporary file (or, with target true, the new target) and lets go of the
    /// folder.
    void remove(Output &output, bool target = false);
    void closeFolder(Output &output);

private:
    FileSystem &fs_;
};
