/*
 * Builds the window icon from PNG renderings in five sizes in the Qt resources, and hands the
 * program's name, version and icon to the Qt application.
 */
#include "app_icon.h"

#include <QGuiApplication>

#include "resources/version_info.h"

namespace tavik {

QIcon AppIcon() {
    QIcon icon;
    for (const int px : {16, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/tavik/icons/tavik-%1.png").arg(px), QSize(px, px));
    }
    return icon;
}

void ApplyAppIdentity() {
    QGuiApplication::setApplicationName(version::ProductName);
    QGuiApplication::setApplicationVersion(version::FileVersion);
    QGuiApplication::setWindowIcon(AppIcon());
}

} // namespace tavik
