#include "platform/safe_write.h"

#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write_steps.h"
#include "platform/temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <thread>

using Output = OutputBatch::Output;
using Rename = WriteSystem::Rename;

void WriteSystem::pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

namespace {

/// Where the system cannot tell whether a temporary file is still open (no leases on that file
/// system, or a file of another user), a temporary file this old is taken to be abandoned.
constexpr long long AbandonedAfterSeconds = 600;
/// An empty temporary file younger than this may be one whose writer has made it and not yet
/// finished opening it (a matter of microseconds, but file times are told in seconds): it is
/// left alone.
constexpr long long FreshSeconds = 10;
/// A journal is a few lines a file; one larger than this is none of ours.
constexpr std::size_t LongestJournal = 1 << 20;

bool isProtected(const std::vector<FileId> &protectedFiles, const FileId &id)
{
    return std::find(protectedFiles.begin(), protectedFiles.end(), id) != protectedFiles.end();
}

std::string targetName(const Output &output)
{
    return NameOf(output.target);
}

/// Finds what output leads to and refuses what may not be written.
FileResult resolve(WriteSystem &system, const std::vector<FileId> &protectedFiles, Output &output)
{
    if (output.kind == Output::Kind::Descriptor) {
        bool regular = false;
        FileId id;
        if (const FileResult found = system.descriptorFile(output, regular, id); !found.ok())
            return found;
        if (regular && isProtected(protectedFiles, id))
            return Failure(output.path, ErrorIsInputFile);
        return {};
    }
    output.target = output.path;
    const FileResult found = system.openTarget(output);
    // A name that ends in a separator is a folder, unless it opens as a device ("NUL:").
    if (NameOf(output.path).empty() && output.kind != Output::Kind::Direct)
        return Failure(output.path, EISDIR);
    if (!found.ok())
        return found;
    if (output.exists && isProtected(protectedFiles, output.existing.id))
        return Failure(output.path, ErrorIsInputFile);
    // The user's choice; a writer that cleared it would defeat it.
    if (output.exists && output.existing.readOnly)
        return {output.path, EACCES, "the file is read-only"};
    return {};
}

/// Tries step for a bounded time while another program's hold on output's target refuses it
/// (another writer, a reader, a scanner let go within moments), then says the file is in use.
FileResult whileHeld(WriteSystem &system, const Output &output,
                     const std::function<FileResult(bool &busy)> &step)
{
    const auto started = system.now();
    for (;;) {
        bool busy = false;
        const FileResult result = step(busy);
        if (result.ok() || !busy)
            return result;
        if (system.now() - started >= std::chrono::milliseconds(HeldFileWaitMilliseconds)) {
            if (!system.heldByAnother(output))
                return result;
            return {output.path, EBUSY,
                    "the file is in use by another program (" + result.reason + ")"};
        }
        system.pause(std::chrono::milliseconds(HeldFileRetryMilliseconds));
    }
}

FileResult renameBeside(WriteSystem &system, const Output &output, const std::string &from,
                        const std::string &to, Rename how)
{
    return whileHeld(system, output,
                     [&](bool &busy) { return system.rename(output, from, to, how, busy); });
}

/// Opens a device or a pipe, giving a FIFO a bounded time to find its reader.
FileResult openDirect(WriteSystem &system, Output &output)
{
    const auto started = system.now();
    for (;;) {
        const FileResult opened = system.openDirect(output);
        if (opened.error != ErrorNoReader ||
            system.now() - started >= std::chrono::milliseconds(FifoReaderWaitMilliseconds))
            return opened;
        system.pause(std::chrono::milliseconds(FifoReaderRetryMilliseconds));
    }
}

// A journal: fields each ended by a NUL byte, which no path holds. The first two say what it
// is; then the number of files and, for each, its target from the root, its temporary file's
// name, the name its old file is kept under (or nothing), whether it existed, what the new
// file is and what the old one was; then the number of journals of the set and, for each, the
// target it stands beside and its name; last "end", without which it was never finished and
// no file of the set took its name.
constexpr std::string_view JournalKind = "trelk-set";
constexpr std::string_view JournalVersion = "1";
constexpr std::string_view JournalEnd = "end";

void addField(std::string &text, std::string_view field)
{
    text += field;
    text += '\0';
}

void addNumber(std::string &text, std::uint64_t number)
{
    addField(text, std::to_string(number));
}

std::string journalText(const std::vector<const Output *> &files,
                        const std::vector<Output> &journals)
{
    std::string text;
    addField(text, JournalKind);
    addField(text, JournalVersion);
    addNumber(text, files.size());
    for (const Output *file : files) {
        addField(text, file->target);
        addField(text, file->temporary);
        addField(text, file->kept);
        addNumber(text, file->exists ? 1 : 0);
        for (const FileId &id : {file->made, file->existing.id}) {
            addNumber(text, id.device);
            addNumber(text, id.inode);
        }
    }
    addNumber(text, journals.size());
    for (const Output &journal : journals) {
        addField(text, journal.target);
        addField(text, journal.temporary);
    }
    addField(text, JournalEnd);
    return text;
}

/// A set that a stopped run left, as its journal names it.
struct StoppedSet
{
    std::vector<Output> files;
    std::vector<Output> journals;
};

enum class JournalState {
    Complete,
    Unfinished, // ours, cut short: no file took its name
    Foreign,    // not a journal of ours
};

/// Reads a journal's text.
class JournalReader
{
public:
    explicit JournalReader(std::string_view text)
        : text_(text)
    {}

    bool field(std::string &value)
    {
        const std::size_t end = text_.find('\0', at_);
        if (end == std::string_view::npos)
            return false;
        value.assign(text_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }
    bool number(std::uint64_t &value)
    {
        std::string text;
        if (!field(text) || text.empty())
            return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

JournalState readJournal(std::string_view text, StoppedSet &set)
{
    // What a journal of ours begins with; one cut short within it was stopped while written.
    std::string head;
    addField(head, JournalKind);
    addField(head, JournalVersion);
    if (text.size() < head.size())
        return std::string_view(head).starts_with(text) ? JournalState::Unfinished
                                                        : JournalState::Foreign;
    if (!text.starts_with(head))
        return JournalState::Foreign;
    JournalReader reader(text.substr(head.size()));
    // Anything cut short from here on is a journal whose writer was stopped while writing it.
    std::uint64_t count = 0;
    if (!reader.number(count) || count > text.size())
        return JournalState::Unfinished;
    for (std::uint64_t i = 0; i < count; ++i) {
        Output file;
        std::uint64_t existed = 0;
        if (!reader.field(file.target) || !reader.field(file.temporary) ||
            !reader.field(file.kept) || !reader.number(existed) ||
            !reader.number(file.made.device) || !reader.number(file.made.inode) ||
            !reader.number(file.existing.id.device) || !reader.number(file.existing.id.inode))
            return JournalState::Unfinished;
        file.path = file.target;
        file.exists = existed != 0;
        set.files.push_back(std::move(file));
    }
    if (!reader.number(count) || count > text.size())
        return JournalState::Unfinished;
    for (std::uint64_t i = 0; i < count; ++i) {
        Output journal;
        if (!reader.field(journal.target) || !reader.field(journal.temporary))
            return JournalState::Unfinished;
        journal.path = journal.target;
        set.journals.push_back(std::move(journal));
    }
    std::string end;
    if (!reader.field(end) || end != JournalEnd)
        return JournalState::Unfinished;
    return JournalState::Complete;
}

/// Whether the writer of a file that a cleanup found open is gone.
bool writerGone(const LeftFile &found)
{
    return found.use == LeftFile::Use::Free ||
           (found.use == LeftFile::Use::Unknown && found.age > AbandonedAfterSeconds);
}

/// Whether a file that a cleanup found open was left by a writer that is gone, and holds what
/// such a writer leaves: one regular file under that one name.
bool isAbandoned(const LeftFile &found)
{
    if (!writerGone(found) || !found.regular || found.links != 1)
        return false;
    // A writer that made this file a moment ago may not have finished opening it (on Linux a
    // cleanup's lease can come in between): it is left to that writer.
    return found.size > 0 || found.age >= FreshSeconds;
}

/// Removes the file that handle has open where the name still is that file.
void removeIfNamed(WriteSystem &system, NativeHandle handle, const Output &output,
                   const std::string &name, const LeftFile &found)
{
    if (system.isNamed(handle, output, name, found))
        system.removeOpened(handle, output, name);
}

std::string quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

std::string listed(const std::vector<std::string> &paths)
{
    std::string text;
    for (const std::string &path : paths)
        text += (text.empty() ? "" : ", ") + quoted(path);
    return text;
}

/// Gives an old file that a stopped run kept under a temporary's name a name of its own beside
/// its target, NAME.old (or NAME.old-2 ...), where no cleanup takes it for a temporary file.
/// Returns that name, or nothing where none could be given.
std::optional<std::string> keepAsOld(WriteSystem &system, const Output &file,
                                     const std::string &kept)
{
    for (int n = 1; n <= 9; ++n) {
        const std::string name =
            targetName(file) + ".old" + (n == 1 ? "" : "-" + std::to_string(n));
        bool busy = false;
        FileResult renamed = system.rename(file, kept, name, Rename::NoReplace, busy);
        if (renamed.error == ErrorUnsupported && !system.idOf(file, name))
            renamed = system.rename(file, kept, name, Rename::Replace, busy);
        if (renamed.ok())
            return name;
        if (renamed.error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

/// Puts a stopped run's set back as it was before that run, or, where every file had taken its
/// name already, finishes it by removing the old files; says what it did into found. Returns
/// whether the journal is done with: false where an old file is still kept under a temporary's
/// name, for a later run to deal with.
bool recoverSet(WriteSystem &system, StoppedSet &set, std::vector<std::string> &found)
{
    struct Now
    {
        bool newInPlace = false;
        bool oldInPlace = false;
        bool missing = false;
        std::string oldAt; // the name the old file is found under beside the target
        std::string newAt; // the name the new file is found under, where not in place
    };
    std::vector<Now> now(set.files.size());
    bool allNew = true;
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        const Output &file = set.files[i];
        Now &n = now[i];
        const std::optional<FileId> atTarget = system.idOf(file, targetName(file));
        const std::optional<FileId> atTemporary = system.idOf(file, file.temporary);
        const std::optional<FileId> atKept =
            file.kept.empty() ? std::nullopt : system.idOf(file, file.kept);
        n.newInPlace = atTarget == file.made;
        n.missing = !atTarget;
        n.oldInPlace = file.exists ? atTarget == file.existing.id : !atTarget;
        if (file.exists && atTemporary == file.existing.id)
            n.oldAt = file.temporary;
        else if (file.exists && atKept == file.existing.id)
            n.oldAt = file.kept;
        if (atTemporary == file.made)
            n.newAt = file.temporary;
        allNew = allNew && n.newInPlace;
    }

    bool done = true;
    std::vector<std::string> back, removedOld;
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        Output &file = set.files[i];
        const Now &n = now[i];
        const std::string name = targetName(file);
        bool busy = false;
        if (allNew) {
            if (n.oldAt.empty())
                continue;
            if (system.remove(file, n.oldAt).ok())
                removedOld.push_back(file.target);
            else
                done = false;
            continue;
        }
        if (n.oldInPlace) {
            // Not replaced: what the stopped run made beside it goes (a second name of the
            // old file, where it had given it one, or the new file).
            if (!n.oldAt.empty())
                system.remove(file, n.oldAt);
            if (!n.newAt.empty())
                system.remove(file, n.newAt);
            continue;
        }
        FileResult put = Failure(file.path, ENOENT);
        if (n.newInPlace && !file.exists) {
            put = system.remove(file, name);
        } else if (n.missing && !n.oldAt.empty()) {
            put = system.rename(file, n.oldAt, name, Rename::NoReplace, busy);
            if (put.error == ErrorUnsupported)
                put = system.rename(file, n.oldAt, name, Rename::Replace, busy);
        } else if (n.newInPlace && !n.oldAt.empty()) {
            // Swapped back where the system can, and the new file, at the old one's name then,
            // goes; else the old file takes the name over the new one.
            put = Failure(file.path, ErrorUnsupported);
            if (n.oldAt == file.temporary) {
                put = system.rename(file, n.oldAt, name, Rename::Exchange, busy);
                if (put.ok())
                    system.remove(file, n.oldAt);
            }
            if (put.error == ErrorUnsupported)
                put = system.rename(file, n.oldAt, name, Rename::Replace, busy);
        } else if (n.oldAt.empty()) {
            found.push_back(quoted(file.target) +
                            " is not as a run that was stopped left it, and its old "
                            "version is gone");
            continue;
        } else {
            // Changed since the stopped run wrote it: left as it is, and the old file given a
            // name of its own.
            const std::optional<std::string> old = keepAsOld(system, file, n.oldAt);
            done = done && old.has_value();
            found.push_back(quoted(file.target) +
                            " was changed after a run that was stopped wrote it; its " +
                            "old version is kept beside it as " + quoted(old.value_or(n.oldAt)));
            continue;
        }
        if (put.ok()) {
            back.push_back(file.target);
            continue;
        }
        done = false;
        found.push_back(quoted(file.target) + " could not be put back as it was (" + put.reason +
                        "); its old version is kept beside it as " + quoted(n.oldAt));
    }
    if (!back.empty())
        found.push_back("a run that was stopped had written part of a set; put back as they "
                        "were: " +
                        listed(back));
    if (!removedOld.empty())
        found.push_back("a run that was stopped had written all of a set; removed the old versions "
                        "it kept of: " +
                        listed(removedOld));
    return done;
}

} // namespace

OutputBatch::OutputBatch(WriteSystem &system)
    : system_(system)
{}

OutputBatch::~OutputBatch()
{
    discard();
}

void OutputBatch::protect(FileId id)
{
    protected_.push_back(id);
}

void OutputBatch::add(const std::string &path, std::vector<WritePart> parts,
                      const std::optional<OnlyFile> &known)
{
    Output output;
    output.path = path;
    output.parts = std::move(parts);
    if (known) {
        output.known = true;
        output.exists = known->exists;
        output.existing = known->file;
    }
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
    output.streamed = true;
    outputs_.push_back(std::move(output));
    return outputs_.size() - 1;
}

FileResult OutputBatch::append(std::size_t index, const void *bytes, std::size_t size)
{
    Output &output = outputs_.at(index);
    if (!prepared_)
        return Failure(output.path, EBADF);
    if (output.kind == Output::Kind::File)
        return system_.write(output.handle, {{bytes, size}}, output.path);
    if (output.spoolHandle != NoHandle)
        return system_.write(output.spoolHandle, {{bytes, size}}, output.path);
    output.spool.append(static_cast<const char *>(bytes), size);
    return {};
}

namespace {

/// Clears away what writers that are gone left beside output's target: first the journals of
/// sets (a live one's files are left to it, an abandoned one's set is put back where the batch
/// may say so in found, else left too), then the temporary files of the target.
class Leftovers
{
public:
    Leftovers(WriteSystem &system, bool recovers, std::vector<std::string> &found)
        : system_(system)
        , recovers_(recovers)
        , found_(found)
    {}

    /// Returns whether a stopped run's set was put back or finished.
    bool clear(const Output &output)
    {
        const std::optional<std::vector<std::string>> names = system_.folderNames(output);
        if (!names)
            return false;
        bool recovered = false;
        for (const std::string &name : *names) {
            if (IsJournalName(name))
                recovered = journal(output, name) || recovered;
        }
        if (keepAll_)
            return recovered;
        for (const std::string &name : *names) {
            if (IsTemporaryOf(name, output.target) &&
                std::find(keep_.begin(), keep_.end(), name) == keep_.end())
                temporary(output, name);
        }
        return recovered;
    }

private:
    bool journal(const Output &output, const std::string &name)
    {
        LeftFile left;
        const NativeHandle handle = system_.openLeft(output, name, left);
        if (handle == NoHandle) {
            // A live writer's, which cannot be read: everything here may be its set's.
            keepAll_ = keepAll_ || left.use == LeftFile::Use::InUse;
            return false;
        }
        const std::optional<std::string> text = system_.readOpened(handle, LongestJournal);
        StoppedSet set;
        const JournalState state = text ? readJournal(*text, set) : JournalState::Foreign;
        const bool live = !writerGone(left);
        bool recovered = false;
        if (state == JournalState::Foreign || (state == JournalState::Unfinished && live)) {
            keepAll_ = true;
        } else if (live || !recovers_) {
            for (const Output &file : set.files) {
                keep_.push_back(file.temporary);
                keep_.push_back(file.kept);
            }
        } else if (system_.isNamed(handle, output, name, left)) {
            // Abandoned: its set is put back (an unfinished one was never begun), and then its
            // journals go, this one last.
            bool done = true;
            if (state == JournalState::Complete) {
                done = recoverSet(system_, set, found_);
                const std::string here = FolderOf(system_.absoluteTarget(output));
                for (const Output &journal : set.journals) {
                    if (done && (journal.temporary != name || FolderOf(journal.target) != here))
                        system_.remove(journal, journal.temporary);
                }
                recovered = true;
            }
            if (done)
                system_.removeOpened(handle, output, name);
        }
        system_.closeLeft(handle);
        return recovered;
    }

    void temporary(const Output &output, const std::string &name)
    {
        LeftFile left;
        const NativeHandle handle = system_.openLeft(output, name, left);
        if (handle == NoHandle)
            return;
        if (isAbandoned(left))
            removeIfNamed(system_, handle, output, name, left);
        system_.closeLeft(handle);
    }

    WriteSystem &system_;
    bool recovers_;
    std::vector<std::string> &found_;
    std::vector<std::string> keep_; // names that a journal holds
    bool keepAll_ = false;
};

/// Makes output's temporary file beside its target and writes what is known of it. Sets
/// recovered where clearing the way put back a stopped run's set.
FileResult makeTemporary(WriteSystem &system, Output &output, bool recovers,
                         std::vector<std::string> &found, bool &recovered)
{
    const auto create = [&](const std::string &suffix) {
        const std::string name = TemporaryName(output.target, suffix);
        const FileResult made = system.create(output, name, output.handle);
        if (made.ok())
            output.temporary = name;
        return made;
    };
    FileResult made = create(FirstTemporarySuffix);
    if (made.error == EEXIST) {
        // Left by a writer that was killed, or in use by one that runs now.
        recovered = Leftovers(system, recovers, found).clear(output);
        made = create(FirstTemporarySuffix);
    }
    for (int tries = 0; made.error == EEXIST && tries < 100; ++tries)
        made = create(RandomTemporarySuffix());
    if (!made.ok())
        return made;
    FileResult result = system.write(output.handle, output.parts, output.path);
    if (result.ok() && output.exists)
        result = system.keep(output);
    return result; // on failure, discard() removes the temporary file
}

} // namespace

FileResult OutputBatch::prepareOnce(bool recovers, bool &recovered)
{
    for (Output &output : outputs_) {
        if (const FileResult result = resolve(system_, protected_, output); !result.ok())
            return result;
    }
    // Two outputs that are one file would overwrite each other, by whichever spelling they
    // reach it: where the file does not exist yet, by the folder it would be made in.
    std::vector<FilePlace> places(outputs_.size());
    for (std::size_t i = 0; i < outputs_.size() && outputs_.size() > 1; ++i) {
        if (outputs_[i].kind == Output::Kind::File)
            places[i] = system_.placeOf(outputs_[i].path);
    }
    for (std::size_t a = 0; a < outputs_.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (outputs_[a].kind == Output::Kind::File && outputs_[b].kind == Output::Kind::File &&
                SamePlace(places[a], places[b]))
                return Failure(outputs_[a].path, ErrorWrittenTwice);
        }
    }
    // A set of several files looks for a journal of its own that a stopped run left beside its
    // first file, which no temporary file may show (where every file had its new name): one
    // look, for sets of several files only.
    const auto first = std::find_if(outputs_.begin(), outputs_.end(), [](const Output &output) {
        return output.kind == Output::Kind::File;
    });
    const auto files = std::count_if(outputs_.begin(), outputs_.end(), [](const Output &output) {
        return output.kind == Output::Kind::File;
    });
    if (recovers && files > 1 &&
        system_.idOf(*first, JournalName(first->target, FirstTemporarySuffix)) &&
        Leftovers(system_, recovers, found_).clear(*first)) {
        recovered = true;
        return {};
    }
    for (Output &output : outputs_) {
        FileResult result;
        // A streamed device receives its content only when it is complete.
        if (output.kind != Output::Kind::File && output.streamed)
            result = system_.openSpool(output);
        else if (output.kind == Output::Kind::Direct)
            result = openDirect(system_, output);
        else if (output.kind == Output::Kind::File)
            result = makeTemporary(system_, output, recovers, found_, recovered);
        if (!result.ok() || recovered) {
            discard();
            return result;
        }
    }
    prepared_ = true;
    return {};
}

FileResult OutputBatch::prepare()
{
    if (prepared_)
        return {};
    bool recovered = false;
    FileResult result = prepareOnce(recovers_, recovered);
    if (recovered) {
        // A stopped run's set was put back on the way: the outputs are not what they were when
        // first looked at. Once more from the start, leaving any other stopped set as it is.
        for (Output &output : outputs_) {
            output.known = false;
            output.exists = false;
            output.existing = {};
        }
        bool again = false;
        result = prepareOnce(false, again);
    }
    return result;
}

namespace {

/// A set of several files: each of them, and the journals that name them all.
class SetCommit
{
public:
    SetCommit(WriteSystem &system, std::vector<Output> &outputs, std::vector<Output> &journals,
              std::vector<std::string> &found)
        : system_(system)
        , journals_(journals)
        , found_(found)
    {
        for (Output &output : outputs) {
            if (output.kind == Output::Kind::File)
                files_.push_back(&output);
        }
    }

    bool several() const { return files_.size() > 1; }

    /// Gives every file its name, or none.
    FileResult run()
    {
        if (FileResult ready = prepareJournals(); !ready.ok()) {
            removeJournals();
            return ready;
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            FileResult placed = place(*files_[i]);
            if (placed.ok() && files_[i]->handle != NoHandle) {
                placed = system_.close(files_[i]->handle, files_[i]->path);
                files_[i]->handle = NoHandle;
            }
            if (!placed.ok()) {
                undo(i + 1);
                return placed;
            }
        }
        finish();
        return {};
    }

private:
    /// Every file complete and on the disk, then the journals, before the first file takes its
    /// name.
    FileResult prepareJournals()
    {
        std::vector<std::string> targets; // from the root, so that a run in any folder finds them
        for (Output *file : files_) {
            if (const std::optional<FileId> made = system_.idOfHandle(file->handle))
                file->made = *made;
            else
                return Failure(file->path, EIO);
            if (file->exists)
                file->kept = TemporaryName(file->target, RandomTemporarySuffix());
            targets.push_back(system_.absoluteTarget(*file));
        }
        for (Output *file : files_) {
            if (const FileResult settled = system_.settle(*file, true); !settled.ok())
                return settled;
        }
        return writeJournals(targets);
    }

    FileResult writeJournals(const std::vector<std::string> &targets)
    {
        // One beside the first file of each folder, so that whoever writes any of them finds it.
        std::vector<std::string> folders;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const std::string &target = targets[i];
            if (std::find(folders.begin(), folders.end(), FolderOf(target)) != folders.end())
                continue;
            folders.push_back(FolderOf(target));
            Output journal;
            journal.path = files_[i]->path;
            journal.target = target;
            FileResult made;
            for (int tries = 0; tries < 100 && (tries == 0 || made.error == EEXIST); ++tries) {
                journal.temporary = JournalName(target, tries == 0 ? FirstTemporarySuffix
                                                                   : RandomTemporarySuffix());
                made = system_.create(journal, journal.temporary, journal.handle);
            }
            if (!made.ok())
                return made;
            journals_.push_back(std::move(journal));
        }
        std::vector<Output> named;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const Output *file = files_[i];
            Output copy;
            copy.target = targets[i];
            copy.temporary = file->temporary;
            copy.kept = file->kept;
            copy.exists = file->exists;
            copy.made = file->made;
            copy.existing.id = file->existing.id;
            named.push_back(std::move(copy));
        }
        std::vector<const Output *> pointers;
        for (const Output &file : named)
            pointers.push_back(&file);
        const std::string text = journalText(pointers, journals_);
        for (Output &journal : journals_) {
            FileResult written =
                system_.write(journal.handle, {{text.data(), text.size()}}, journal.path);
            if (written.ok())
                written = system_.settle(journal, true);
            if (!written.ok())
                return written;
        }
        return {};
    }

    /// Gives file the target's name, keeping the old file under another until the set is done.
    FileResult place(Output &file)
    {
        const std::string name = targetName(file);
        if (!file.exists) {
            FileResult placed =
                renameBeside(system_, file, file.temporary, name, Rename::NoReplace);
            if (placed.error == ErrorUnsupported)
                placed = renameBeside(system_, file, file.temporary, name, Rename::Replace);
            if (placed.ok())
                settled(file, Placed::Created);
            return placed;
        }
        bool busy = false;
        FileResult placed = system_.rename(file, file.temporary, name, Rename::Exchange, busy);
        if (placed.ok()) {
            file.placed = Placed::Exchanged;
            file.old = file.temporary;
            return placed;
        }
        if (placed.error != ErrorUnsupported)
            return placed;
        placed = whileHeld(system_, file,
                           [&](bool &held) { return system_.link(file, name, file.kept, held); });
        if (placed.ok()) {
            placed = renameBeside(system_, file, file.temporary, name, Rename::Replace);
            if (!placed.ok()) {
                system_.remove(file, file.kept);
                return placed;
            }
            keptFirst(file, Placed::Linked);
            return placed;
        }
        if (placed.error != ErrorUnsupported)
            return placed;
        placed = renameBeside(system_, file, name, file.kept, Rename::NoReplace);
        if (!placed.ok())
            return placed;
        placed = system_.rename(file, file.temporary, name, Rename::NoReplace, busy);
        if (!placed.ok()) {
            system_.rename(file, file.kept, name, Rename::NoReplace, busy);
            return placed;
        }
        keptFirst(file, Placed::MovedAside);
        return placed;
    }

    static void settled(Output &file, Placed placed)
    {
        file.placed = placed;
        file.temporary.clear(); // the name is the target's now
    }

    /// Once the new file has the target's name: the old file, kept under a name of its own,
    /// takes the temporary's, which a later writer of the target tries first and so finds it,
    /// and the journal, should this run be stopped now.
    void keptFirst(Output &file, Placed placed)
    {
        const std::string freed = file.temporary;
        settled(file, placed);
        file.old = file.kept;
        bool busy = false;
        if (system_.rename(file, file.kept, freed, Rename::NoReplace, busy).ok())
            file.old = freed;
    }

    /// Puts back the first count files, the last first.
    void undo(std::size_t count)
    {
        bool allBack = true;
        for (std::size_t i = count; i-- > 0;) {
            Output &file = *files_[i];
            const std::string name = targetName(file);
            bool busy = false;
            FileResult back;
            switch (file.placed) {
            case Placed::No:
                continue;
            case Placed::Created:
                back = system_.remove(file, name);
                break;
            case Placed::Exchanged:
                // The new file is at the temporary's name again, which discard() removes.
                back = system_.rename(file, file.temporary, name, Rename::Exchange, busy);
                break;
            case Placed::Linked:
            case Placed::MovedAside:
                back = renameBeside(system_, file, file.old, name, Rename::Replace);
                break;
            }
            if (back.ok()) {
                file.placed = Placed::No;
                continue;
            }
            // The old file stays where it is kept, and so does the journal, for the next run.
            allBack = false;
            found_.push_back(quoted(file.target) + " could not be put back as it was (" +
                             back.reason + "); its old version is kept beside it as " +
                             quoted(file.old));
            if (file.placed == Placed::Exchanged)
                file.temporary.clear();
        }
        if (allBack)
            removeJournals();
        else
            closeJournals();
    }

    /// Every file has its name: the old ones go, and then the journals.
    void finish()
    {
        bool allGone = true;
        for (Output *file : files_) {
            if (file->placed == Placed::Created || file->placed == Placed::No)
                continue;
            allGone = system_.remove(*file, file->old).ok() && allGone;
            file->temporary.clear();
            file->placed = Placed::No;
        }
        if (allGone)
            removeJournals();
        else
            closeJournals();
    }

    void removeJournals()
    {
        for (Output &journal : journals_) {
            if (!journal.temporary.empty())
                system_.remove(journal, journal.temporary);
        }
        closeJournals();
    }

    void closeJournals()
    {
        for (Output &journal : journals_) {
            if (journal.handle != NoHandle)
                system_.close(journal.handle, journal.path);
            journal.handle = NoHandle;
            journal.temporary.clear();
        }
        journals_.clear();
    }

    WriteSystem &system_;
    std::vector<Output *> files_;
    std::vector<Output> &journals_;
    std::vector<std::string> &found_;
};

} // namespace

FileResult OutputBatch::placeAll()
{
    SetCommit set(system_, outputs_, journals_, found_);
    if (set.several())
        return set.run();
    // One file: one rename, which is all or nothing already.
    for (Output &output : outputs_) {
        if (output.kind != Output::Kind::File)
            continue;
        if (const FileResult settled = system_.settle(output, false); !settled.ok())
            return settled;
        const FileResult placed =
            renameBeside(system_, output, output.temporary, targetName(output), Rename::Replace);
        if (!placed.ok())
            return placed;
        output.temporary.clear();
        if (output.handle != NoHandle) {
            const FileResult closed = system_.close(output.handle, output.path);
            output.handle = NoHandle;
            if (!closed.ok()) {
                // The system lost part of the file after it took its name. Where there was no
                // file before, there is none again; a replaced one cannot be brought back.
                if (!output.exists)
                    system_.remove(output, targetName(output));
                return closed;
            }
        }
    }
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
        FileResult result;
        if (output.kind == Output::Kind::Direct && output.handle == NoHandle)
            result = openDirect(system_, output);
        const NativeHandle handle =
            output.kind == Output::Kind::Direct ? output.handle : system_.handleOf(output.given);
        if (result.ok())
            result = system_.write(handle, output.parts, output.path);
        if (result.ok() && output.spoolHandle != NoHandle)
            result = system_.copySpool(output, handle);
        if (result.ok() && !output.spool.empty())
            result =
                system_.write(handle, {{output.spool.data(), output.spool.size()}}, output.path);
        if (output.handle != NoHandle) {
            const FileResult closed = system_.close(output.handle, output.path);
            output.handle = NoHandle;
            if (result.ok())
                result = closed;
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    const FileResult result = placeAll();
    discard(); // removes what did not take its name, lets go of the folders
    return result;
}

void OutputBatch::discard()
{
    for (Output &output : outputs_) {
        if (output.handle != NoHandle)
            system_.close(output.handle, output.path);
        output.handle = NoHandle;
        if (output.spoolHandle != NoHandle)
            system_.close(output.spoolHandle, output.path);
        output.spoolHandle = NoHandle;
        output.spool.clear();
        if (!output.temporary.empty())
            system_.remove(output, output.temporary);
        output.temporary.clear();
        system_.closeFolder(output);
    }
    prepared_ = false;
}

FileResult WriteFileSafely(const std::string &path, std::vector<WritePart> parts,
                           const std::vector<FileId> &inputs, WriteSystem &system)
{
    OutputBatch batch(system);
    for (const FileId &id : inputs)
        batch.protect(id);
    batch.add(path, std::move(parts));
    return batch.commit();
}

std::string FirstTemporaryName(const std::string &path)
{
    return FolderOf(path) + "/" + TemporaryName(path, FirstTemporarySuffix);
}
