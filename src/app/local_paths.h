#pragma once

#include <QFile>
#include <QString>
#include <string>

/// The text of a file path as the file routines take it, and back.
inline std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString DisplayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
