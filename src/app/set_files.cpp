#include "app/set_files.h"

#include "app/local_paths.h"
#include "platform/file_names.h"
#include "platform/read_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>
#include <vector>

std::array<std::string, 3> SetFilePaths(const std::string &picked)
{
    std::array<std::string, 3> paths;
    const char *const extensions[] = {".FNT", ".SCR", ".COL"};
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i] = FindFileIgnoringCase(ChangeFileExt(picked, extensions[i]));
    return paths;
}

DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs)
{
    // One open that never blocks and accepts regular files only: a FIFO or a device put in
    // the file's place can never hang the window.
    InputFile file(path, fs);
    if (!file.isOpen())
        return DiskState::Missing;
    if (file.size() != static_cast<std::int64_t>(expected.size()))
        return DiskState::Changed;
    std::vector<std::uint8_t> bytes(expected.size());
    if (!file.readAll(bytes.data(), bytes.size()).ok())
        return DiskState::Changed; // shrank while being read
    return std::equal(expected.begin(), expected.end(), bytes.begin()) ? DiskState::Same
                                                                       : DiskState::Changed;
}

FileWatch::FileWatch(QObject *parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &FileWatch::Changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::fileSeen);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::folderSeen);
}

void FileWatch::Watch(const QStringList &files)
{
    settle_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    files_ = files;
    files_.removeDuplicates();
    watchedIds_.assign(static_cast<std::size_t>(files_.size()), std::nullopt);
    QStringList folders;
    for (const QString &file : std::as_const(files_)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!folders.isEmpty())
        watcher_.addPaths(folders);
    rewatch();
}

void FileWatch::fileSeen()
{
    rewatch();
    settle_.start();
}

void FileWatch::folderSeen()
{
    // Every file written in the folder changes it, the window's own NAME.dat for one: only a
    // watched file that is missing, back or replaced counts, so that other files neither
    // cause a check nor keep putting one off.
    if (rewatch())
        settle_.start();
}

bool FileWatch::rewatch()
{
    // A file replaced by a rename (as editors save), or removed, drops out of the watch or
    // leaves it watching the old file: the file of that name is watched again as soon as
    // there is one.
    bool moved = false;
    QStringList again;
    const QStringList watched = watcher_.files();
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const QString &file = files_[i];
        std::optional<FileId> &watchedId = watchedIds_[static_cast<std::size_t>(i)];
        struct stat st
        {
        };
        if (::stat(LocalPath(file).c_str(), &st) != 0) {
            watchedId.reset();
            moved = true;
            continue;
        }
        if (watchedId == IdOf(st) && watched.contains(file))
            continue;
        if (watched.contains(file))
            watcher_.removePath(file);
        again.append(file);
        watchedId = IdOf(st);
        moved = true;
    }
    if (!again.isEmpty())
        watcher_.addPaths(again);
    return moved;
}
