/*
 * Forwards the steps of writing a file to system_, fails the ones a test has chosen and acts out
 * the death of the process. fault() counts a step and remembers it in current_, from which
 * landed() tells the hook afterStep what was done, so fault() has to come first. Once dead_ is
 * set, the steps that fault() guards fail with EIO, while the calls that let go of handles still
 * get through.
 */
#include "faulty_writes.h"

#include <cerrno>

// With two writes made, nth 1 plans the failure for count 3. A later plan for the same step
// replaces this one.
void FaultyWrites::fail(Step step, int nth, int code)
{
    failAt_[index(step)] = counts_[index(step)] + nth;
    failCode_[index(step)] = code;
}

std::optional<FileResult> FaultyWrites::fault(Step step, const std::string &path)
{
    // Returning before the count leaves counts_ and a planned failure untouched by what is tried
    // after death.
    if (dead_)
        return Failure(path, EIO);
    const int count = ++counts_[index(step)];
    if (count == failAt_[index(step)])
        return Failure(path, failCode_[index(step)]);
    // Set only for a step that goes ahead; a step refused above leaves the previous one here.
    current_ = step;
    return std::nullopt;
}

// The hook gets the step and its count, refused ones included: if the first write was made to
// fail, the next one is reported as number 2.
void FaultyWrites::landed()
{
    if (afterStep && !dead_)
        afterStep(current_, counts_[index(current_)]);
}

FileResult FaultyWrites::descriptorFile(const Output &output, bool &regular, FileId &id)
{
    if (dead_)
        return Failure(output.path, EIO);
    return system_.descriptorFile(output, regular, id);
}

FileResult FaultyWrites::openTarget(Output &output)
{
    if (auto failed = fault(Step::Look, output.path))
        return *failed;
    return landed(system_.openTarget(output));
}

FilePlace FaultyWrites::placeOf(const std::string &path)
{
    return system_.placeOf(path);
}

std::string FaultyWrites::absoluteTarget(const Output &output)
{
    return system_.absoluteTarget(output);
}

FileResult FaultyWrites::create(Output &output, const std::string &name, NativeHandle &handle)
{
    if (auto failed = fault(Step::Create, output.path))
        return *failed;
    return landed(system_.create(output, name, handle));
}

FileResult FaultyWrites::write(NativeHandle handle, const std::vector<WritePart> &parts,
                               const std::string &path)
{
    if (auto failed = fault(Step::Write, path))
        return *failed;
    return landed(system_.write(handle, parts, path));
}

FileResult FaultyWrites::keep(const Output &output)
{
    // Not counted as a step, so no failure can be planned for it.
    if (dead_)
        return Failure(output.path, EIO);
    return system_.keep(output);
}

FileResult FaultyWrites::settle(Output &output, bool durable)
{
    // Counted whether or not durable is set, so a planned Flush failure also strikes a settle that
    // need not be durable.
    if (auto failed = fault(Step::Flush, output.path))
        return *failed;
    return landed(system_.settle(output, durable));
}

// Counts for itself, since fault() would return before the handle is closed. It neither sets
// current_ nor calls landed(), so afterStep is not told of closes.
FileResult FaultyWrites::close(NativeHandle handle, const std::string &path)
{
    // The handle goes either way, also for a dead process (the system closes its files) and
    // where the close fails, as the system's close lets go of it whatever it reports.
    const FileResult closed = system_.close(handle, path);
    if (dead_)
        return closed;
    const int count = ++counts_[index(Step::Close)];
    if (count == failAt_[index(Step::Close)])
        return Failure(path, failCode_[index(Step::Close)]);
    return closed;
}

std::optional<FileId> FaultyWrites::idOfHandle(NativeHandle handle)
{
    if (dead_)
        return std::nullopt;
    return system_.idOfHandle(handle);
}

FileResult FaultyWrites::rename(const Output &output, const std::string &from,
                                const std::string &to, Rename how, bool &busy)
{
    // Cleared first, because a planned failure or a refused exchange returns before system_ is
    // given busy.
    busy = false;
    if (auto failed = fault(Step::Name, output.path))
        return *failed;
    // Refused after fault() has counted it: if the first Name step is a refused exchange, a plain
    // rename or a link tried next is number 2.
    if (how == Rename::Exchange && noExchange)
        return landed(Failure(output.path, ErrorUnsupported));
    return landed(system_.rename(output, from, to, how, busy));
}

FileResult FaultyWrites::link(const Output &output, const std::string &from, const std::string &to,
                              bool &busy)
{
    busy = false;
    if (auto failed = fault(Step::Name, output.path))
        return *failed;
    if (noLinks)
        return landed(Failure(output.path, ErrorUnsupported));
    return landed(system_.link(output, from, to, busy));
}

FileResult FaultyWrites::remove(const Output &output, const std::string &name)
{
    if (auto failed = fault(Step::Remove, output.path))
        return *failed;
    return landed(system_.remove(output, name));
}

std::optional<FileId> FaultyWrites::idOf(const Output &output, const std::string &name)
{
    if (dead_)
        return std::nullopt;
    return system_.idOf(output, name);
}

std::optional<std::vector<std::string>> FaultyWrites::folderNames(const Output &output)
{
    if (dead_)
        return std::nullopt;
    return system_.folderNames(output);
}

NativeHandle FaultyWrites::openLeft(const Output &output, const std::string &name, LeftFile &found)
{
    if (dead_)
        return NoHandle;
    const NativeHandle handle = system_.openLeft(output, name, found);
    // Runs while the file is open and before the caller has the handle, so a test can change what
    // the name stands for in between.
    if (handle != NoHandle && whileLookedAt)
        whileLookedAt(name);
    return handle;
}

bool FaultyWrites::isNamed(NativeHandle handle, const Output &output, const std::string &name,
                           const LeftFile &found)
{
    // Names listed in linkedNames are answered with false without asking system_, whatever file
    // the handle holds.
    if (dead_ || linkedNames.count(name) > 0)
        return false;
    return system_.isNamed(handle, output, name, found);
}

FileResult FaultyWrites::removeOpened(NativeHandle handle, const Output &output,
                                      const std::string &name)
{
    // Shares its count with remove(): after one remove(), this is Remove step 2.
    if (auto failed = fault(Step::Remove, output.path))
        return *failed;
    return landed(system_.removeOpened(handle, output, name));
}

std::optional<std::string> FaultyWrites::readOpened(NativeHandle handle, std::size_t limit)
{
    if (dead_)
        return std::nullopt;
    return system_.readOpened(handle, limit);
}

void FaultyWrites::closeLeft(NativeHandle handle)
{
    // No check of dead_ here, so the handle is released even after death.
    system_.closeLeft(handle);
}

FileResult FaultyWrites::openSpool(Output &output)
{
    if (dead_)
        return Failure(output.path, EIO);
    return system_.openSpool(output);
}

FileResult FaultyWrites::copySpool(const Output &output, NativeHandle handle)
{
    // Counts as a Write step together with write(), so a failure planned for the second write can
    // strike here.
    if (auto failed = fault(Step::Write, output.path))
        return *failed;
    return landed(system_.copySpool(output, handle));
}

FileResult FaultyWrites::openDirect(Output &output)
{
    if (auto failed = fault(Step::Direct, output.path))
        return *failed;
    return landed(system_.openDirect(output));
}

NativeHandle FaultyWrites::handleOf(int given)
{
    return system_.handleOf(given);
}

bool FaultyWrites::heldByAnother(const Output &output)
{
    return !dead_ && system_.heldByAnother(output);
}

void FaultyWrites::closeFolder(Output &output)
{
    system_.closeFolder(output);
}

WriteSystem::Clock::time_point FaultyWrites::now()
{
    // Has to follow the same switch as pause(): under the test's own clock, time moves on by the
    // pauses and not by real waiting.
    return ownClock ? clock_ : system_.now();
}

void FaultyWrites::pause(std::chrono::milliseconds time)
{
    if (!ownClock) {
        system_.pause(time);
        return;
    }
    // Two pauses of 50 ms move now() on by 100 ms at once and add 100 ms to waited, which real
    // pauses leave alone.
    clock_ += time;
    waited += time;
}
