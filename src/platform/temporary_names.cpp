/*
 * Builds and recognises the hidden names that stand beside a target file: temporaries under one
 * marker, journals of sets under a longer one. Both are built by markedName, and the two tests
 * rely on its layout, so a change to the layout, a marker or the suffix length must reach them
 * too.
 */
#include "platform/temporary_names.h"

#include "platform/file_names.h"

#include <algorithm>
#include <random>

namespace {

constexpr std::string_view Marker = "trelk-";
constexpr std::string_view JournalMarker = "trelk-set-";
constexpr std::size_t LongestName = 255;

/// ".NAME.MARKERSUFFIX", NAME cut (between characters) so that the whole fits in a file name.
std::string markedName(const std::string &path, std::string_view marker, const std::string &suffix)
{
    std::string name = NameOf(path);
    // The 2 counts both dots. For a temporary this leaves 255 - 2 - 6 - 6 = 241 bytes, for a
    // journal 237.
    std::size_t room = LongestName - 2 - marker.size() - TemporarySuffixLength;
    if (name.size() > room) {
        // Not inside a character of UTF-8.
        while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80)
            --room;
        name.resize(room);
    }
    return "." + name + "." + std::string(marker) + suffix;
}

} // namespace

std::string TemporaryName(const std::string &path, const std::string &suffix)
{
    return markedName(path, Marker, suffix);
}

std::string JournalName(const std::string &path, const std::string &suffix)
{
    return markedName(path, JournalMarker, suffix);
}

bool IsJournalName(const std::string &name)
{
    // Both positions are counted from the end, and min keeps a short name from wrapping below
    // zero. In ".a.trelk-set-000000" suffix is 13 and marker 3; marker > 1 makes the leading dot
    // and the one before the marker two different dots.
    const std::size_t suffix = name.size() - std::min(name.size(), TemporarySuffixLength);
    const std::size_t marker = suffix - std::min(suffix, JournalMarker.size());
    return name.starts_with('.') && marker > 1 && name[marker - 1] == '.' &&
           name.compare(marker, JournalMarker.size(), JournalMarker) == 0 &&
           name.find_first_not_of(TemporarySuffixLetters, suffix) == std::string::npos;
}

std::string RandomTemporarySuffix()
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, TemporarySuffixLetters.size() - 1);
    std::string suffix;
    for (std::size_t i = 0; i < TemporarySuffixLength; ++i)
        suffix += TemporarySuffixLetters[pick(engine)];
    return suffix;
}

bool IsTemporaryOf(const std::string &name, const std::string &path)
{
    // Building a name for path applies the same cut to a long NAME, so prefix covers everything
    // but the six suffix letters.
    const std::string first = TemporaryName(path, FirstTemporarySuffix);
    const std::size_t prefix = first.size() - TemporarySuffixLength;
    return name.size() == first.size() && name.compare(0, prefix, first, 0, prefix) == 0 &&
           name.find_first_not_of(TemporarySuffixLetters, prefix) == std::string::npos;
}
