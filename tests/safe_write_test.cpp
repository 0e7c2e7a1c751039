// The safe writer on real folders: what it does with links, permissions, devices, FIFOs and
// the conversion's own inputs; batches of files; temporary files of killed and of live
// writers. The faults of a write (full disk, failing rename ...) are in hostile_files_test.cpp.

#include "faulty_file_system.h"
#include "faulty_writes.h"
#include "platform/file_names.h"
#include "platform/safe_write.h"
#include "platform/safe_write_steps.h"
#include "test_support.h"
#include "write_contract_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

/// The content as the writer takes it: in three parts, as NAME.dat is written.
std::vector<WritePart> Parts(const Bytes &bytes)
{
    // For 5206 bytes the parts are 4096, 960 and 150 long; for 3000 bytes they are 3000, 0 and 0.
    // Each part is given as a pointer into bytes and a length, so bytes has to stay alive until
    // the write or the batch's commit is over.
    const std::size_t first = std::min<std::size_t>(4096, bytes.size());
    const std::size_t second = std::min<std::size_t>(960, bytes.size() - first);
    return {{bytes.data(), first},
            {bytes.data() + first, second},
            {bytes.data() + first + second, bytes.size() - first - second}};
}

mode_t ModeOf(const std::string &path)
{
    struct stat st
    {
    };
    // lstat does not follow a link, so a link shows its own mode and not that of its target.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

FileId IdOfPath(const std::string &path)
{
    struct stat st
    {
    };
    // stat follows links: a link and its target give the same id.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return IdOf(st);
}

std::string LinkOf(const std::string &path)
{
    char buffer[4096];
    // readlink adds no closing zero, so the string is built from the returned length. For anything
    // that is not a link it fails, and the empty result then differs from the expected target: a
    // link replaced by a plain file is noticed.
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

/// Names in folder that begin with a full stop: what a temporary file would be.
std::vector<std::string> HiddenEntries(const TempDir &dir, const std::string &sub = {})
{
    std::vector<std::string> hidden;
    // Looks only into the one folder, not into those below it, so a test that uses a subfolder
    // asks for it separately.
    for (const auto &entry :
         std::filesystem::directory_iterator(sub.empty() ? dir.path() : dir / sub)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.'))
            hidden.push_back(name);
    }
    return hidden;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

/// The process's file creation mask.
mode_t CurrentUmask()
{
    // The mask can only be read by setting another one, so it is changed for a moment and put
    // back. It belongs to the whole process: a file created by another thread in between would get
    // 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

TEST(SafeWrite, AnExistingFileKeepsItsPermissionBitsAndItsOwnerAndGroup)
{
    TempDir dir;
    const Bytes fresh = Content(1);
    // Also modes that the file creation mask would cut (0666 and 0777 where it is 022).
    for (const mode_t mode : {0600, 0640, 0444, 0666, 0777}) {
        // The trace shows the mode in decimal: 0600 appears as 384.
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Each round begins with a new file. One left with mode 0444 by the round before could not
        // be opened for writing by anyone but root.
        const std::string path = dir / "kept.dat";
        ::unlink(path.c_str());
        WriteBytes(path, Content(2));
        // chmod sets the bits as given, whereas a mode passed when a file is created is cut by the
        // file creation mask.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Root can hand the file to another owner and group; anyone else keeps their own.
        const uid_t owner = IsRoot() ? 65534 : ::geteuid();
        const gid_t group = IsRoot() ? 65534 : ::getegid();
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);

        ASSERT_TRUE(WriteFileSafely(path, Parts(fresh)).ok());

        EXPECT_EQ(ReadBytes(path), fresh);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // 07777 takes in the set-id and sticky bits too, so none of these may appear on the new
        // file either.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
    }
    // A new file gets what any new file gets.
    ASSERT_TRUE(WriteFileSafely(dir / "new.dat", Parts(fresh)).ok());
    // With a mask of 022 this is 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(dir / "new.dat") & 0777, 0666 & ~CurrentUmask());
    EXPECT_EQ(HiddenEntries(dir), std::vector<std::string>{});
}

TEST(SafeWrite, ALinkIsWrittenThroughAndStays)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // name, where it points
        std::string output;                                     // the path written
        std::string target;                                     // the file that gets the bytes
        bool targetExists;
    };
    // A relative target counts from the folder that holds the link, not from the working folder:
    // "../c-real.dat" in assets means c-real.dat beside assets. In the last case the write has to
    // create the file at the place the link points to.
    const Case cases[] = {
        {"a link beside its target", {{"a.dat", "a-real.dat"}}, "a.dat", "a-real.dat", true},
        {"a link into another folder", {{"b.dat", "assets/b.dat"}}, "b.dat", "assets/b.dat", true},
        {"a link in a folder, relative to it",
         {{"assets/c.dat", "../c-real.dat"}},
         "assets/c.dat",
         "c-real.dat",
         true},
        {"a chain of two links",
         {{"d.dat", "d1.dat"}, {"d1.dat", "assets/d.dat"}},
         "d.dat",
         "assets/d.dat",
         true},
        {"a link whose target is missing",
         {{"e.dat", "assets/e-new.dat"}},
         "e.dat",
         "assets/e-new.dat",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "assets").c_str(), 0755), 0);
        if (c.targetExists)
            WriteBytes(dir / c.target, Content(3, 100));
        // The target is stored as the text given, which is why the links can later be checked by
        // comparing that text.
        for (const auto &[name, to] : c.links)
            ASSERT_EQ(::symlink(to.c_str(), (dir / name).c_str()), 0);
        const Bytes fresh = Content(4);

        const FileResult result = WriteFileSafely(dir / c.output, Parts(fresh));

        ASSERT_TRUE(result.ok()) << result.reason;
        EXPECT_EQ(ReadBytes(dir / c.target), fresh);
        for (const auto &[name, to] : c.links)
            EXPECT_EQ(LinkOf(dir / name), to) << name << " is still the same link";
        EXPECT_EQ(HiddenEntries(dir), std::vector<std::string>{});
        // The link and its target can lie in different folders, so both are searched for a
        // leftover temporary file.
        EXPECT_EQ(HiddenEntries(dir, "assets"), std::vector<std::string>{});
    }
}

TEST(SafeWrite, DevicesAndFifosAreWrittenDirectlyOtherKindsAreRefused)
{
    TempDir dir;
    const Bytes fresh = Content(5);
    // A FIFO with a reader gets the bytes and stays a FIFO. The reader is there before the
    // write, and the bytes fit into the FIFO's buffer until they are read.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer, and this thread is
    // the one that writes afterwards.
    const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const FileResult toFifo = WriteFileSafely(dir / "pipe", Parts(fresh));
    EXPECT_TRUE(toFifo.ok()) << toFifo.reason;
    // One byte more than was sent, so that a surplus byte would show in the count that read
    // returns.
    Bytes received(fresh.size() + 1);
    EXPECT_EQ(::read(reader, received.data(), received.size()), static_cast<ssize_t>(fresh.size()));
    received.resize(fresh.size());
    EXPECT_EQ(received, fresh);
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir / "pipe")));

    // A character device is written to, never replaced. Root makes its own null device, so
    // that a fault cannot replace the system's.
    const std::string null = IsRoot() ? dir / "null" : "/dev/null";
    if (IsRoot()) {
        ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    EXPECT_TRUE(WriteFileSafely(null, Parts(fresh)).ok());
    EXPECT_TRUE(S_ISCHR(ModeOf(null)));

    // A socket is neither; binding makes one in the folder.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket";
    // The path must be shorter than sun_path, so that at least one of the zeros from the
    // initialisation stays behind it as its end.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    WriteBytes(dir / "folder/inside", Content(6, 10));
    struct Refusal
    {
        std::string path;
        const char *reason;
    };
    // The first three are refused for their kind. The full device is of a kind that is written to;
    // there it is the write that fails, and the system's message is passed on.
    std::vector<Refusal> refusals{
        {dir / "socket", "Is a socket"},
        {dir / "folder", "Is a directory"},
        {dir / "folder/", "Is a directory"},
        {IsRoot() ? dir / "null-full" : "/dev/full", "No space left on device"},
    };
    // The nodes are made before the snapshot is taken, so they do not count as changes.
    if (IsRoot()) {
        ASSERT_EQ(::mknod((dir / "null-full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
        ASSERT_EQ(::mknod((dir / "disk").c_str(), S_IFBLK | 0600, ::makedev(7, 200)), 0);
        refusals.push_back({dir / "disk", "Is a block device"});
    }
    const auto before = Snapshot(dir.path());
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.path);
        FaultyWrites writes;
        // Waiting is counted in writes.waited instead of taking real time. It must stay at zero
        // here: waiting is for a FIFO that may still find a reader, and none of these outputs gets
        // better with time.
        writes.ownClock = true;
        const FileResult result = WriteFileSafely(r.path, Parts(fresh), {}, writes);
        EXPECT_EQ(writes.waited.count(), 0) << "refused at once";
        EXPECT_FALSE(result.ok());
        // The path comes back as the caller spelt it, with the closing slash of "folder/".
        EXPECT_EQ(result.path, r.path);
        EXPECT_EQ(result.reason, r.reason);
    }
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), std::vector<std::string>{});
    ::close(sock);
}

TEST(SafeWrite, AFifoIsGivenFiveSecondsToFindItsReader)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Bytes content = Content(5);
    {
        // Nobody reads: refused once five seconds have passed (on a clock of the test's own),
        // tried all along.
        FaultyWrites writes;
        writes.ownClock = true;
        const FileResult result = WriteFileSafely(fifo, Parts(content), {}, writes);
        EXPECT_EQ(result.path, fifo);
        EXPECT_EQ(result.reason, "no program reads the FIFO");
        // The writer must not give up before five seconds and must stop less than 100 ms after
        // them. At least 100 tries in under 5100 ms means one about every 51 ms or more often.
        EXPECT_GE(writes.waited, std::chrono::milliseconds(5000));
        EXPECT_LT(writes.waited, std::chrono::milliseconds(5100));
        EXPECT_GE(writes.calls(FaultyWrites::Step::Direct), 100);
    }
    // A reader that opens the FIFO a moment after the writer gets all of it, every time.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Bytes received;
        // Only this thread touches received until the join below; the test reads it after that, so
        // no lock is needed.
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Without blocking, so that a writer that never comes ends the wait.
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // Up to ten seconds for the first bytes, longer than the five that the writer waits
            // for a reader.
            pollfd ready{fd, POLLIN, 0};
            // Clearing the flags makes the reads block again. Otherwise a read between two parts
            // of the content could fail with EAGAIN and end the loop early.
            if (fd >= 0 && ::poll(&ready, 1, 10000) > 0 && ::fcntl(fd, F_SETFL, 0) == 0) {
                char buffer[4096];
                // read returns 0 once the writer has closed its end and the buffer is empty, which
                // ends the loop.
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    received.insert(received.end(), buffer, buffer + n);
            }
            ::close(fd);
        });
        // Runs on the real clock. For the first 300 ms or so there is no reader, so this write
        // succeeds only by trying again.
        const FileResult result = WriteFileSafely(fifo, Parts(content));
        reader.join();
        EXPECT_TRUE(result.ok()) << result.reason;
        EXPECT_EQ(received, content);
    }
}

TEST(SafeWrite, AnInputOfTheConversionIsNeverAnOutputByAnyName)
{
    TempDir dir;
    const Bytes drawing = Content(7, 8192);
    WriteBytes(dir / "img0.FNT", drawing);
    ASSERT_EQ(::link((dir / "img0.FNT").c_str(), (dir / "hard.FNT").c_str()), 0);
    ASSERT_EQ(::symlink("img0.FNT", (dir / "img0.dat").c_str()), 0);
    // The input is known by its file id and not by a path, which is how the hard link, the
    // symbolic link and the spelling with "/./" can all be recognised as the same file.
    const std::vector<FileId> inputs{IdOfPath(dir / "img0.FNT")};
    const auto before = Snapshot(dir.path());

    for (const std::string &path :
         {dir / "img0.FNT", dir / "hard.FNT", dir / "img0.dat", dir.path() + "/./img0.FNT"}) {
        SCOPED_TRACE(path);
        // The temporary from Content(8) lives until the end of this statement, so the parts stay
        // valid during the call.
        const FileResult result = WriteFileSafely(path, Parts(Content(8)), inputs);
        EXPECT_EQ(result.error, ErrorIsInputFile);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.reason, "It is an input file of this conversion");
    }
    // A descriptor open on the input, as standard output redirected to it would be.
    const int fd = ::open((dir / "img0.FNT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    OutputBatch batch;
    batch.protect(inputs[0]);
    const Bytes fresh = Content(9);
    // This output could be written by itself. It must not appear all the same, because the batch's
    // other output is the input file; the comparison with the snapshot would show it as a change.
    batch.add(dir / "other.dat", Parts(fresh));
    batch.addDescriptor(fd, "standard output", Parts(fresh));
    EXPECT_EQ(batch.commit().error, ErrorIsInputFile);
    ::close(fd);

    EXPECT_EQ(Changes(before, Snapshot(dir.path())), std::vector<std::string>{})
        << "refused before anything was written";
}

TEST(SafeWrite, ABatchChangesNoFileUnlessAllOfItsFilesCanBeWritten)
{
    TempDir dir;
    // Old and new contents differ in bytes and, for the second file, in length, so a file that was
    // replaced or cut short cannot pass for the old one.
    const Bytes oldDat = Content(10), oldPng = Content(11, 3000);
    const Bytes newDat = Content(12), newPng = Content(13, 2000);
    struct Case
    {
        const char *what;
        std::function<void(FaultyFileSystem &)> fault;
        std::string second;  // the second output's name
        const char *failing; // the output that fails, nullptr: none
    };
    // With 6000 bytes of space the first output has to fit and the 2000 bytes of the second must
    // no longer do so. "./out.dat" is the first output spelt differently. The case that succeeds
    // shows that the failures come from the faults and not from the set-up.
    const Case cases[] = {
        {"the second file's write fails", [](FaultyFileSystem &fs) { fs.diskSpace = 6000; },
         "out.png", "out.png"},
        {"the second file's temporary file cannot be made",
         [](FaultyFileSystem &fs) { fs.fail(FaultyFileSystem::Call::Open, EACCES, 2); }, "out.png",
         "out.png"},
        {"the second output is a full device", [](FaultyFileSystem &) {},
         IsRoot() ? "full" : "/dev/full", IsRoot() ? "full" : "/dev/full"},
        {"both outputs are one file", [](FaultyFileSystem &) {}, "./out.dat", "./out.dat"},
        {"both files can be written", [](FaultyFileSystem &) {}, "out.png", nullptr},
    };
    if (IsRoot()) {
        ASSERT_EQ(::mknod((dir / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files get their old contents again in every round, so no case depends on the one
        // before it.
        WriteBytes(dir / "out.dat", oldDat);
        WriteBytes(dir / "out.png", oldPng);
        const auto before = Snapshot(dir.path());
        FaultyFileSystem fs;
        c.fault(fs);
        // An absolute path such as /dev/full is taken as it is; other names, root's own device
        // among them, lie in the test's folder.
        const std::string second = c.second.starts_with('/') ? c.second : dir / c.second;

        FileResult result;
        {
            // Declared before the batch, which uses it by reference, and so destroyed after it.
            // The block ends both before the open descriptors are counted.
            const auto writes = WritesThrough(fs);
            OutputBatch batch(*writes);
            batch.add(dir / "out.dat", Parts(newDat));
            batch.add(second, {{newPng.data(), newPng.size()}});
            result = batch.commit();
        }

        EXPECT_EQ(fs.openDescriptors(), 0);
        if (c.failing == nullptr) {
            ASSERT_TRUE(result.ok()) << result.reason;
            EXPECT_EQ(ReadBytes(dir / "out.dat"), newDat);
            EXPECT_EQ(ReadBytes(dir / "out.png"), newPng);
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.path, second);
            // The snapshot covers the whole folder: the first output must still have its old bytes
            // even though nothing was wrong with it, and no temporary file may be left.
            EXPECT_EQ(Changes(before, Snapshot(dir.path())), std::vector<std::string>{});
        }
    }
}

TEST(SafeWrite, OneNewFileNamedTwiceByAnySpellingIsRefused)
{
    TempDir dir;
    // "here" leads back to the folder itself, so here/new.dat is new.dat; "dangling" is a link to
    // the same name. As new.dat does not exist yet, there is no file id by which the two outputs
    // could be found to be one.
    std::filesystem::create_directory_symlink(".", dir / "here");
    std::filesystem::create_symlink("new.dat", dir / "dangling");
    const Bytes content = Content(3);
    for (const std::string &second : {dir / "here/new.dat", dir / "dangling"}) {
        SCOPED_TRACE(second);
        OutputBatch batch;
        batch.add(dir / "new.dat", Parts(content));
        batch.add(second, Parts(content));
        const FileResult result = batch.commit();
        EXPECT_EQ(result.error, ErrorWrittenTwice);
        EXPECT_EQ(result.path, second);
        // Just the two links: new.dat was not created under either spelling.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling", "here"}));
    }
}

TEST(SafeWrite, AStreamedOutputIsCompleteBeforeAnyoneSeesIt)
{
    TempDir dir;
    const Bytes old = Content(1, 100);
    const Bytes content = Content(2, 70000);
    // Piece i begins at byte i * 10000; seven of them make up the 70000 bytes.
    const auto piece = [&](int i) { return content.data() + i * 10000; };
    WriteBytes(dir / "report.json", old);

    // A file: written to its temporary file as it comes, named when complete.
    {
        OutputBatch batch;
        // The returned number names this output in later calls of append. Prepare comes first, as
        // it opens what append writes to.
        const std::size_t stream = batch.addStream(dir / "report.json");
        ASSERT_TRUE(batch.prepare().ok());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(batch.append(stream, piece(i), 10000).ok());
        // Halfway through, readers of the name still find the old report, while the 30000 bytes so
        // far are already in the temporary file and not just held in memory.
        EXPECT_EQ(ReadBytes(dir / "report.json"), old);
        EXPECT_EQ(ReadBytes(FirstTemporaryName(dir / "report.json")),
                  Bytes(content.begin(), content.begin() + 30000));
        for (int i = 3; i < 7; ++i)
            ASSERT_TRUE(batch.append(stream, piece(i), 10000).ok());
        ASSERT_TRUE(batch.commit().ok());
    }
    EXPECT_EQ(ReadBytes(dir / "report.json"), content);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.json"});

    // Given up: the old file stays, nothing else.
    {
        OutputBatch batch;
        const std::size_t stream = batch.addStream(dir / "report.json");
        ASSERT_TRUE(batch.prepare().ok());
        // The batch ends here without a commit. The appended bytes differ from the current report,
        // so a wrongly finished write would be seen below.
        ASSERT_TRUE(batch.append(stream, old.data(), old.size()).ok());
    }
    EXPECT_EQ(ReadBytes(dir / "report.json"), content);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.json"});

    // A FIFO and a descriptor get nothing until the end, then all of it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The reader is opened before the batch is prepared, so the FIFO has one from the start and
    // the test need not wait for it.
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int pipeEnds[2];
    // Both ends are non-blocking, so that reading the still empty pipe returns at once instead of
    // hanging the test.
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
    {
        OutputBatch batch;
        const std::size_t toFifo = batch.addStream(dir / "fifo");
        const std::size_t toPipe = batch.addStream("the pipe", pipeEnds[1]);
        ASSERT_TRUE(batch.prepare().ok());
        for (const std::size_t stream : {toFifo, toPipe})
            ASSERT_TRUE(batch.append(stream, content.data(), 1000).ok());
        char byte;
        // Without data read gives 0 if no writer has the FIFO open and -1 if one has; both count
        // as "nothing yet".
        EXPECT_LT(::read(reader, &byte, 1), 1);
        EXPECT_LT(::read(pipeEnds[0], &byte, 1), 1);
        ASSERT_TRUE(batch.commit().ok());
    }
    for (const int fd : {reader, pipeEnds[0]}) {
        // Twice the expected size, so that content sent twice would be noticed.
        Bytes received(2000);
        const ssize_t n = ::read(fd, received.data(), received.size());
        received.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        EXPECT_EQ(received, Bytes(content.begin(), content.begin() + 1000));
        ::close(fd);
    }
    ::close(pipeEnds[1]);
}

TEST(SafeWrite, TemporaryFilesOfKilledWritersGoThoseOfLiveWritersStay)
{
    TempDir dir;
    const std::string output = dir / "scene.dat";
    const std::string first = FirstTemporaryName(output);
    EXPECT_EQ(first, dir / ".scene.dat.trelk-000000");
    // Sets the access and the modification time to an hour ago, for the cases where age could
    // decide.
    const auto makeOld = [](const std::string &path) {
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    WriteBytes(output, Content(14));
    // Left behind by writers that were killed: the first name and another one.
    WriteBytes(first, Content(15, 300));
    // Neither of the two is made old: they have only just been written, yet must go, because no
    // process has them open.
    WriteBytes(dir / ".scene.dat.trelk-Q7x2Lp", Content(16, 200));
    // Not temporary files of scene.dat, however old and closed: the user's own files among
    // them, whose names are as long as a temporary file's once was.
    const std::vector<std::string> others{
        ".other.dat.trelk-000000", ".scene.dat.backup",        ".scene.dat.orig01",
        ".scene.dat.trelk-00000.", ".scene.dat.trelk-1234567", ".scene.dat.trelk_000000",
        "scene.dat.trelk-000000",
    };
    for (const std::string &name : others) {
        WriteBytes(dir / name, Content(17, 10));
        makeOld(dir / name);
    }
    const auto othersStay = [&] {
        for (const std::string &name : others)
            EXPECT_EQ(ReadBytes(dir / name), Content(17, 10)) << name;
    };

    const Bytes fresh = Content(20);
    ASSERT_TRUE(WriteFileSafely(output, Parts(fresh)).ok());
    EXPECT_EQ(ReadBytes(output), fresh);
    // What may remain is exactly the user's files and the output; both killed writers' files are
    // missing from the list.
    std::vector<std::string> expected = others;
    expected.push_back("scene.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    othersStay();

    // A writer that runs now holds its temporary file open: it is left alone, and this write
    // takes another name.
    WriteBytes(first, Content(21, 300));
    // Kept open across the next write, which stands in for a second writer at work. The file is as
    // fresh or old as those removed above; the open descriptor makes the difference.
    const int live = ::open(first.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    const Bytes again = Content(22);
    ASSERT_TRUE(WriteFileSafely(output, Parts(again)).ok());
    EXPECT_EQ(ReadBytes(output), again);
    EXPECT_EQ(ReadBytes(first), Content(21, 300));
    // Six of the seven other names begin with a full stop, and the live writer's file makes seven.
    EXPECT_EQ(HiddenEntries(dir).size(), 7u) << "no temporary file of this write is left";
    ::close(live);

    // Where the system cannot say whether a file is open (leases not allowed), an old one is
    // taken as abandoned and a recent one is not.
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "an hour old" : "a second old");
        // Written anew in each round, which also makes its time recent; only the second round then
        // sets it back an hour.
        WriteBytes(first, Content(23, 300));
        if (old)
            makeOld(first);
        FaultyFileSystem fs;
        // Every question whether the file is open now fails with EACCES, which leaves its age as
        // the only sign.
        fs.fail(FaultyFileSystem::Call::Fcntl, EACCES);
        ASSERT_TRUE(WriteFileSafely(output, Parts(fresh), {}, *WritesThrough(fs)).ok());
        EXPECT_EQ(Exists(first), !old);
        othersStay();
    }
}

TEST(SafeWrite, NamesOfAnyAllowedLengthGetATemporaryFileBesideThem)
{
    TempDir dir;
    // A name of the greatest length leaves no room for the full stop and the ending that a
    // temporary name adds.
    const std::string longest(NAME_MAX, 'n');
    const Bytes fresh = Content(24);
    for (const bool exists : {false, true}) {
        if (exists)
            WriteBytes(dir / longest, Content(25));
        ASSERT_TRUE(WriteFileSafely(dir / longest, Parts(fresh)).ok());
        EXPECT_EQ(ReadBytes(dir / longest), fresh);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{longest});
    }
    // The temporary name is cut to fit exactly: one byte more and the system would refuse it with
    // ENAMETOOLONG.
    EXPECT_EQ(NameOf(FirstTemporaryName(dir / longest)).size(), static_cast<std::size_t>(NAME_MAX));
}

TEST(SafeWrite, WritersOfOneFileAtOnceNeverClash)
{
    TempDir dir;
    const std::string output = dir / "shared.dat";
    constexpr int Writers = 4;
    constexpr int Writes = 40;
    std::vector<Bytes> contents;
    for (int w = 0; w < Writers; ++w)
        contents.push_back(Content(static_cast<std::uint8_t>(30 + w)));
    std::atomic<int> failures{0};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        // w is captured by value, since the loop changes it while the threads run; the rest is
        // shared by reference and outlives them because of the joins below.
        threads.emplace_back([&, w] {
            for (int i = 0; i < Writes; ++i) {
                if (!WriteFileSafely(output, Parts(contents[static_cast<std::size_t>(w)])).ok())
                    ++failures;
                // Reads while the other writers replace the file. Which content it finds is open,
                // but it has to be one of the four in full, never a mixture or an empty file.
                const Bytes seen = ReadBytes(output);
                if (std::find(contents.begin(), contents.end(), seen) == contents.end())
                    torn = true;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(torn) << "a reader saw a file that no writer wrote whole";
    // After 4 * 40 = 160 writes no temporary file may be left, even though the writers met each
    // other's while clearing up.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.dat"});
}

TEST(SafeWrite, ANewFileTakesTheModeThatTheFileCreationMaskGives)
{
    TempDir dir;
    const Bytes content = Content(50);
    // The mask is the whole process's, so it is put back at the end for the tests that follow.
    const mode_t previous = ::umask(022);
    for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        FaultyFileSystem fs;
        // The test's file system keeps a mask of its own, which has to agree with the real one.
        fs.mask = mask;
        // A name for each mask, in decimal: new2, new18 and new63. The first write therefore
        // creates the file in every round.
        const std::string path = dir / ("new" + std::to_string(mask));
        ASSERT_TRUE(WriteFileSafely(path, Parts(content), {}, *WritesThrough(fs)).ok());
        // 0664 for the mask 002, 0644 for 022 and 0600 for 077.
        EXPECT_EQ(ModeOf(path) & 0777, 0666 & ~mask);
        // Replaced under the same mask: the bits it had, whatever the mask takes away.
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        ASSERT_TRUE(WriteFileSafely(path, Parts(content), {}, *WritesThrough(fs)).ok());
        // Under the mask 077 a mode treated as a new file's would come out as 0600 and not 0664.
        EXPECT_EQ(ModeOf(path) & 0777, 0664u);
    }
    ::umask(previous);
}

TEST(SafeWrite, AStreamedOutputKeepsTheOldFileWhenItsFileSystemReportsALostWriteAtClose)
{
    TempDir dir;
    const Bytes old = Content(51, 300);
    WriteBytes(dir / "report.json", old);
    FaultyFileSystem fs;
    fs.fail(FaultyFileSystem::Call::Fstatfs, ENOSYS); // a file system it cannot tell: as NFS
    FileResult result;
    {
        const auto writes = WritesThrough(fs);
        OutputBatch batch(*writes);
        const std::size_t stream = batch.addStream(dir / "report.json");
        ASSERT_TRUE(batch.prepare().ok());
        const Bytes content = Content(52, 4000);
        ASSERT_TRUE(batch.append(stream, content.data(), content.size()).ok());
        // Set only now, so that preparing and appending succeed and the first close to fail is one
        // made during the commit.
        fs.fail(FaultyFileSystem::Call::Close, EIO);
        result = batch.commit();
    }
    EXPECT_EQ(result.error, EIO);
    // The error must come to light before the new file takes the name; after that the old report
    // could not be brought back.
    EXPECT_EQ(ReadBytes(dir / "report.json"), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.json"});
    EXPECT_EQ(fs.openDescriptors(), 0);
}
