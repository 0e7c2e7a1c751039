#include "platform/safe_write.h"

#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write_steps.h"
#include "platform/set_writing.h"
#include "platform/temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>

using Output = OutputBatch::Output;
using Rename = WriteSystem::Rename;
using namespace writer;

void WriteSystem::pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

namespace writer {

std::string targetName(const Output &output)
{
    return NameOf(output.target);
}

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

} // namespace writer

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
    // A look taken long ago (before a run's earlier sets) may no longer be true.
    if (known && system_.now() - known->seen <= std::chrono::milliseconds(KnownLookMilliseconds)) {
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

FileResult OutputBatch::placeAll()
{
    const auto files = std::count_if(outputs_.begin(), outputs_.end(), [](const Output &output) {
        return output.kind == Output::Kind::File;
    });
    if (files > 1)
        return commitSet(system_, outputs_, journals_, found_);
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
