#include "cli/position_lists.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

/// The columns of the row that begins at cells whose cell is `which`, as bits.
std::uint32_t ColumnsWith(const CellChange *cells, CellChange which)
{
    static_assert(ScreenColumns == 32);
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(which));
    const auto *bytes = reinterpret_cast<const __m128i *>(cells);
    const auto low = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(bytes), wanted)));
    const auto high = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(bytes + 1), wanted)));
    return low | high << 16;
#else
    std::uint32_t columns = 0;
    for (int c = 0; c < ScreenColumns; ++c)
        columns |= static_cast<std::uint32_t>(cells[c] == which) << c;
    return columns;
#endif
}

/// Appends the texts of the positions of the row that begins at screen index first whose
/// columns are set in columns; returns the end.
char *putPositions(char *out, int first, std::uint32_t columns)
{
    for (; columns != 0; columns &= columns - 1)
        out = putPosition(out, first + std::countr_zero(columns));
    return out;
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
        const int first = ScreenIndex(row, 0);
        const CellChange *cells = &changes.cells[static_cast<std::size_t>(first)];
        nearestEnd = putPositions(nearestEnd, first, ColumnsWith(cells, CellChange::Nearest));
        overwrittenEnd =
            putPositions(overwrittenEnd, first, ColumnsWith(cells, CellChange::Overwritten));
    }
    return {std::string(nearest, nearestEnd), std::string(overwritten, overwrittenEnd)};
}
