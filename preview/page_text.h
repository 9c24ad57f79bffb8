#pragma once
// What a screen reader reads of a page, line by line, in the order the page is drawn:
//   line 0        the header, as drawn: "[00000200/000003E8](name)"
//   line 1 + r    row r of bytes: its offset label, its bytes in hex one space apart, and its
//                 text column: "[00000210] 41 42 0D 0A ... 50  AB..CDEFGHIJKLMN"
// The labels of rows that the page leaves unlabelled are given too, so that every line says where
// it is. A page without bytes is its header alone.

#include <QRect>
#include <QStringList>

#include "page_drawing.h"

namespace tavik::preview {

QStringList PageTextLines(const PageView& page);

// Where `line` stands on the page, as wide as the page (`pxPageWidth`).
QRect PageTextLineRect(int line, int pxPageWidth);

} // namespace tavik::preview
