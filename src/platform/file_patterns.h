#pragma once

#include "platform/file_system.h"

#include <string>
#include <string_view>
#include <vector>

// Patterns of file names, as a Windows program expands them in its own arguments: '*' stands
// for any run of characters, '?' for any one, in the last part of a path only; letters match
// in either case, as the file system finds them.

/// Whether a program expands the patterns in its FILE arguments itself: on Windows, whose
/// command interpreter hands them over as typed. Elsewhere the shell has expanded them.
#ifdef _WIN32
inline constexpr bool ProgramExpandsPatterns = true;
#else
inline constexpr bool ProgramExpandsPatterns = false;
#endif

/// Whether the last part of path holds a '*' or a '?'.
bool IsFilePattern(const std::string &path);

/// Whether name matches pattern (a last part of a path), ASCII letters in either case. As on
/// Windows, a pattern that ends in ".*" also matches a name without an extension ("*.*"
/// matches every name).
bool MatchesPattern(std::string_view pattern, std::string_view name);

/// The arguments with each pattern replaced by the paths that it matches in its folder, in the
/// order of their names (ignoring case), spelt with the pattern's folder part as typed; every
/// other argument as it is.
struct ExpandedFiles
{
    std::vector<std::string> files;
    /// The first pattern that matches nothing; empty when every one matches.
    std::string unmatched;
};
ExpandedFiles ExpandFilePatterns(const std::vector<std::string> &arguments,
                                 FileSystem &fs = RealFileSystem());
