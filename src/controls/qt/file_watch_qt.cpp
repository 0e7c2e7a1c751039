#include "controls/file_watch.h"
#include "controls/qt/qt_backend.h"
#include "platform/file_info.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>
#include <optional>

struct TFileWatch::Native
{
    QFileSystemWatcher watcher;
    QTimer settle;
    /// The files watched, as paths and as Qt's text of them.
    std::vector<std::string> paths;
    QStringList files;
    /// The file that each of files was when it was watched; none while it is missing.
    std::vector<std::optional<FileId>> watchedIds;

    /// Watches again each file that is back or was replaced since it was watched; whether
    /// any was, or is missing.
    bool rewatch();
};

bool TFileWatch::Native::rewatch()
{
    // A file replaced by a rename (as editors save), or removed, drops out of the watch or
    // leaves it watching the old file: the file of that name is watched again as soon as
    // there is one.
    bool moved = false;
    QStringList again;
    const QStringList watched = watcher.files();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        std::optional<FileId> &watchedId = watchedIds[static_cast<std::size_t>(i)];
        const std::optional<FileInfo> info = InfoOf(paths[static_cast<std::size_t>(i)]);
        if (!info) {
            watchedId.reset();
            moved = true;
            continue;
        }
        if (watchedId == info->id && watched.contains(file))
            continue;
        if (watched.contains(file))
            watcher.removePath(file);
        again.append(file);
        watchedId = info->id;
        moved = true;
    }
    if (!again.isEmpty())
        watcher.addPaths(again);
    return moved;
}

TFileWatch::TFileWatch()
    : native_(std::make_unique<Native>())
{
    Native &watch = *native_;
    watch.settle.setSingleShot(true);
    watch.settle.setInterval(SettleMilliseconds);
    QObject::connect(&watch.settle, &QTimer::timeout, &watch.settle, [this] {
        if (OnChange)
            OnChange();
    });
    QObject::connect(&watch.watcher, &QFileSystemWatcher::fileChanged, &watch.watcher, [this] {
        native_->rewatch();
        native_->settle.start();
    });
    QObject::connect(&watch.watcher, &QFileSystemWatcher::directoryChanged, &watch.watcher, [this] {
        // Every file written in the folder changes it, the window's own
        // NAME.dat for one: only a watched file that is missing, back or
        // replaced counts, so that other files neither cause a check nor keep
        // putting one off.
        if (native_->rewatch())
            native_->settle.start();
    });
}

TFileWatch::~TFileWatch() = default;

void TFileWatch::Watch(const std::vector<std::string> &files)
{
    Native &watch = *native_;
    watch.settle.stop();
    if (!watch.watcher.files().isEmpty())
        watch.watcher.removePaths(watch.watcher.files());
    if (!watch.watcher.directories().isEmpty())
        watch.watcher.removePaths(watch.watcher.directories());
    watch.paths.clear();
    watch.files.clear();
    for (const std::string &file : files) {
        const QString text = DisplayPath(file);
        if (watch.files.contains(text))
            continue;
        watch.paths.push_back(file);
        watch.files.append(text);
    }
    watch.watchedIds.assign(watch.paths.size(), std::nullopt);
    QStringList folders;
    for (const QString &file : std::as_const(watch.files)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!folders.isEmpty())
        watch.watcher.addPaths(folders);
    watch.rewatch();
}

void TFileWatch::Retry()
{
    native_->settle.start();
}
