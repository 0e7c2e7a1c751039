#pragma once

// What the writer's contract table needs of each system: links, a device, a file held by
// another program, the read-only mark, what a replaced file keeps, and whether a temporary file
// is free for another writer to take. Each in tests/write_contract_support_{posix,win32}.cpp.

#include "platform/file_system.h"
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

/// size bytes made from seed: each seed gives other bytes.
inline Bytes Content(std::uint8_t seed, std::size_t size = 5206)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

/// The names below folder that a writer's name marks (".trelk-"), sorted.
inline std::vector<std::string> TemporaryNames(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Utf8Path(folder))) {
        const std::string name = Utf8Name(entry.path().filename());
        if (name.find(".trelk-") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Whether the file at path can be read and holds bytes (a file that its writer still holds
/// open on Windows cannot be read).
inline bool Holds(const std::string &path, const Bytes &bytes)
{
    try {
        return ReadBytes(path) == bytes;
    } catch (const std::exception &) {
        return false;
    }
}

/// Whether the system's names ignore letter case (Windows).
bool NamesIgnoreCase();

/// Makes link a symbolic link to target (as written, relative or not); false where the system
/// makes none (Wine).
bool MakeSymbolicLink(const std::string &link, const std::string &target);
bool MakeHardLink(const std::string &link, const std::string &target);

/// A character device that takes any bytes: /dev/null, NUL.
std::string NullDevice();

/// What the file at path is.
FileId IdOfFile(const std::string &path);

/// The file at path, open as another program has it: for reading, sharing reading and, with
/// shareDelete, deletion (Windows; on Linux every open shares all).
class HeldFile
{
public:
    HeldFile(const std::string &path, bool shareDelete = false);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool ok() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

/// A temporary file as a live writer has it: open for writing until it goes.
class LiveTemporary
{
public:
    explicit LiveTemporary(const std::string &path);
    ~LiveTemporary();
    LiveTemporary(const LiveTemporary &) = delete;
    LiveTemporary &operator=(const LiveTemporary &) = delete;
    bool ok() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

/// Whether another writer could take path for one that a killed writer left: open it for
/// itself (Windows) or get a lease on it (Linux).
bool FreeToTake(const std::string &path);

/// Marks the file read-only (permission bits 0444; the read-only attribute), and tells.
void MarkReadOnly(const std::string &path);
bool IsReadOnly(const std::string &path);

/// Gives the file what a replaced file passes on (permission bits 0640; the hidden attribute
/// and a creation time of 2001), and tells whether it has it.
void MarkKept(const std::string &path);
bool HasKept(const std::string &path);

/// Makes the file look last written that many seconds ago.
void MakeOld(const std::string &path, int seconds);
