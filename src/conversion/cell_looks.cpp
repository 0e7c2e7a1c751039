/*
 * Finds the changed cells that look most different from the drawing and words them for people.
 * WorstCells keeps one candidate per band, WorstOf reduces these to one, and WorstCellText prints
 * it with its share. Differences stay raw until CellLookShare turns them into per cent for the
 * text.
 */
#include "conversion/cell_looks.h"

#include <cstdio>

double CellLookShare(double difference)
{
    // A cell is one of the screen's cells: its share of itself is that many times its share
    // of the screen.
    return LookShare(difference) * ScreenFileSize;
}

std::array<WorstCell, BandCount> WorstCells(const OutputChanges &changes, const PictureLook &look)
{
    std::array<WorstCell, BandCount> worst{};
    std::array<std::int64_t, BandCount> most{};
    for (int p = 0; p < ScreenFileSize; ++p) {
        if (changes.cells[static_cast<std::size_t>(p)] == CellChange::Exact)
            continue;
        const auto band = static_cast<std::size_t>(BandOf(p / ScreenColumns));
        const std::int64_t units = look.cells[static_cast<std::size_t>(p)];
        // The found() test lets in a changed cell of 0 units, which could not beat the starting 0;
        // the strict comparison keeps the earlier cell among equals.
        if (!worst[band].found() || units > most[band]) {
            most[band] = units;
            worst[band] = {p, static_cast<double>(units) * ScreenLook::UnitDifference};
        }
    }
    return worst;
}

std::array<WorstCell, BandCount> WorstCells(const FontBytes &drawn,
                                            std::span<const std::uint8_t, OutputFileSize> dat,
                                            const OutputChanges &changes,
                                            const DisplayColours &colours)
{
    return WorstCells(changes, OutputLook(drawn, dat, colours));
}

WorstCell WorstOf(const std::array<WorstCell, BandCount> &cells)
{
    WorstCell worst;
    for (const WorstCell &cell : cells) {
        if (!cell.found())
            continue;
        // The array runs by band, so a tie is settled by p and not by array order.
        if (!worst.found() || cell.difference > worst.difference ||
            (cell.difference == worst.difference && cell.p < worst.p))
            worst = cell;
    }
    return worst;
}

std::string LooksDifferentText(double share)
{
    char text[48];
    std::snprintf(text, sizeof text, "looks %.2f %% different", share);
    return text;
}

std::string WorstCellText(const WorstCell &cell)
{
    // The cell must be a found one: a p of -1 would go into the position unchecked.
    const ScreenPosition at = ScreenPosition::of(cell.p);
    return "worst cell (" + std::to_string(at.row) + "," + std::to_string(at.column) + ") " +
           LooksDifferentText(CellLookShare(cell.difference));
}
