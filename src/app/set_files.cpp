#include "app/set_files.h"

#include "platform/file_names.h"
#include "platform/read_file.h"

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
