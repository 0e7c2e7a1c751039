#include "app/set_files.h"

#include "platform/read_file.h"

#include <algorithm>
#include <vector>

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
