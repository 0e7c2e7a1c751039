/*
 * Takes paths apart as plain text, without asking the file system whether anything exists. The
 * functions that split a path share lastSeparator, so they agree on where the last name begins.
 * SetNameOf builds on NameOf and on the same ASCII case folding that the comparison and
 * AsciiLowerCase use.
 */
#include "platform/file_names.h"

#include <algorithm>
#include <string_view>

namespace {

#ifdef _WIN32
constexpr std::string_view Separators = "/\\:"; // "C:name" is name in drive C's folder
/// Windows reads "scene.SCR. " as "scene.SCR".
constexpr bool TrailingDotsAndSpacesIgnored = true;
#else
constexpr std::string_view Separators = "/";
constexpr bool TrailingDotsAndSpacesIgnored = false;
#endif

std::size_t lastSeparator(const std::string &path)
{
    return path.find_last_of(Separators.data(), std::string::npos, Separators.size());
}

} // namespace

std::string ChangeFileExt(const std::string &path, const std::string &extension)
{
    const auto dot = path.rfind('.');
    const auto slash = lastSeparator(path);
    // In "a.b/c" the full stop is at 1 and the separator at 3, so the full stop belongs to the
    // folder and the extension is appended: "a.b/c.COL".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = lastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    if (path[slash] == ':') // "C:name"
        return path.substr(0, slash + 1);
    // The root keeps its separator: "/" or "C:\\".
    const bool root = slash == 0 || (slash == 2 && path[1] == ':' && Separators.size() > 1);
    // "/a/b" also has its last separator at 2, but no ':' at 1, so it gives "/a".
    return root ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SetNameOf(const std::string &given)
{
    // The file as the system reads its name.
    std::string file = given;
    const std::string last = NameOf(given);
    if (TrailingDotsAndSpacesIgnored && last != "." && last != "..") {
        const std::size_t end = last.find_last_not_of(". ");
        // "scene.SCR. " has 11 bytes and end is 8, so 11 - 8 - 1 = 2 bytes go. A name of nothing
        // but full stops and spaces has no end and stays whole.
        if (end != std::string::npos)
            file.resize(file.size() - (last.size() - end - 1));
    }
    const std::string name = NameOf(file);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return file;
    // The view points into name, which must stay unchanged while the loop runs.
    const std::string_view extension = std::string_view(name).substr(dot);
    for (const char *ours : SetExtensions) {
        if (SameNameIgnoringCase(extension, ours))
            return file.substr(0, file.size() - extension.size());
    }
    return file;
}

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes b's length on trust and would read
    // past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = asciiLower(c);
    return lower;
}
