#pragma once

#include "core/message_dlg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

/// Marks the checking code of a fuzzer: libFuzzer takes no coverage from it, so that it
/// neither slows the runs down nor adds inputs that differ only in what the check went over.
#define FUZZ_UNCOVERED __attribute__((no_sanitize("coverage")))

/// Stops the run with the failed condition on stderr; libFuzzer saves the input that did it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzCheckFailed(#condition, __FILE__, __LINE__);                                       \
    } while (false)

[[noreturn]] void FuzzCheckFailed(const char *condition, const char *file, int line);

/// Reads a fuzzer's input from the front; past its end every byte is 0.
class InputReader
{
public:
    InputReader(const std::uint8_t *data, std::size_t size)
        : data_(data)
        , size_(size)
    {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    /// The bytes not read yet.
    ByteSpan rest() const { return ByteSpan(data_ + pos_, size_ - std::min(pos_, size_)); }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// Fills out with the bytes of source from offset on, going round it; with zeros when source
/// is empty.
void CycleInto(ByteSpan source, std::size_t offset, std::span<std::uint8_t> out);

/// Count bytes made as CycleInto makes them.
Bytes CycledBytes(ByteSpan source, std::size_t offset, std::size_t count);

/// What a file of the fuzzed set looks like on disk.
struct FileShape
{
    enum Kind { Missing, Folder, Sized } kind = Sized;
    std::size_t size = 0;
    /// Stored under its name in lower case, for the loaders to find whatever the case.
    bool lowerCase = false;

    bool hasSize(std::size_t wanted) const { return kind == Sized && size == wanted; }
};

/// Picks a shape for a file that must have exactSize bytes, mostly near it: exact, one byte
/// less or more, empty, missing, a folder, far too large, or a size read from the input.
FileShape ReadFileShape(InputReader &input, std::size_t exactSize);

/// Makes the file at path (the file name in the case that the shape asks for) and returns
/// the path it was made under, or path itself for a Missing one. A Sized file gets its bytes
/// from content, from offset on.
std::string MakeFile(const std::string &path, const FileShape &shape, ByteSpan content,
                     std::size_t offset);

/// Brings the process to a known state for the next input: the empty work folder (made on
/// the first call and removed when the process ends) and no error boxes recorded. Returns
/// the work folder's path.
const std::string &BeginInput();

/// The error boxes shown since BeginInput.
const std::vector<MessageRequest> &ShownMessages();

/// Whether a file of the work folder, or the folder, is still open.
bool DescriptorLeaked();

Bytes ReadWholeFile(const std::string &path);

/// The names in folder, sorted.
std::vector<std::string> FolderEntries(const std::string &folder);
