#pragma once

#include "platform/file_system.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The font, screen and colour file of the export set that picked belongs to, as the loader
/// finds them: the picked path with ".FNT", ".SCR" and ".COL", or where such a file is
/// missing, one whose name differs from it in case only.
std::array<std::string, 3> SetFilePaths(const std::string &picked);

enum class DiskState {
    Same,    // a regular file with exactly the expected bytes
    Changed, // a regular file of another size or with other bytes
    Missing, // no regular file there (gone, or a folder or device in its place)
};

/// Compares the file at path with the bytes that were read from it: one open that never
/// blocks, then its size, then its bytes.
DiskState CompareWithDisk(const std::string &path, std::span<const std::uint8_t> expected,
                          FileSystem &fs = RealFileSystem());

/// Watches files for changes, including their replacement by a rename (as editors save) and
/// their removal, by watching their folders too; other files in the folders are no concern.
/// Changed comes once the files have been quiet for SettleMilliseconds after the last change,
/// so that a set written file by file is seen whole.
class FileWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int SettleMilliseconds = 250;

    explicit FileWatch(QObject *parent = nullptr);

    /// Watches these files (replacing the ones watched before); none stops watching.
    void Watch(const QStringList &files);
    /// Gives Changed again after the settling time, for a change that could not be handled.
    void Retry() { settle_.start(); }

signals:
    void Changed();

private:
    void fileSeen();
    void folderSeen();
    /// Watches again each file that is back or was replaced since it was watched; whether
    /// any was, or is missing.
    bool rewatch();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QStringList files_;
    /// The file that each of files_ was when it was watched; none while it is missing.
    std::vector<std::optional<FileId>> watchedIds_;
};
