#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>

// Paths are the system's bytes, which need not be UTF-8; the window holds them as text. A byte
// that is not part of valid UTF-8 becomes the unpaired surrogate U+DC00 + byte in the text (it
// shows as a replacement character) and that byte again in the path, so that every name
// survives the way through the window's fields and back.

/// The text of a path of the system.
QString DisplayPath(const std::string &path);

/// The path of the system that text names. Where no such file exists and the text holds
/// U+FFFD, as the open dialog shows a name that is not UTF-8, the one file of the folder whose
/// name shows as that text is taken.
std::string LocalPath(const QString &path);

/// path made absolute from the current folder, "." and ".." steps taken out, every byte kept.
QString AbsolutePath(const QString &path);

/// The path of a local file URL (a drop) as text, every byte of the name kept; empty for a URL
/// that is no local file.
QString DroppedPath(const QUrl &url);
