/*
 * Appends each extension to a set's name to make its three paths, then resolves them one by one,
 * so index i means the same file in both arrays.
 */
#include "core/export_set.h"

#include "platform/file_names.h"

std::array<std::string, 3> SetFileNames(const std::string &name)
{
    std::array<std::string, 3> paths;
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i] = name + SetExtensions[i];
    return paths;
}

std::array<std::string, 3> FindSetFiles(const std::string &name, FileSystem &fs)
{
    std::array<std::string, 3> paths = SetFileNames(name);
    for (std::string &path : paths)
        path = FindFileIgnoringCase(path, fs);
    return paths;
}
