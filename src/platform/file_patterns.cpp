/*
 * Expands '*' and '?' in the last part of each argument. An argument without them passes straight
 * through; for the others the folder is listed, each name is tested with MatchesPattern, and the
 * hits are sorted and joined to the folder part. The arguments keep their order, and the first
 * pattern without a hit is reported in the result rather than stopping the work.
 */
#include "platform/file_patterns.h"

#include "platform/file_names.h"

#include <algorithm>

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The match of a whole name, '*' taking as little as it can and more on a mismatch.
bool matches(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos; // the last '*' seen, and where its run ends
    std::size_t starEnd = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star starts by taking nothing; starEnd remembers where to resume if that proves
            // too little.
            star = p++;
            starEnd = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Gives the last star one more byte and retries what follows it. With "*ab" and "aab",
            // 'b' fails at n = 1, so p returns to 1 and n to 1, and "ab" then fits. Earlier stars
            // need no retry.
            p = star + 1;
            n = ++starEnd;
        } else {
            return false;
        }
    }
    // The name is used up, so whatever is left of the pattern must be stars, which can match
    // nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool IsFilePattern(const std::string &path)
{
    return NameOf(path).find_first_of("*?") != std::string::npos;
}

bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    if (matches(pattern, name))
        return true;
    // "x.*" takes "x" too: the empty extension after an implied full stop.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           matches(pattern.substr(0, pattern.size() - 2), name);
}

ExpandedFiles ExpandFilePatterns(const std::vector<std::string> &arguments, FileSystem &fs)
{
    ExpandedFiles expanded;
    for (const std::string &argument : arguments) {
        if (!IsFilePattern(argument)) {
            expanded.files.push_back(argument);
            continue;
        }
        const std::string pattern = NameOf(argument);
        // Cut from the argument rather than taken from FolderOf, which would turn the bare "*.SCR"
        // into results that start with ".".
        const std::string folderPart = argument.substr(0, argument.size() - pattern.size());
        std::vector<std::string> matched;
        // A folder that cannot be read counts as a pattern without a match.
        if (const auto names = FolderNames(FolderOf(argument), fs)) {
            for (const std::string &name : *names) {
                if (MatchesPattern(pattern, name))
                    matched.push_back(name);
            }
        }
        if (matched.empty()) {
            if (expanded.unmatched.empty())
                expanded.unmatched = argument;
            continue;
        }
        std::sort(matched.begin(), matched.end(), [](const std::string &a, const std::string &b) {
            const std::string lowerA = AsciiLowerCase(a);
            const std::string lowerB = AsciiLowerCase(b);
            // Names that differ only in case fall back to byte order, so the result does not
            // depend on the order of the listing.
            return lowerA != lowerB ? lowerA < lowerB : a < b;
        });
        for (const std::string &name : matched)
            expanded.files.push_back(folderPart + name);
    }
    return expanded;
}
