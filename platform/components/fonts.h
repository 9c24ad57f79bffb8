#pragma once
// The windows' Japanese font. The designed face is "ＭＳ Ｐゴシック"; where the system lacks it,
// the font asks for the stand-ins by name, in this order: IPAPGothic (Debian's
// fonts-ipafont-gothic, the proportional Gothic face), IPAGothic, Noto Sans CJK JP. The whole list
// goes into the font itself (QFont::setFamilies): a substitution table would never be asked,
// because fontconfig answers a request for a missing face with its own default face.

#include <QFont>
#include <QString>
#include <QStringList>

namespace tavik::components {

inline const QString kJapaneseFace = QStringLiteral("ＭＳ Ｐゴシック");

// The designed face first, then the stand-ins.
QStringList JapaneseFaces();

// The Japanese face at `pxHeight` pixels (character height, as the designed heights count).
QFont JapaneseFont(int pxHeight, bool bold = false);

// The face that is really drawn for `font`: the first of JapaneseFaces() the system has.
QString DrawnFace(const QFont& font);

} // namespace tavik::components
