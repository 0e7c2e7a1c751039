#pragma once

// The system's own writer steps, with faults that a test places: a step that fails, a process
// that dies after a step, a file system without some renames, a link where a cleanup looks, a
// clock that does not wait. The same on Linux and Windows: the contract table injects its
// failures through it on both.

#include "platform/safe_write_steps.h"

#include <array>
#include <functional>
#include <optional>
#include <set>

class FaultyWrites final : public WriteSystem
{
public:
    /// The kinds of step that a test counts and fails.
    enum class Step {
        Create, // a temporary file or a journal made
        Write,
        Flush, // a file made safe before it takes its name
        Name,  // a rename or a link
        Remove,
        Look,   // openTarget, what an output is
        Direct, // a device or a FIFO opened
        Close,  // a file let go of, which may report what the system lost of it
        Count_
    };

    explicit FaultyWrites(WriteSystem &system = SystemWrites())
        : system_(system)
    {}

    /// The nth step of its kind from now on (1 for the next) fails with code (an errno value or
    /// one of ours), once, doing nothing.
    void fail(Step step, int nth, int code = EIO);
    /// The process is killed now: every later step does nothing and fails, but for the
    /// closing of handles, which the system does for a dead process.
    void die() { dead_ = true; }
    bool dead() const { return dead_; }
    /// How many steps of a kind were made.
    int calls(Step step) const { return counts_[index(step)]; }

    /// A file system that cannot swap two names, and one that has no hard links either.
    bool noExchange = false;
    bool noLinks = false;
    /// Names that a cleanup finds to lead elsewhere, as a link does that the system follows
    /// when it opens the name.
    std::set<std::string> linkedNames;
    /// Runs when a cleanup has opened a name and before it decides about it: the moment in
    /// which another process may change what the name holds.
    std::function<void(const std::string &name)> whileLookedAt;
    /// Runs after each counted step that succeeded or failed in the system, with its kind and
    /// its count: the moment for another writer to act in the middle of this one.
    std::function<void(Step step, int count)> afterStep;
    /// The bounded waits on a clock of the test's own, which a pause moves on at once.
    bool ownClock = false;
    /// The time that pauses have moved the own clock on by.
    std::chrono::milliseconds waited{0};

    FileResult descriptorFile(const Output &output, bool &regular, FileId &id) override;
    FileResult openTarget(Output &output) override;
    FilePlace placeOf(const std::string &path) override;
    std::string absoluteTarget(const Output &output) override;
    FileResult create(Output &output, const std::string &name, NativeHandle &handle) override;
    FileResult write(NativeHandle handle, const std::vector<WritePart> &parts,
                     const std::string &path) override;
    FileResult keep(const Output &output) override;
    FileResult settle(Output &output, bool durable) override;
    FileResult close(NativeHandle handle, const std::string &path) override;
    std::optional<FileId> idOfHandle(NativeHandle handle) override;
    FileResult rename(const Output &output, const std::string &from, const std::string &to,
                      Rename how, bool &busy) override;
    FileResult link(const Output &output, const std::string &from, const std::string &to,
                    bool &busy) override;
    FileResult remove(const Output &output, const std::string &name) override;
    std::optional<FileId> idOf(const Output &output, const std::string &name) override;
    std::optional<std::vector<std::string>> folderNames(const Output &output) override;
    NativeHandle openLeft(const Output &output, const std::string &name, LeftFile &found) override;
    bool isNamed(NativeHandle handle, const Output &output, const std::string &name,
                 const LeftFile &found) override;
    FileResult removeOpened(NativeHandle handle, const Output &output,
                            const std::string &name) override;
    std::optional<std::string> readOpened(NativeHandle handle, std::size_t limit) override;
    void closeLeft(NativeHandle handle) override;
    FileResult openSpool(Output &output) override;
    FileResult copySpool(const Output &output, NativeHandle handle) override;
    FileResult openDirect(Output &output) override;
    NativeHandle handleOf(int given) override;
    bool heldByAnother(const Output &output) override;
    void closeFolder(Output &output) override;
    Clock::time_point now() override;
    void pause(std::chrono::milliseconds time) override;

private:
    static std::size_t index(Step step) { return static_cast<std::size_t>(step); }
    /// Counts a step; the failure to return instead of making it, where there is one.
    std::optional<FileResult> fault(Step step, const std::string &path);
    /// What a step returns, once afterStep ran.
    template<typename Result>
    Result landed(Result result)
    {
        landed();
        return result;
    }
    void landed();

    static constexpr std::size_t Kinds = static_cast<std::size_t>(Step::Count_);
    WriteSystem &system_;
    std::array<int, Kinds> counts_{};
    std::array<int, Kinds> failAt_{};
    std::array<int, Kinds> failCode_{};
    bool dead_ = false;
    Step current_ = Step::Create;
    Clock::time_point clock_{};
};
