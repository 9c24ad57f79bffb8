/*
 * Builds the windows' Japanese QFont by giving it the whole family list, so that font matching
 * picks the first installed face, and reports which face that turned out to be.
 */
#include "fonts.h"

#include <QFontInfo>

namespace tavik::components {

QStringList JapaneseFaces() {
    return {kJapaneseFace, QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

QFont JapaneseFont(int pxHeight, bool bold) {
    QFont font;
    font.setFamilies(JapaneseFaces());
    font.setPixelSize(pxHeight);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QString DrawnFace(const QFont& font) {
    // QFontInfo reports the family actually resolved, which can differ from the first one
    // requested.
    return QFontInfo(font).family();
}

} // namespace tavik::components
