#pragma once
// One page of the preview, drawn on a canvas (geometry in page_geometry.h, faces in
// page_font.h: the header and the text column in the text face, offsets and cells in the numbers
// face):
//   1. the whole picture white; the text face in black, the pen solid black
//   2. the header "[%.8x/%.8x](%s)" of the page's first offset, the file's size and its name
//      (its bytes shown as display_name.h says)
//   3. the hex cells "%.2x"; CR (0D) and LF (0A) blue, every other byte black
//   4. the text column: a row's 16 bytes, spaces where the page has ended, up to the first zero
//      byte, shown as Shift_JIS (sjis_display.h)
//   5. the offset labels "[%.8x]" of rows 0, 4, ..., 28 and the nine rules
//   6. the three column rules
// Header, labels and rules are drawn on every page, also on one without bytes. Offsets and sizes
// are 64-bit: a number that needs more than eight hex digits is shown with all of them. The
// whole page is one drawing: one painter, one change of the picture.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

namespace tavik::components {
class TCanvas;
}

namespace tavik::preview {

struct PageView {
    std::int64_t bPageStart = 0;
    std::int64_t bFileSize = 0;
    std::string_view Name;               // the file's name part, the file system's bytes
    std::span<const std::uint8_t> Bytes; // the page's bytes, at most 512
};

QString PageHeader(const PageView& page);
QString OffsetLabel(std::int64_t bOffset);
// "%.2x" of the byte.
const QString& HexByte(std::uint8_t b);
// The rows that hold bytes: 0 for an empty page, 32 for a full one.
int RowCount(const PageView& page);
// The bytes the text column shows for `row`: its 16 bytes, a space for each one past the page's
// end, cut before the first zero byte.
std::vector<std::uint8_t> RowTextBytes(std::span<const std::uint8_t> pageBytes, int row);

void DrawPageView(components::TCanvas& canvas, const PageView& page);

} // namespace tavik::preview
