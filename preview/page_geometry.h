#pragma once
// Where a page goes on the preview's image, in pixels from the image's top-left corner.
//
//   header        at (0, 0)
//   hex cell      row r, column c at (X0 + 16c, 12r + 12); X0 = width of "[00000000]" + 10
//   text column   row r at (X0 + 260, 12r + 12)
//   offset label  rows 0, 4, ..., 28 at (0, 12r + 11)
//   rule          above every fourth row and below the last: (X0, 12r + 11) to (X0 + 256, ...)
//                 for r = 0, 4, ..., 32
//   column rule   between the groups of four bytes: (X0 + 64k - 2, 12) to (..., 396), k = 1..3
//
// Lines leave out their end point, so a rule from x0 to x1 covers x0 .. x1 - 1.

#include <QFont>
#include <QPoint>

namespace tavik::components {
class TCanvas;
}

namespace tavik::preview {

inline constexpr int kBytesPerPage = 512;
inline constexpr int kBytesPerRow = 16;
inline constexpr int kRowsPerPage = kBytesPerPage / kBytesPerRow;
inline constexpr int kRowsPerRule = 4;
inline constexpr int kColumnsPerGroup = 4;

struct PageGeometry {
    static constexpr int kPxRowHeight = 12;
    static constexpr int kPxCellWidth = 16;
    static constexpr int kPxLabelGap = 10;
    static constexpr int kPxTextColumnShift = 260;
    static constexpr int kPxRuleLength = 256;
    static constexpr int kPxGroupWidth = kPxCellWidth * kColumnsPerGroup;
    static constexpr int kPxGroupRuleInset = 2;
    static constexpr int kPxColumnRuleTop = 12;
    static constexpr int kPxColumnRuleBottom = 396;

    int pxTableLeft = 0; // X0

    static constexpr QPoint HeaderAt() { return {0, 0}; }
    constexpr int PxRowTop(int row) const { return kPxRowHeight * row + kPxRowHeight; }
    constexpr QPoint CellAt(int row, int column) const {
        return {pxTableLeft + kPxCellWidth * column, PxRowTop(row)};
    }
    constexpr QPoint TextColumnAt(int row) const {
        return {pxTableLeft + kPxTextColumnShift, PxRowTop(row)};
    }
    constexpr int PxRuleY(int row) const { return kPxRowHeight * row + kPxRowHeight - 1; }
    constexpr QPoint OffsetLabelAt(int row) const { return {0, PxRuleY(row)}; }
    constexpr QPoint RuleFrom(int row) const { return {pxTableLeft, PxRuleY(row)}; }
    constexpr QPoint RuleTo(int row) const { return {pxTableLeft + kPxRuleLength, PxRuleY(row)}; }
    constexpr int PxGroupRuleX(int group) const {
        return pxTableLeft + kPxGroupWidth * group - kPxGroupRuleInset;
    }
    constexpr QPoint GroupRuleFrom(int group) const {
        return {PxGroupRuleX(group), kPxColumnRuleTop};
    }
    constexpr QPoint GroupRuleTo(int group) const {
        return {PxGroupRuleX(group), kPxColumnRuleBottom};
    }
};

// The geometry for the offsets' face: X0 follows the width of the offset label of offset 0 in
// `numbers`, as the canvas lays it out.
PageGeometry MeasurePageGeometry(components::TCanvas& canvas, const QFont& numbers);

} // namespace tavik::preview
