/*
 * Turns the text of a --keep value into screen cells, and a list of cells back into such values.
 * TakeKeptCells reads the rows before the colon and the columns after it through takeSpan, then
 * merges the rectangle into the caller's list. KeptCellRanges goes the other way, covering the
 * cells with rectangles that do not overlap, and KeepArguments joins these into one string.
 */
#include "core/kept_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

/// One side of a range of cells, "N" or "N1-N2" (inclusive, N1 <= N2), each below count.
bool takeSpan(std::string_view text, int count, int &first, int &last)
{
    // Only digits pass, as from_chars would also take a minus sign, and at most three of them, so
    // the value cannot overflow an int. An empty side fails.
    const auto number = [&](std::string_view digits, int &value) {
        const char *end = digits.data() + digits.size();
        return !digits.empty() && digits.size() <= 3 &&
               digits.find_first_not_of("0123456789") == std::string_view::npos &&
               std::from_chars(digits.data(), end, value).ptr == end && value < count;
    };
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return number(text, first) && number(text, last);
    // The split is at the first dash: "1-2-3" leaves "2-3" on the right, which fails the digit
    // test, and "5-3" fails the order test.
    return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) &&
           first <= last;
}

/// "N", or "N1-N2" for a span of more than one.
std::string span(int first, int last)
{
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

} // namespace

std::string TakeKeptCells(const std::string &value, std::vector<ScreenPosition> &cells)
{
    const auto colon = value.find(':');
    int top = 0, bottom = 0, left = 0, right = 0;
    if (colon == std::string::npos ||
        !takeSpan(std::string_view(value).substr(0, colon), ScreenRows, top, bottom) ||
        !takeSpan(std::string_view(value).substr(colon + 1), ScreenColumns, left, right)) {
        // Both sides are parsed before any cell is added, so cells is unchanged on this return.
        return "--keep takes cells as ROWS:COLUMNS, each a number or FIRST-LAST, rows 0-" +
               std::to_string(ScreenRows - 1) + " and columns 0-" +
               std::to_string(ScreenColumns - 1) + ", not '" + value + "'";
    }
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            cells.push_back({row, column});
    }
    // unique drops only adjacent equals, so the sort has to come first; cells from earlier calls
    // are merged too.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return {};
}

std::vector<std::string> KeptCellRanges(const std::vector<ScreenPosition> &cells)
{
    // Which cells are kept, and which of them a range has named already.
    std::array<bool, ScreenFileSize> kept{};
    // Cells off the screen are skipped, so no index is ever formed from them.
    for (const ScreenPosition &cell : cells) {
        if (cell.row >= 0 && cell.row < ScreenRows && cell.column >= 0 &&
            cell.column < ScreenColumns)
            kept[static_cast<std::size_t>(ScreenIndex(cell.row, cell.column))] = true;
    }
    std::array<bool, ScreenFileSize> named{};
    const auto open = [&](int row, int column) {
        const auto p = static_cast<std::size_t>(ScreenIndex(row, column));
        return kept[p] && !named[p];
    };
    std::vector<std::string> ranges;
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            if (!open(row, column))
                continue;
            int right = column;
            while (right + 1 < ScreenColumns && open(row, right + 1))
                ++right;
            int bottom = row;
            const auto wholeRow = [&](int r) {
                for (int c = column; c <= right; ++c) {
                    if (!open(r, c))
                        return false;
                }
                return true;
            };
            // The width is fixed before the range grows down. With columns 0-1 of row 0 and 0-2 of
            // row 1 kept, the first range is "0-1:0-1"; the cell left open in row 1 becomes "1:2".
            while (bottom + 1 < ScreenRows && wholeRow(bottom + 1))
                ++bottom;
            for (int r = row; r <= bottom; ++r) {
                for (int c = column; c <= right; ++c)
                    named[static_cast<std::size_t>(ScreenIndex(r, c))] = true;
            }
            ranges.push_back(span(row, bottom) + ":" + span(column, right));
        }
    }
    return ranges;
}

std::string KeepArguments(const std::vector<ScreenPosition> &cells)
{
    std::string arguments;
    for (const std::string &range : KeptCellRanges(cells))
        arguments += (arguments.empty() ? "--keep " : " --keep ") + range;
    return arguments;
}
