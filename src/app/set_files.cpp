#include "app/set_files.h"

#include "platform/file_names.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

std::array<std::string, 3> SetFilePaths(const std::string &picked)
{
    std::array<std::string, 3> paths;
    const char *const extensions[] = {".FNT", ".SCR", ".COL"};
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i] = FindFileIgnoringCase(ChangeFileExt(picked, extensions[i]));
    return paths;
}

DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const QFileInfo info(name);
    // Only regular files are read, so that a FIFO or a device can never hang the window.
    if (!info.isFile())
        return DiskState::Missing;
    if (info.size() != static_cast<qint64>(expected.size()))
        return DiskState::Changed;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return DiskState::Missing;
    const QByteArray bytes = file.read(static_cast<qint64>(expected.size()) + 1);
    const bool same = bytes.size() == static_cast<qsizetype>(expected.size()) &&
                      std::equal(expected.begin(), expected.end(),
                                 reinterpret_cast<const std::uint8_t *>(bytes.constData()));
    return same ? DiskState::Same : DiskState::Changed;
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
