#include "cli/position_lists.h"

#include <cstring>

namespace {

/// " (row,column)" of every visible position, each padded to 8 bytes, with its length.
struct PositionTexts
{
    char text[ScreenFileSize][8]{};
    unsigned char length[ScreenFileSize]{};

    constexpr PositionTexts()
    {
        for (int row = 0; row < ScreenRows; ++row) {
            for (int column = 0; column < ScreenColumns; ++column) {
                const int p = ScreenIndex(row, column);
                char *out = text[p];
                *out++ = ' ';
                *out++ = '(';
                if (row >= 10)
                    *out++ = static_cast<char>('0' + row / 10);
                *out++ = static_cast<char>('0' + row % 10);
                *out++ = ',';
                if (column >= 10)
                    *out++ = static_cast<char>('0' + column / 10);
                *out++ = static_cast<char>('0' + column % 10);
                *out++ = ')';
                length[p] = static_cast<unsigned char>(out - text[p]);
            }
        }
    }
};

constexpr PositionTexts Texts;

/// Appends the text of screen index p at out; returns the end. The whole 8 bytes are copied,
/// so out must have room for them.
char *putPosition(char *out, int p)
{
    std::memcpy(out, Texts.text[p], 8);
    return out + Texts.length[p];
}

} // namespace

BandPositionLists ListChangedPositions(const OutputChanges &changes, int k)
{
    // At most 8 rows of 32 positions, each " (rr,cc)": built on the stack in one pass.
    constexpr int Room = 8 * ScreenColumns * 8;
    char nearest[Room];
    char overwritten[Room];
    char *nearestEnd = nearest;
    char *overwrittenEnd = overwritten;
    for (int row = k; row < ScreenRows; row += BandCount) {
        for (int p = ScreenIndex(row, 0); p < ScreenIndex(row + 1, 0); ++p) {
            const CellChange cell = changes.cells[static_cast<std::size_t>(p)];
            if (cell == CellChange::Nearest)
                nearestEnd = putPosition(nearestEnd, p);
            else if (cell == CellChange::Overwritten)
                overwrittenEnd = putPosition(overwrittenEnd, p);
        }
    }
    return {std::string(nearest, nearestEnd), std::string(overwritten, overwrittenEnd)};
}
