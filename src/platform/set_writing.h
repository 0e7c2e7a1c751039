#pragma once

// The parts of OutputBatch (safe_write.cpp) that stand in files of their own: a set of several
// files taking its names all or none (set_commit.cpp), and the journal that lets a later run
// put back a set whose run was stopped meanwhile (set_journal.cpp).

#include "platform/safe_write_steps.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace writer {

using Output = OutputBatch::Output;

/// The name of output's target within its folder.
std::string targetName(const Output &output);

/// Tries step for a bounded time while another program's hold on output's target refuses it
/// (another writer, a reader, a scanner let go within moments), then says the file is in use.
FileResult whileHeld(WriteSystem &system, const Output &output,
                     const std::function<FileResult(bool &busy)> &step);

/// Renames from to to beside output's target, waiting for a while as whileHeld does.
FileResult renameBeside(WriteSystem &system, const Output &output, const std::string &from,
                        const std::string &to, WriteSystem::Rename how);

/// path in double quotes, as messages name files.
std::string quoted(const std::string &path);

/// Gives every file of outputs, a set of several, its name, or none: on failure the files that
/// had taken theirs are put back (found says which could not be) and the first reason returned.
FileResult commitSet(WriteSystem &system, std::vector<Output> &outputs,
                     std::vector<Output> &journals, std::vector<std::string> &found);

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

/// The journal of a set: its files (targets from the root) and its journals.
std::string journalText(const std::vector<const Output *> &files,
                        const std::vector<Output> &journals);

/// Reads a journal's text into set.
JournalState readJournal(std::string_view text, StoppedSet &set);

/// Puts a stopped run's set back as it was before that run, or, where every file had taken its
/// name already, finishes it by removing the old files; says what it did into found. Returns
/// whether the journal is done with: false where an old file is still kept under a temporary's
/// name, for a later run to deal with.
bool recoverSet(WriteSystem &system, StoppedSet &set, std::vector<std::string> &found);

} // namespace writer
