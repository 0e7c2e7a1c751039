#include "cli/position_lists.h"

namespace {

/// Writes n (0-99) in decimal at out; returns the end.
char *putNumber(char *out, int n)
{
    if (n >= 10)
        *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

} // namespace

int AppendPositions(std::string &text, const OutputChanges &changes, int k, CellChange kind)
{
    int count = 0;
    for (int row = k; row < ScreenRows; row += BandCount) {
        for (int c = 0; c < ScreenColumns; ++c) {
            if (changes.cells[static_cast<std::size_t>(ScreenIndex(row, c))] != kind)
                continue;
            char entry[8] = {' ', '('};
            char *end = putNumber(entry + 2, row);
            *end++ = ',';
            end = putNumber(end, c);
            *end++ = ')';
            text.append(entry, end);
            ++count;
        }
    }
    return count;
}
