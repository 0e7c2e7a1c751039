#include "app/local_paths.h"

#include "platform/file_names.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <vector>

namespace {

constexpr char16_t EscapeBase = 0xDC00; // U+DC80-U+DCFF stand for the bytes 0x80-0xFF

/// The length of the valid UTF-8 sequence at text[at], or 0 where none starts there.
std::size_t sequenceLength(const std::string &text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

QString DisplayPath(const std::string &path)
{
    QString text;
    std::size_t start = 0; // of the valid run not yet added
    std::size_t at = 0;
    while (at < path.size()) {
        if (const std::size_t length = sequenceLength(path, at); length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(path.data() + start, static_cast<qsizetype>(at - start));
        text += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(path[at])));
        start = ++at;
    }
    text += QString::fromUtf8(path.data() + start, static_cast<qsizetype>(at - start));
    return text;
}

std::string LocalPath(const QString &text)
{
    std::string path;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool pairedHigh = QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                                QChar::isLowSurrogate(text[i + 1].unicode());
        if (pairedHigh) {
            ++i;
            continue;
        }
        if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            path += text.mid(start, i - start).toUtf8().toStdString();
            path += static_cast<char>(unit - EscapeBase);
            start = i + 1;
        }
    }
    path += text.mid(start).toUtf8().toStdString();

    struct stat st
    {
    };
    if (!text.contains(QChar::ReplacementCharacter) ||
        RealFileSystem().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return path;
    // A name that the open dialog could only show: the folder's one file that shows so.
    const QString wanted = QFileInfo(text).fileName();
    std::vector<std::string> names;
    if (RealFileSystem().listFolder(FolderOf(path).c_str(), names) != 0)
        return path;
    std::string found;
    for (const std::string &name : names) {
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) == wanted) {
            if (!found.empty())
                return path; // more than one: none can be told apart
            found = name;
        }
    }
    return found.empty() ? path : path.substr(0, path.size() - NameOf(path).size()) + found;
}

QString AbsolutePath(const QString &path)
{
    // QFileInfo would pass the name through the system's encoding and lose such bytes.
    return QDir::cleanPath(
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

QString DroppedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The URL keeps every byte of the name percent-encoded; toLocalFile() would decode it as
    // UTF-8 and replace what is not.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return DisplayPath(bytes.toStdString());
}
