#include "app/set_files.h"

#include "platform/file_names.h"
#include "platform/read_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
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
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::seen);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::seen);
}

void FileWatch::Watch(const QStringList &files)
{
    settle_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    files_ = files;
    QStringList folders;
    for (const QString &file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!folders.isEmpty())
        watcher_.addPaths(folders);
    seen();
    settle_.stop();
}

void FileWatch::seen()
{
    // A file replaced by a rename, or removed, drops out of the watch: it is watched again
    // under its name as soon as there is a file of that name.
    QStringList again;
    const QStringList watched = watcher_.files();
    for (const QString &file : files_) {
        if (!watched.contains(file) && QFileInfo::exists(file))
            again.append(file);
    }
    if (!again.isEmpty())
        watcher_.addPaths(again);
    settle_.start();
}
