#pragma once

// The writer's steps that each system takes in its own way, beneath the portable OutputBatch
// (safe_write.cpp): what a name leads to, the temporary file, writing and flushing, what a
// replaced file keeps, the renames, and what a killed writer left. Each system's file
// (safe_write_posix.cpp, safe_write_win32.cpp) makes the native calls and nothing else; the
// order of the steps, the queue of outputs, the rules and the set's commit and its undo are
// the batch's. Tests hand a batch a WriteSystem of their own that fails where they say.

#include "platform/file_place.h"
#include "platform/safe_write.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// A descriptor (Linux) or a handle (Windows) of the system, or NoHandle.
using NativeHandle = std::intptr_t;
constexpr NativeHandle NoHandle = -1;

/// How a file of a set of several took its name, and so how it is put back.
enum class Placed {
    No,         // not yet, or put back
    Created,    // there was no file: the new one is removed again
    Exchanged,  // the old file and the new one swapped names: the old one is at the temporary's
    Linked,     // the old file got a second name, kept, and the new one took the target's
    MovedAside, // the old file was renamed to kept, and the new one took the target's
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
    bool known = false;             // existing was learnt by the caller: not looked up again
    NativeHandle handle = NoHandle; // an open device, or the temporary file until it is named
    NativeHandle folder = NoHandle; // Linux: target's folder, where paths grow too long
    std::string temporary;          // the temporary file's name beside the target; empty: none
    bool streamed = false;          // the content comes through append()
    // A streamed device's or descriptor's content until commit: in a spool file where the
    // system makes one, else in memory.
    NativeHandle spoolHandle = NoHandle;
    std::string spool;
    // In a set of several files: a name made for the old file to be kept under while the set
    // takes its names (where it cannot swap names with the new one), what the new file is, how
    // it took its name, and the name the old file has then.
    std::string kept;
    FileId made;
    Placed placed = Placed::No;
    std::string old;
};

/// What a name beside a target holds, as whoever clears what killed writers left finds it.
struct LeftFile
{
    enum class Use {
        Free,    // nobody has it open
        InUse,   // a live writer has it open
        Unknown, // the system cannot say (no leases there): its age decides
    };
    Use use = Use::Unknown;
    FileId id;
    bool regular = false;
    unsigned links = 0;
    std::uint64_t size = 0;
    long long age = 0; // seconds since it was last written
};

/// The system beneath the writer: every call one native step. Names "beside" a target are
/// names in the target's folder; the target's own name there is NameOf(output.target).
class WriteSystem
{
public:
    using Output = OutputBatch::Output;
    using Clock = std::chrono::steady_clock;
    enum class Rename {
        Replace,   // whatever has the name goes
        NoReplace, // fails with EEXIST where the name is taken
        Exchange,  // both names exist and swap their files
    };

    virtual ~WriteSystem() = default;

    /// The file of a descriptor given by the caller, where it is a regular file.
    virtual FileResult descriptorFile(const Output &output, bool &regular, FileId &id) = 0;
    /// Opens output's name just long enough to tell what it leads to: sets kind to Direct for
    /// a character device or a pipe; for a regular file sets target (links followed), exists
    /// and existing; leaves a missing file's target as the name leads. Refuses a folder, a
    /// socket, a block device and whatever else cannot be written safely. Where output is
    /// known, only target.
    virtual FileResult openTarget(Output &output) = 0;
    /// Where path leads (PlaceOf).
    virtual FilePlace placeOf(const std::string &path) = 0;
    /// output's target as a path from the root, which a run in any folder reaches.
    virtual std::string absoluteTarget(const Output &output) = 0;

    /// Makes the file name beside the target, new, open for writing and kept from other
    /// writers. EEXIST where the name is taken.
    virtual FileResult create(Output &output, const std::string &name, NativeHandle &handle) = 0;
    /// Writes parts, whole, to handle.
    virtual FileResult write(NativeHandle handle, const std::vector<WritePart> &parts,
                             const std::string &path) = 0;
    /// Gives the temporary file what the replaced one had: permission bits, owner and group,
    /// or attributes and creation time.
    virtual FileResult keep(const Output &output) = 0;
    /// Makes output's open file safe before it takes its name: flushed where the system does
    /// so for every file or where durable asks for it, and closed where the file system
    /// reports lost writes only then.
    virtual FileResult settle(Output &output, bool durable) = 0;
    /// Closes handle; the system's reason where a lost write shows only now.
    virtual FileResult close(NativeHandle handle, const std::string &path) = 0;
    /// What an open file is.
    virtual std::optional<FileId> idOfHandle(NativeHandle handle) = 0;

    /// Renames from to to, both beside output's target. ErrorUnsupported where the file system
    /// cannot rename so; busy where another program's hold refused it, which a later attempt
    /// may get past.
    virtual FileResult rename(const Output &output, const std::string &from, const std::string &to,
                              Rename how, bool &busy) = 0;
    /// Gives the file from a second name to, beside output's target. ErrorUnsupported where
    /// the file system has no such names.
    virtual FileResult link(const Output &output, const std::string &from, const std::string &to,
                            bool &busy) = 0;
    /// Removes the name beside output's target.
    virtual FileResult remove(const Output &output, const std::string &name) = 0;
    /// What the name beside output's target is (a link not followed); none where nothing is.
    virtual std::optional<FileId> idOf(const Output &output, const std::string &name) = 0;

    /// The names in the target's folder.
    virtual std::optional<std::vector<std::string>> folderNames(const Output &output) = 0;
    /// Opens the name beside output's target, without following a link, for reading and for
    /// removal, and says what it holds; NoHandle where it is gone or a live writer holds it
    /// in a way that keeps others out. A file that nobody else may open while found stays so
    /// until closeLeft.
    virtual NativeHandle openLeft(const Output &output, const std::string &name,
                                  LeftFile &found) = 0;
    /// Whether the file open as handle is the name beside output's target itself, and not a
    /// file that the name merely leads to, nor one that took the name since it was opened.
    virtual bool isNamed(NativeHandle handle, const Output &output, const std::string &name,
                         const LeftFile &found) = 0;
    /// Removes the file open as handle, which isNamed found under name.
    virtual FileResult removeOpened(NativeHandle handle, const Output &output,
                                    const std::string &name) = 0;
    /// Up to limit bytes of the file open as handle, from its start.
    virtual std::optional<std::string> readOpened(NativeHandle handle, std::size_t limit) = 0;
    /// Lets go of a file that openLeft opened.
    virtual void closeLeft(NativeHandle handle) = 0;

    /// Makes an unnamed spool file for a streamed device or descriptor where the system can
    /// (spoolHandle); leaves spoolHandle as it is where the content is to be kept in memory.
    virtual FileResult openSpool(Output &output) = 0;
    /// Writes the spool file's content, from its start, to handle.
    virtual FileResult copySpool(const Output &output, NativeHandle handle) = 0;
    /// Opens a device or a pipe for writing. ErrorNoReader for a FIFO that nobody reads yet.
    virtual FileResult openDirect(Output &output) = 0;
    /// The handle that a descriptor given by the caller is.
    virtual NativeHandle handleOf(int given) = 0;
    /// Whether another program holds the target open in a way that keeps it from being
    /// replaced.
    virtual bool heldByAnother(const Output &output) = 0;
    /// Lets go of the folder that output's steps reached their names through.
    virtual void closeFolder(Output &output) = 0;

    /// The time, and a pause, for the writer's bounded waits.
    virtual Clock::time_point now() { return Clock::now(); }
    virtual void pause(std::chrono::milliseconds time);
};
