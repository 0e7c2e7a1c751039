#include "platform/safe_write.h"

#include "platform/file_names.h"
#include "platform/file_place.h"
#include "platform/safe_write_steps.h"
#include "platform/temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

using Output = OutputBatch::Output;

namespace {

bool isProtected(const std::vector<FileId> &protectedFiles, const FileId &id)
{
    return std::find(protectedFiles.begin(), protectedFiles.end(), id) != protectedFiles.end();
}

/// Finds what output leads to and refuses what may not be written.
FileResult resolve(WriteSteps &steps, const std::vector<FileId> &protectedFiles, Output &output)
{
    if (output.kind == Output::Kind::Descriptor) {
        bool regular = false;
        FileId id;
        if (const FileResult found = steps.descriptorFile(output, regular, id); !found.ok())
            return found;
        if (regular && isProtected(protectedFiles, id))
            return Failure(output.path, ErrorIsInputFile);
        return {};
    }
    output.target = output.path;
    const FileResult found = steps.openTarget(output);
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

/// Removes the temporary files of output's target whose writers were killed.
void removeAbandonedTemporaries(WriteSteps &steps, const Output &output, FileSystem &fs)
{
    const std::optional<std::vector<std::string>> names = FolderNames(FolderOf(output.target), fs);
    if (!names)
        return;
    for (const std::string &name : *names) {
        if (IsTemporaryOf(name, output.target))
            steps.removeIfAbandoned(output, name);
    }
}

/// Makes output's temporary file beside its target and writes what is known of it.
FileResult makeTemporary(WriteSteps &steps, Output &output, FileSystem &fs)
{
    FileResult made =
        steps.createTemporary(output, TemporaryName(output.target, FirstTemporarySuffix));
    if (made.error == EEXIST) {
        // Left by a writer that was killed, or in use by one that runs now.
        removeAbandonedTemporaries(steps, output, fs);
        made = steps.createTemporary(output, TemporaryName(output.target, FirstTemporarySuffix));
    }
    for (int tries = 0; made.error == EEXIST && tries < 100; ++tries)
        made = steps.createTemporary(output, TemporaryName(output.target, RandomTemporarySuffix()));
    if (!made.ok())
        return made;
    FileResult result = steps.write(output.handle, output.parts, output.path);
    if (result.ok() && output.exists)
        result = steps.keep(output);
    return result; // on failure, discard() removes the temporary file
}

/// Gives output's temporary file the target's name. A target that another program holds for
/// a moment (another writer, a reader, a scanner) is tried again for a bounded time.
FileResult putInPlace(WriteSteps &steps, Output &output)
{
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        bool busy = false;
        const FileResult result = steps.putInPlace(output, busy);
        if (result.ok() || !busy)
            return result;
        if (std::chrono::steady_clock::now() - started >=
            std::chrono::milliseconds(HeldFileWaitMilliseconds)) {
            if (!steps.heldByAnother(output))
                return result;
            return {output.path, EBUSY,
                    "the file is in use by another program (" + result.reason + ")"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(HeldFileRetryMilliseconds));
    }
}

} // namespace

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
        return WriteSteps(fs_).write(output.handle, {{bytes, size}}, output.path);
    if (output.spoolHandle != NoHandle)
        return WriteSteps(fs_).write(output.spoolHandle, {{bytes, size}}, output.path);
    output.spool.append(static_cast<const char *>(bytes), size);
    return {};
}

FileResult OutputBatch::prepare()
{
    if (prepared_)
        return {};
    WriteSteps steps(fs_);
    for (Output &output : outputs_) {
        if (const FileResult result = resolve(steps, protected_, output); !result.ok())
            return result;
    }
    // Two outputs that are one file would overwrite each other, by whichever spelling they
    // reach it: where the file does not exist yet, by the folder it would be made in.
    std::vector<FilePlace> places(outputs_.size());
    for (std::size_t i = 0; i < outputs_.size() && outputs_.size() > 1; ++i) {
        if (outputs_[i].kind == Output::Kind::File)
            places[i] = PlaceOf(outputs_[i].path, true, fs_);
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
        // A streamed device receives its content only when it is complete.
        if (output.kind != Output::Kind::File && output.streamed)
            result = steps.openSpool(output);
        else if (output.kind == Output::Kind::Direct)
            result = steps.openDirect(output);
        else if (output.kind == Output::Kind::File)
            result = makeTemporary(steps, output, fs_);
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    prepared_ = true;
    return {};
}

FileResult OutputBatch::commit()
{
    if (const FileResult result = prepare(); !result.ok())
        return result;
    WriteSteps steps(fs_);
    // Devices first: they are the outputs that can still fail, and until the names are given
    // no file has changed.
    for (Output &output : outputs_) {
        if (output.kind == Output::Kind::File)
            continue;
        FileResult result;
        if (output.kind == Output::Kind::Direct && output.handle == NoHandle)
            result = steps.openDirect(output);
        const NativeHandle handle =
            output.kind == Output::Kind::Direct ? output.handle : steps.handleOf(output.given);
        if (result.ok())
            result = steps.write(handle, output.parts, output.path);
        if (result.ok() && output.spoolHandle != NoHandle)
            result = steps.copySpool(output, handle);
        if (result.ok() && !output.spool.empty())
            result = steps.write(handle, {{output.spool.data(), output.spool.size()}}, output.path);
        if (output.handle != NoHandle) {
            const FileResult closed = steps.close(output.handle, output.path);
            output.handle = NoHandle;
            if (result.ok())
                result = closed;
        }
        if (!result.ok()) {
            discard();
            return result;
        }
    }
    // Every file complete and safe before the first takes its name.
    for (Output &output : outputs_) {
        if (output.kind != Output::Kind::File)
            continue;
        if (const FileResult settled = steps.settle(output); !settled.ok()) {
            discard();
            return settled;
        }
    }
    FileResult result;
    for (Output &output : outputs_) {
        if (output.kind != Output::Kind::File || !result.ok())
            continue;
        result = putInPlace(steps, output);
        if (!result.ok())
            continue;
        output.temporary.clear();
        if (output.handle != NoHandle) {
            const FileResult closed = steps.close(output.handle, output.path);
            output.handle = NoHandle;
            if (!closed.ok()) {
                // The system lost part of the file after it took its name. Where there was no
                // file before, there is none again; a replaced one cannot be brought back.
                result = closed;
                if (!output.exists)
                    steps.remove(output, true);
            }
        }
    }
    discard(); // removes what did not take its name, lets go of the folders
    return result;
}

void OutputBatch::discard()
{
    WriteSteps steps(fs_);
    for (Output &output : outputs_) {
        if (output.handle != NoHandle)
            steps.close(output.handle, output.path);
        output.handle = NoHandle;
        if (output.spoolHandle != NoHandle)
            steps.close(output.spoolHandle, output.path);
        output.spoolHandle = NoHandle;
        output.spool.clear();
        if (!output.temporary.empty())
            steps.remove(output);
        output.temporary.clear();
        steps.closeFolder(output);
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
    return FolderOf(path) + "/" + TemporaryName(path, FirstTemporarySuffix);
}
