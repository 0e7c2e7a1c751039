// What the window shows on its two pictures beyond the pictures themselves: the readout of the
// cell under the pointer, the outlines of changed, overwritten and kept cells, the changed
// pixels, the worst cell, and the cells kept by right clicks and drags.

#include "app/mark_colours.h"
#include "app/picture_cells.h"
#include "app/status_texts.h"
#include "app/tform1.h"
#include "controls/application.h"
#include "core/kept_cells.h"
#include "core/work_store.h"
#include "preview/difference_picture.h"

#include <algorithm>
#include <utility>

// The readout comes from the stored input charsets, so it works before the first conversion; the
// last conversion goes along as a pointer that is null until there is one.
void TForm1::showInputCell(int x, int y)
{
    const int p = PositionAt(x, y);
    if (p < 0)
        return StaticText18->SetCaption({});
    StaticText18->SetCaption(
        InputCellText(Store.InputCharsets, p, lastConversion_ ? &*lastConversion_ : nullptr));
}

// Needs a conversion as well as a cell: without either the caption is emptied, so no text of an
// earlier cell stays behind.
void TForm1::showOutputCell(int x, int y)
{
    const int p = PositionAt(x, y);
    if (p < 0 || !lastConversion_)
        return StaticText18->SetCaption({});
    StaticText18->SetCaption(OutputCellText(*lastConversion_, p));
}

TColor TForm1::markingColour() const
{
    // Against the colours in which the output preview was drawn.
    const std::array<TColor, 4> &shown = lastConversion_ ? lastConversion_->palette : Store.Palette;
    return DefaultMarkingColour(DisplayColoursOf(shown));
}

TColor TForm1::markColour(MarkLayer layer) const
{
    // Outlines keep clear of the colours of the output preview and of its changed pixels.
    const std::array<TColor, 4> &shown = lastConversion_ ? lastConversion_->palette : Store.Palette;
    return MarkColour({shown[0], shown[1], shown[2], shown[3], markingColour()}, layer);
}

// Builds the marks of the last conversion from nothing. Without a conversion the lists stay empty
// and are still handed to Image2, in place of the earlier marks.
void TForm1::showChanges()
{
    ImageMarks overwritten{markColour(OverwrittenCells), {}};
    ImageMarks changed{markColour(ChangedCells), {}};
    ImageMarks pixels{markingColour(), {}};
    if (lastConversion_) {
        for (int p = 0; p < ScreenFileSize; ++p) {
            const CellChange change = lastConversion_->changes.cells[static_cast<std::size_t>(p)];
            // Overwritten cells are listed whatever CheckBox3 says. With the box checked they go
            // into both lists, since Overwritten is not Exact either.
            if (change == CellChange::Overwritten)
                overwritten.cells.push_back(CellOf(p));
            if (change != CellChange::Exact && CheckBox3->Checked())
                changed.cells.push_back(CellOf(p));
        }
        if (CheckBox3->Checked()) {
            // A run is one pixel high, so a stretch of changed pixels becomes a single fill: x 16,
            // y 40, width 5 gives {16, 40, 5, 1}.
            for (const MarkedRun &run :
                 MarkedRuns(ChangedPixels(lastConversion_->drawn, lastConversion_->dat)))
                pixels.fills.push_back({run.x, run.y, run.width, 1});
        }
    }
    Image2->SetMarks(ChangedCells, std::move(changed));
    Image2->SetMarks(OverwrittenCells, std::move(overwritten));
    Image2->SetMarks(ChangedPixelMarks, std::move(pixels));
    showKept();
    Button6->SetCaption(WorstCellCaption(lastConversion_ ? &*lastConversion_ : nullptr));
    Button6->SetEnabled(lastConversion_ && lastConversion_->worstCell.found());
    showWorstCell();
}

// showChanges leaves worstShown_ as it is, so an outline that is on moves to the worst cell of the
// next conversion.
void TForm1::toggleWorstCell()
{
    if (!lastConversion_ || !lastConversion_->worstCell.found())
        return;
    worstShown_ = !worstShown_;
    showWorstCell();
}

void TForm1::showWorstCell()
{
    ImageMarks worst{markColour(WorstCellOutline), {}};
    if (worstShown_ && lastConversion_ && lastConversion_->worstCell.found()) {
        // Around the cell, so that its own pixels stay in sight.
        const TRect cell = CellOf(lastConversion_->worstCell.p);
        // An 8 x 8 cell at (16, 24) gives a 10 x 10 outline from (15, 23); in the first row or
        // column the outline starts at -1.
        worst.cells.push_back({cell.left - 1, cell.top - 1, cell.width + 2, cell.height + 2});
    }
    Image1->SetMarks(WorstCellOutline, worst);
    Image2->SetMarks(WorstCellOutline, std::move(worst));
}

void TForm1::KeepCells(std::vector<ScreenPosition> cells)
{
    // std::unique drops only neighbours that are equal, so the sort must come first.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    keptCells_ = std::move(cells);
    // keptSet_ takes the name of the set that is loaded at this moment, and stays empty when there
    // is none.
    keptSet_.clear();
    if (!loadedSet_.empty())
        keptSet_ = loadedFiles_.name;
    showKept();
}

// Begins a drag. The old start is dropped first, so that a press off the screen or without a
// loaded set leaves keepTo with nothing to do.
void TForm1::keepFrom(int x, int y)
{
    keepStart_.reset();
    const int p = PositionAt(x, y);
    if (p < 0 || loadedSet_.empty())
        return;
    const ScreenPosition cell = ScreenPosition::of(p);
    // A drag from a kept cell lets go, from any other keeps.
    keeping_ = std::find(keptCells_.begin(), keptCells_.end(), cell) == keptCells_.end();
    // changeKept starts from this copy at every step, so a rectangle that shrinks again gives back
    // the cells it had covered.
    keptBefore_ = keptCells_;
    keepStart_ = cell;
    // Start and end on the same cell make a rectangle of one, so a click without a drag switches
    // just that cell.
    keepEnd_ = cell;
    changeKept();
}

void TForm1::keepTo(int x, int y)
{
    if (!keepStart_)
        return;
    // Beyond the screen, the drag reaches its last row or column.
    const auto cellAt = [](int at, int cells) { return std::clamp(at / 8, 0, cells - 1); };
    // With 32 columns, x = 300 gives 37 and is held to 31; y = -20 gives -2 and is held to 0.
    const ScreenPosition corner{cellAt(y, ScreenRows), cellAt(x, ScreenColumns)};
    // Moves within one cell stop here, so the list and its marks are rebuilt only when the corner
    // changes.
    if (corner == keepEnd_)
        return;
    keepEnd_ = corner;
    changeKept();
}

// Reads keepStart_ unchecked, so it may be called only during a drag, as keepFrom and keepTo do.
void TForm1::changeKept()
{
    // The cells kept before the drag, with those of its rectangle kept or let go.
    std::vector<ScreenPosition> kept;
    const auto inRectangle = [this](const ScreenPosition &cell) {
        // The drag may run in any direction: from row 5 up to row 2, rows 2 to 5 are inside.
        return cell.row >= std::min(keepStart_->row, keepEnd_.row) &&
               cell.row <= std::max(keepStart_->row, keepEnd_.row) &&
               cell.column >= std::min(keepStart_->column, keepEnd_.column) &&
               cell.column <= std::max(keepStart_->column, keepEnd_.column);
    };
    for (const ScreenPosition &cell : keptBefore_) {
        if (!inRectangle(cell))
            kept.push_back(cell);
    }
    if (keeping_) {
        // The loop above left out the whole rectangle, even cells that were kept before, so adding
        // all of it here makes no duplicates.
        for (int row = 0; row < ScreenRows; ++row) {
            for (int column = 0; column < ScreenColumns; ++column) {
                if (inRectangle({row, column}))
                    kept.push_back({row, column});
            }
        }
        // Letting go only filters the list and leaves its order alone; keeping appends at the end,
        // so the order must be restored.
        std::sort(kept.begin(), kept.end());
    }
    keptCells_ = std::move(kept);
    showKept();
    showKeptStatus();
}

// The start goes too: otherwise the next move of a running drag would bring back cells from
// keptBefore_.
void TForm1::letKeptCellsGo()
{
    keepStart_.reset();
    keptCells_.clear();
    showKept();
    showKeptStatus();
}

void TForm1::copyKeepArguments()
{
    if (keptCells_.empty())
        return showStatus("No cell is kept: there are no --keep arguments to copy.");
    const std::string arguments = KeepArguments(keptCells_);
    Application::CopyText(arguments);
    showStatus("Copied to the clipboard: " + arguments);
}

void TForm1::showKeptStatus()
{
    showStatus(KeptStatus(keptCells_, KeptGlyphCount(Store.InputCharsets, keptCells_)));
}

void TForm1::showKept()
{
    ImageMarks kept{markColour(KeptCells), {}};
    for (const ScreenPosition &cell : keptCells_)
        kept.cells.push_back(CellOf(cell.index()));
    Image1->SetMarks(KeptCells, kept);
    Image2->SetMarks(KeptCells, std::move(kept));
}

// Goes through rows k, k + BandCount and so on. A negative code, or no conversion, passes an empty
// list to Image2.
void TForm1::showGlyphUses(int k, int code)
{
    ImageMarks uses{markColour(GlyphUses), {}};
    if (lastConversion_ && code >= 0) {
        for (int row = k; row < ScreenRows; row += BandCount) {
            for (int c = 0; c < ScreenColumns; ++c) {
                const int p = ScreenIndex(row, c);
                // The top bit is masked off, so screen codes 0x05 and 0x85 both count as uses of
                // glyph 5.
                if ((ScreenCodeOf(*lastConversion_, p) & 0x7F) == code)
                    uses.cells.push_back(CellOf(p));
            }
        }
    }
    Image2->SetMarks(GlyphUses, std::move(uses));
}
