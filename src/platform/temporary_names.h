#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names of the safe writer's temporary files: ".NAME.trelk-XXXXXX" beside the file NAME.
// The marker keeps the writer's hands off a user's own ".NAME.backup" or ".NAME.orig01" when it
// clears away what killed writers left.

constexpr std::string_view TemporarySuffixLetters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t TemporarySuffixLength = 6;
constexpr const char *FirstTemporarySuffix = "000000";

/// ".NAME.trelk-SUFFIX" for the file at path, NAME cut (between characters) so that the whole
/// fits in a file name of 255 bytes.
std::string TemporaryName(const std::string &path, const std::string &suffix);

/// Six letters or digits picked at random.
std::string RandomTemporarySuffix();

/// Whether name is a temporary file of the file at path, under its first or any other name.
bool IsTemporaryOf(const std::string &name, const std::string &path);

/// ".NAME.trelk-set-SUFFIX" for the file at path: the journal of a set of files that is
/// taking its names, beside the first of them in each of their folders. Cut as TemporaryName.
std::string JournalName(const std::string &path, const std::string &suffix);

/// Whether name is a journal of any set (".*.trelk-set-" and six letters or digits).
bool IsJournalName(const std::string &name);
