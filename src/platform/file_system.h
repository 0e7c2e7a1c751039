#pragma once

#include <cstdint>
#include <string>

/// The system's file calls, as the file routines below make them. On Linux they sit behind an
/// interface that tests can replace with one that fails on purpose (platform/posix_file_system.h);
/// elsewhere the system is used directly. Routines take one as a parameter, the system itself
/// unless a test says otherwise.
class FileSystem;

/// The system itself.
FileSystem &RealFileSystem();
/// The system for one run of a program that reads many files and takes the names in a folder
/// not to change meanwhile: where a name is looked up ignoring case, each folder is listed
/// once. (On Windows, where the file system alone finds names in any case, the system itself.)
FileSystem &RunFileSystem();

/// Which file a path leads to: two paths name the same file when device and inode match (on
/// Windows, the volume serial number and the file index).
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileId &) const = default;
};

/// The outcome of a file routine: success, or the file concerned and why it failed.
struct FileResult
{
    std::string path;
    int error = 0;      // errno, one of the codes below, or ErrorOther; 0 on success
    std::string reason; // the reason in words, empty on success

    bool ok() const { return error == 0; }
};

// Codes of our own for what the system has no errno for.
constexpr int ErrorNotRegularFile = -2;
constexpr int ErrorIsInputFile = -3;
constexpr int ErrorIsSocket = -4;
constexpr int ErrorIsBlockDevice = -5;
constexpr int ErrorWrittenTwice = -6;
constexpr int ErrorUnsupported = -7; // the file system cannot do it: another way is taken
constexpr int ErrorNoReader = -8;    // a FIFO that no program opened for reading
constexpr int ErrorOther = -100;     // the reason says it all

/// How long a file that another program holds for a moment is waited for on Windows, and how
/// often it is tried meanwhile: an editor, a virus scanner or another writer lets go within
/// moments; an emulator that has the file loaded does not.
constexpr int HeldFileWaitMilliseconds = 2000;
constexpr int HeldFileRetryMilliseconds = 50;
/// How long a FIFO is given for a program to open it for reading (a shell starts both ends of
/// a pipe at once), and how often it is tried meanwhile.
constexpr int FifoReaderWaitMilliseconds = 5000;
constexpr int FifoReaderRetryMilliseconds = 10;

/// How long what a caller found at an output (OnlyName) stands for it: a run's check looks at
/// every NAME.dat before the first set is converted, and the writer takes that look instead of
/// its own while it is this fresh. A set written later (after long fits, or many sets) looks
/// again, so that a link, a mode or a read-only mark given meanwhile is seen.
constexpr int KnownLookMilliseconds = 1000;

/// The system's text for an errno value ("No such file or directory"), or ours for the codes
/// above.
std::string SysErrorMessage(int code);

/// A failure of path with code and its text.
FileResult Failure(const std::string &path, int code);
