#include "platform/safe_write.h"

#include "platform/file_names.h"
#include "platform/posix_file_system.h"
#include "platform/file_place.h"
#include "platform/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int MaxLinks = 40; // as the system follows them
/// A temporary file is ".NAME.trelk-XXXXXX": the marker keeps the writer's hands off a user's
/// own ".NAME.backup" or ".NAME.orig01" when it clears away what killed writers left.
constexpr std::string_view Marker = "trelk-";
constexpr std::string_view SuffixLetters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t SuffixLength = 6;
constexpr const char *FirstSuffix = "000000";
/// Where the system cannot tell whether a temporary file is still open (no leases on that file
/// system, or a file of another user), a temporary file this old is taken to be abandoned.
constexpr std::time_t AbandonedAfterSeconds = 600;

/// The process's file creation mask, read once without changing it where /proc allows.
mode_t processUmask()
{
    static const mode_t mask = [] {
        if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status))
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found)
                return static_cast<mode_t>(value);
        }
        const mode_t old = ::umask(0);
        ::umask(old);
        return old;
    }();
    return mask;
}

/// ".NAME.trelk-SUFFIX" for the file at path, NAME cut so that the whole fits in a file name.
std::string temporaryName(const std::string &path, const std::string &suffix)
{
    std::string name = NameOf(path);
    const std::size_t room = NAME_MAX - 2 - Marker.size() - SuffixLength;
    if (name.size() > room)
        name.resize(room);
    return "." + name + "." + std::string(Marker) + suffix;
}

std::string randomSuffix()
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, SuffixLetters.size() - 1);
    std::string suffix;
    for (std::size_t i = 0; i < SuffixLength; ++i)
        suffix += SuffixLetters[pick(engine)];
    return suffix;
}

/// Whether name is a temporary file of the file at path, under its first or any other name.
bool isTemporaryOf(const std::string &name, const std::string &path)
{
    const std::string first = temporaryName(path, FirstSuffix);
    const std::size_t prefix = first.size() - SuffixLength;
    return name.size() == first.size() && name.compare(0, prefix, first, 0, prefix) == 0 &&
           name.find_first_not_of(SuffixLetters, prefix) == std::string::npos;
}

} // namespace

struct OutputBatch::Output
{
    enum class Kind {
        Descriptor, // a descriptor given by the caller, written directly
        Direct,     // a character device or a FIFO, written directly
        File,       // a regular file, new or replaced through a temporary file
    };

    std::string path; // as the caller named it
    int given = -1;
    std::vector<WritePart> parts;
    Kind kind = Kind::File;
    std::string target;         // the file that gets the bytes, links followed
    bool exists = false;        // the target exists: its permissions and owner are kept
    struct stat existing = {};  // of the existing target
    int fd = -1;                // an open device, or the temporary file until it has its name
    int folder = AT_FDCWD;      // a handle on target's folder, where paths grow too long
    std::string temporary;      // the temporary file, relative to folder; empty when none
    bool streamed = false;      // the content comes through append()
    std::FILE *spool = nullptr; // a streamed device's content until commit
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
    output.kind = fd >= 0 ? Output::Kind::Descriptor : Output::Kind::File;
    output.streamed = true;
    outputs_.push_back(std::move(output));
    return outputs_.size() - 1;
}

FileResult OutputBatch::append(std::size_t index, const void *bytes, std::size_t size)
{
    Output &output = outputs_.at(index);
    if (output.spool != nullptr) {
        errno = 0;
        if (std::fwrite(bytes, 1, size, output.spool) != size)
            return Failure(output.path, errno != 0 ? errno : EIO);
        return {};
    }
    if (output.fd < 0)
        return Failure(output.path, EBADF);
    return writeParts(output.fd, {{bytes, size}}, output.path);
}

FileResult OutputBatch::resolve(Output &output)
{
    struct stat st
    {
    };
    const auto isProtected = [&] {
        return std::find(protected_.begin(), protected_.end(), IdOf(st)) != protected_.end();
    };
    if (output.kind == Output::Kind::Descriptor) {
        if (fs_.fstat(output.given, &st) != 0)
            return Failure(output.path, errno);
        if (S_ISREG(st.st_mode) && isProtected())
            return Failure(output.path, ErrorIsInputFile);
        return {};
    }
    output.target = output.path;
    if (NameOf(output.path).empty())
        return Failure(output.path, EISDIR);
    if (fs_.fstatat(AT_FDCWD, output.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileResult{} : Failure(output.path, errno);
    if (S_ISLNK(st.st_mode)) {
        // What the link leads to decides; a regular file (or none yet) is replaced in its own
        // folder, so its path is needed.
        const bool found = fs_.fstatat(AT_FDCWD, output.path.c_str(), &st, 0) == 0;
        if (!found && errno != ENOENT)
            return Failure(output.path, errno);
        if (!found || S_ISREG(st.st_mode)) {
            if (const FileResult followed = followLinks(output); !followed.ok())
                return followed;
            if (!found)
                return {};
        }
    }
    if (S_ISDIR(st.st_mode))
        return Failure(output.path, EISDIR);
    if (S_ISSOCK(st.st_mode))
        return Failure(output.path, ErrorIsSocket);
    if (S_ISBLK(st.st_mode))
        return Failure(output.path, ErrorIsBlockDevice);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        output.kind = Output::Kind::Direct;
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return Failure(output.path, ErrorNotRegularFile);
    if (isProtected())
        return Failure(output.path, ErrorIsInputFile);
    output.exists = true;
    output.existing = st;
    return {};
}

FileResult OutputBatch::followLinks(Output &output)
{
    std::string current = output.path;
    for (int links = 0; links < MaxLinks; ++links) {
        char buffer[PATH_MAX];
        const ssize_t length = fs_.readlinkat(AT_FDCWD, current.c_str(), buffer, sizeof buffer);
        // Not a link, or nothing at all (a dangling link's target is made): the chain ends.
        if (length < 0 && (errno == EINVAL || errno == ENOENT)) {
            output.target = current;
            return {};
        }
        if (length < 0)
            return Failure(output.path, errno);
        if (static_cast<std::size_t>(length) == sizeof buffer)
            return Failure(output.path, ENAMETOOLONG);
        const std::string link(buffer, static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : FolderOf(current) + "/" + link;
    }
    return Failure(output.path, ELOOP);
}

FileResult OutputBatch::writeParts(int fd, std::vector<WritePart> parts, const std::string &path)
{
    std::vector<iovec> left;
    for (const WritePart &part : parts) {
        if (part.size > 0)
            left.push_back({const_cast<void *>(part.bytes), part.size});
    }
    iovec *next = left.data();
    iovec *const end = left.data() + left.size();
    while (next != end) {
        const ssize_t n =
            fs_.writev(fd, next, static_cast<int>(std::min<std::ptrdiff_t>(end - next, IOV_MAX)));
        if (n < 0 && errno == EINTR && StopSignal() == 0)
            continue;
        if (n < 0)
            return Failure(path, errno);
        if (n == 0)
            return Failure(path, EIO);
        // Step past what was written: whole parts, then into the part that was cut.
        for (auto written = static_cast<std::size_t>(n); written > 0;) {
            const std::size_t taken = std::min(written, next->iov_len);
            next->iov_base = static_cast<char *>(next->iov_base) + taken;
            next->iov_len -= taken;
            written -= taken;
            if (next->iov_len == 0)
                ++next;
        }
    }
    return {};
}

FileResult OutputBatch::keepOwnerAndMode(int fd, const Output &output)
{
    static const uid_t user = ::geteuid();
    static const gid_t group = ::getegid();
    const struct stat &st = output.existing;
    // The owner can be given back only by a privileged process; the group perhaps by the
    // owner. Where the system refuses, the new file keeps what it was created with.
    if (st.st_uid != user || st.st_gid != group) {
        if (fs_.fchown(fd, st.st_uid == user ? static_cast<uid_t>(-1) : st.st_uid, st.st_gid) !=
                0 &&
            st.st_uid != user)
            fs_.fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    const mode_t mode = st.st_mode & 0777;
    if ((mode & processUmask()) != 0 && fs_.fchmod(fd, mode) != 0)
        return Failure(output.path, errno);
    return {};
}

bool OutputBatch::removeIfAbandoned(int folder, const std::string &name)
{
    const int fd = fs_.openat(folder, name.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool abandoned = false;
    if (fs_.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A write lease is granted only while no other process has the file open: a live
        // writer keeps its temporary file open until it has its name. Whoever opens the file
        // while the lease is held breaks it, which is signalled: with SIGURG, which nobody
        // minds, rather than the deadly default.
        if (fs_.fcntl(fd, F_SETSIG, SIGURG) == 0 && fs_.fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
            abandoned = true;
            fs_.fcntl(fd, F_SETLEASE, F_UNLCK);
        } else if (errno != EAGAIN && errno != EBUSY) {
            abandoned = std::time(nullptr) - st.st_mtime > AbandonedAfterSeconds;
        }
    }
    if (abandoned) {
        // Still the same file under that name?
        struct stat now
        {
        };
        abandoned = fs_.fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    IdOf(now) == IdOf(st) && fs_.unlinkat(folder, name.c_str(), 0) == 0;
    }
    fs_.close(fd);
    return abandoned;
}

void OutputBatch::removeAbandonedTemporaries(const Output &output)
{
    const std::string folderPath = FolderOf(output.target);
    std::vector<std::string> names;
    if (fs_.listFolder(folderPath.c_str(), names) != 0)
        return;
    for (const std::string &name : names) {
        if (isTemporaryOf(name, output.target))
            removeIfAbandoned(output.folder,
                              output.folder == AT_FDCWD ? folderPath + "/" + name : name);
    }
}

FileResult OutputBatch::makeTemporary(Output &output)
{
    const std::string folderPath = FolderOf(output.target);
    std::string name = temporaryName(output.target, FirstSuffix);
    if (folderPath.size() + 1 + name.size() >= PATH_MAX) {
        // The target's path fits, the temporary file's beside it does not: reach it through
        // its folder.
        output.folder =
            fs_.openat(AT_FDCWD, folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (output.folder < 0) {
            output.folder = AT_FDCWD;
            return Failure(output.path, errno);
        }
    }
    const auto where = [&](const std::string &n) {
        return output.folder == AT_FDCWD ? folderPath + "/" + n : n;
    };
    // Permission bits as the file that is replaced has them; a new file as any new file.
    const mode_t mode = output.exists ? (output.existing.st_mode & 0777) : 0666;
    const auto create = [&](const std::string &n) {
        return fs_.openat(output.folder, where(n).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    };
    int fd = create(name);
    if (fd < 0 && errno == EEXIST) {
        // Left by a writer that was killed, or in use by one that runs now.
        removeAbandonedTemporaries(output);
        fd = create(name);
    }
    for (int tries = 0; fd < 0 && errno == EEXIST && tries < 100; ++tries) {
        name = temporaryName(output.target, randomSuffix());
        fd = create(name);
    }
    if (fd < 0)
        return Failure(output.path, errno);
    output.temporary = where(name);

    output.fd = fd;

    FileResult result = writeParts(fd, output.parts, output.path);
    if (result.ok() && output.exists)
        result = keepOwnerAndMode(fd, output);
    // A streamed file is closed only once its content is complete, in commit().
    if (result.ok() && output.exists && !output.streamed &&
        fs_.reportsAtClose(fd, output.existing.st_dev)) {
        output.fd = -1;
        if (fs_.close(fd) != 0)
            result = Failure(output.path, errno);
    }
    return result; // on failure, discard() removes the temporary file
}

FileResult OutputBatch::prepare()
{
    if (prepared_)
        return {};
    for (Output &output : outputs_) {
        if (const FileResult result = resolve(output); !result.ok())
            return result;
    }
    // Two outputs that are one file would overwrite each other, by whichever spelling they
    // reach it: where the file does not exist yet, by the folder it would be made in.
    std::vector<FilePlace> places(outputs_.size());
    for (std::size_t i = 0; i < outputs_.size() && outputs_.size() > 1; ++i) {
        if (outputs_[i].kind == Output::Kind::File)
            places[i] = PlaceOf(outputs_[i].path);
    }
    for (std::size_t a = 0; a < outputs_.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (outputs_[a].kind == Output::Kind::File && outputs_[b].kind == Output::Kind::File &&
                SamePlace(places[a], places[b]))
                return Failure(outputs_[a].path, ErrorWrittenTwice);
        }
    }
    for (Output &output : outputs_) {
        FileResult result;
        if (output.streamed && output.kind != Output::Kind::File) {
            // A device or a descriptor receives a streamed content only when it is complete.
            output.spool = std::tmpfile();
            if (output.spool == nullptr)
                result = Failure(output.path, errno);
        } else if (output.kind == Output::Kind::Direct) {
            result = openDirect(output);
        } else if (output.kind == Output::Kind::File) {
            result = makeTemporary(output);
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    prepared_ = true;
    return {};
}

FileResult OutputBatch::openDirect(Output &output)
{
    // Without O_NONBLOCK, opening a FIFO waits for a reader; with it, a FIFO without one fails
    // at once. Writes then block as usual.
    output.fd =
        fs_.openat(AT_FDCWD, output.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (output.fd < 0)
        return Failure(output.path, errno);
    if (fs_.fcntl(output.fd, F_SETFL, 0) != 0)
        return Failure(output.path, errno);
    return {};
}

FileResult OutputBatch::copySpool(Output &output)
{
    if (output.kind == Output::Kind::Direct) {
        if (const FileResult opened = openDirect(output); !opened.ok())
            return opened;
    }
    const int fd = output.kind == Output::Kind::Direct ? output.fd : output.given;
    if (std::fflush(output.spool) != 0 || std::fseek(output.spool, 0, SEEK_SET) != 0)
        return Failure(output.path, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), output.spool);
        if (n == 0)
            return std::ferror(output.spool) ? Failure(output.path, EIO) : FileResult{};
        if (const FileResult written = writeParts(fd, {{buffer.data(), n}}, output.path);
            !written.ok())
            return written;
    }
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
        FileResult result =
            output.spool != nullptr
                ? copySpool(output)
                : writeParts(output.kind == Output::Kind::Direct ? output.fd : output.given,
                             output.parts, output.path);
        if (output.fd >= 0) {
            if (fs_.close(output.fd) != 0 && result.ok())
                result = Failure(output.path, errno);
            output.fd = -1;
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    FileResult result;
    for (Output &output : outputs_) {
        if (output.kind != Output::Kind::File || !result.ok())
            continue;
        if (output.streamed && output.exists && output.fd >= 0 &&
            fs_.reportsAtClose(output.fd, output.existing.st_dev)) {
            const int fd = output.fd;
            output.fd = -1;
            if (fs_.close(fd) != 0) {
                result = Failure(output.path, errno);
                continue;
            }
        }
        if (fs_.renameat(output.folder, output.temporary.c_str(), AT_FDCWD,
                         output.target.c_str()) != 0) {
            result = Failure(output.path, errno);
            continue;
        }
        output.temporary.clear();
        if (output.fd >= 0 && fs_.close(output.fd) != 0) {
            // The system lost part of the file after it took its name. Where there was no
            // file before, there is none again; a replaced one cannot be brought back.
            result = Failure(output.path, errno);
            if (!output.exists)
                fs_.unlinkat(AT_FDCWD, output.target.c_str(), 0);
        }
        output.fd = -1;
    }
    discard(); // removes what did not take its name, closes the folders
    return result;
}

void OutputBatch::discard()
{
    for (Output &output : outputs_) {
        if (output.fd >= 0)
            fs_.close(output.fd);
        output.fd = -1;
        if (output.spool != nullptr)
            std::fclose(output.spool);
        output.spool = nullptr;
        if (!output.temporary.empty())
            fs_.unlinkat(output.folder, output.temporary.c_str(), 0);
        output.temporary.clear();
        if (output.folder != AT_FDCWD)
            fs_.close(output.folder);
        output.folder = AT_FDCWD;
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
    return FolderOf(path) + "/" + temporaryName(path, FirstSuffix);
}
