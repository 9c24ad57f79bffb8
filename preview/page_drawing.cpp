/*
 * Paints one page of the hex view onto a canvas and supplies the texts used for it and for the
 * screen reader. DrawPageView first clears the picture and writes the header, then measures the
 * cell layout from the numbers font. It then draws the hex cells, the text column, the offset
 * labels with their row rules, and the group rules, in that order. The hex cells depend on the
 * clear having painted white. The steps that write text set their own font face, except the
 * header, which uses the one ClearPicture sets.
 */
#include "page_drawing.h"

#include <algorithm>
#include <array>

#include "page_font.h"
#include "page_geometry.h"
#include "platform/components/canvas.h"
#include "platform/components/display_name.h"
#include "platform/runtime/format.h"
#include "sjis_display.h"

namespace tavik::preview {
namespace {

using components::TCanvas;

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

// Wraps the run-time formatter so the page texts follow its rules, upper-case hex digits included.
QString FromFormat(std::string_view format, std::initializer_list<rtl::FormatArg> args) {
    return QString::fromStdString(rtl::Format(format, args));
}

void ClearPicture(TCanvas& canvas) {
    canvas.Brush = {Qt::white, Qt::SolidPattern};
    canvas.FillRect(canvas.ClipRect());
    canvas.Font = {TextFont(), Qt::black};
    canvas.Pen = {Qt::black, Qt::SolidLine};
}

void DrawHeader(TCanvas& canvas, const PageView& page) {
    const QPoint at = PageGeometry::HeaderAt();
    canvas.TextOut(at.x(), at.y(), PageHeader(page));
}

void DrawHexCells(TCanvas& canvas, const PageGeometry& geometry, const PageView& page) {
    canvas.Font.Face = NumbersFont();
    // The cells fall on the white of step 1 and their glyphs keep inside them (page_font.h): a
    // fill of each cell's background would paint white on white, so the brush rests meanwhile.
    canvas.Brush.Style = Qt::NoBrush;
    for (std::size_t i = 0; i < page.Bytes.size(); ++i) {
        const std::uint8_t b = page.Bytes[i];
        const QPoint at =
            geometry.CellAt(static_cast<int>(i / kBytesPerRow), static_cast<int>(i % kBytesPerRow));
        // Carriage-return and line-feed bytes show in blue, which makes line ends visible in the
        // hex; the colour goes back to black for the next cell.
        canvas.Font.Color = b == kCr || b == kLf ? Qt::blue : Qt::black;
        canvas.TextOut(at.x(), at.y(), HexByte(b));
        canvas.Font.Color = Qt::black;
    }
    // The brush is restored so that later drawing on the canvas fills as ClearPicture set it up.
    canvas.Brush.Style = Qt::SolidPattern;
}

void DrawTextColumn(TCanvas& canvas, const PageGeometry& geometry, const PageView& page) {
    canvas.Font.Face = TextFont();
    for (int row = 0; row < RowCount(page); ++row) {
        const QPoint at = geometry.TextColumnAt(row);
        canvas.TextOut(at.x(), at.y(), ShiftJisDisplayText(RowTextBytes(page.Bytes, row)));
    }
}

void DrawOffsetsAndRules(TCanvas& canvas, const PageGeometry& geometry, const PageView& page) {
    canvas.Font.Face = NumbersFont();
    // The loop runs to kRowsPerPage inclusive so that a rule closes the last row; that final
    // position has no row of its own and gets no label.
    for (int row = 0; row <= kRowsPerPage; row += kRowsPerRule) {
        if (row < kRowsPerPage) {
            const QPoint at = geometry.OffsetLabelAt(row);
            // Labels follow from the page start alone, so rows beyond the bytes read are labelled
            // too.
            canvas.TextOut(at.x(), at.y(), OffsetLabel(page.bPageStart + kBytesPerRow * row));
        }
        canvas.Line(geometry.RuleFrom(row), geometry.RuleTo(row));
    }
}

void DrawColumnRules(TCanvas& canvas, const PageGeometry& geometry) {
    // Starting at 1 and stopping before the group count puts rules only between groups, none at
    // the edges.
    for (int group = 1; group < kBytesPerRow / kColumnsPerGroup; ++group) {
        canvas.Line(geometry.GroupRuleFrom(group), geometry.GroupRuleTo(group));
    }
}

} // namespace

int RowCount(const PageView& page) {
    // Rounds up, so a partial last row counts as a row and an empty page has none.
    return static_cast<int>((page.Bytes.size() + kBytesPerRow - 1) / kBytesPerRow);
}

const QString& HexByte(std::uint8_t b) {
    // Built once, on the first call; each of the 256 byte values maps to a two-digit text, for
    // example 10 gives "0A".
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = FromFormat("%.2x", {static_cast<std::int64_t>(i)});
        }
        return made;
    }();
    return texts[b];
}

QString PageHeader(const PageView& page) {
    // For page 3 of a 2000-byte file, the numbers read "[00000400/000007D0]", followed by the
    // displayed name in parentheses.
    return FromFormat("[%.8x/%.8x]", {page.bPageStart, page.bFileSize}) + u'(' +
           components::DisplayName(page.Name) + u')';
}

QString OffsetLabel(std::int64_t bOffset) {
    return FromFormat("[%.8x]", {bOffset});
}

std::vector<std::uint8_t> RowTextBytes(std::span<const std::uint8_t> pageBytes, int row) {
    // Because it starts as spaces, a short last row, or a row beyond the bytes read, still has the
    // full row width.
    std::vector<std::uint8_t> text(kBytesPerRow, ' ');
    const std::size_t bRowStart = static_cast<std::size_t>(row) * kBytesPerRow;
    if (bRowStart < pageBytes.size()) {
        const auto rowBytes = pageBytes.subspan(bRowStart);
        std::copy_n(rowBytes.begin(), std::min<std::size_t>(rowBytes.size(), kBytesPerRow),
                    text.begin());
    }
    // Everything from the first zero byte on is dropped, so the text column shows a row only up to
    // a NUL.
    text.erase(std::find(text.begin(), text.end(), std::uint8_t{0}), text.end());
    return text;
}

void DrawPageView(TCanvas& canvas, const PageView& page) {
    // Held for the whole function, so it brackets every drawing step below.
    const TCanvas::Drawing drawing(canvas);
    ClearPicture(canvas);
    DrawHeader(canvas, page);
    // The cell positions come from the numbers font's measures on this canvas.
    const PageGeometry geometry = MeasurePageGeometry(canvas, NumbersFont());
    DrawHexCells(canvas, geometry, page);
    DrawTextColumn(canvas, geometry, page);
    DrawOffsetsAndRules(canvas, geometry, page);
    DrawColumnRules(canvas, geometry);
}

} // namespace tavik::preview
