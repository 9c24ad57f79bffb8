#include "app_icon.h"

namespace tavik {

QIcon AppIcon() {
    QIcon icon;
    for (const int px : {16, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/tavik/icons/tavik-%1.png").arg(px), QSize(px, px));
    }
    return icon;
}

} // namespace tavik
