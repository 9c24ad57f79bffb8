#pragma once
// The benchmark programs that draw run on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another, so that they need no display.

#include <QtGlobal>

namespace tavik::bench {

// Call before the QApplication is made.
inline void PreferOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace tavik::bench
