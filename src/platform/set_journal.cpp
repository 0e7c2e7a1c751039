#include "platform/set_writing.h"

#include <cerrno>
#include <charconv>

using Rename = WriteSystem::Rename;

namespace writer {

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

std::string quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

namespace {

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

} // namespace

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

} // namespace writer
