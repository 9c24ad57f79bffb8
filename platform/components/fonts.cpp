#include "fonts.h"

#include <QStringList>

namespace tavik::components {

void InstallFontSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions(JapaneseFace,
                                   {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                    QStringLiteral("Noto Sans CJK JP")});
        return true;
    }();
    (void)installed;
}

QFont JapaneseFont(int pxHeight, bool bold) {
    InstallFontSubstitutes();
    QFont font(JapaneseFace);
    font.setPixelSize(pxHeight);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

} // namespace tavik::components
