#pragma once
// The windows' Japanese font. The designed face is "ＭＳ Ｐゴシック"; where the system lacks it,
// IPAPGothic (Debian's fonts-ipafont-gothic), a proportional Gothic face of the same metrics,
// stands in for it through Qt's font substitution.

#include <QFont>
#include <QString>

namespace tavik::components {

inline const QString JapaneseFace = QStringLiteral("ＭＳ Ｐゴシック");

// The Japanese face at `pxHeight` pixels (character height, as the designed heights count).
QFont JapaneseFont(int pxHeight, bool bold = false);

// Registers the stand-in face; JapaneseFont calls it, and it runs once.
void InstallFontSubstitutes();

} // namespace tavik::components
