#include "platform/file_names.h"
#include "platform/set_writing.h"
#include "platform/temporary_names.h"

#include <algorithm>
#include <cerrno>

using Rename = WriteSystem::Rename;

namespace writer {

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

FileResult commitSet(WriteSystem &system, std::vector<Output> &outputs,
                     std::vector<Output> &journals, std::vector<std::string> &found)
{
    return SetCommit(system, outputs, journals, found).run();
}

} // namespace writer
