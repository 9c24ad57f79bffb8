#include "main_window.h"

#include <memory>

#include <QApplication>

namespace tavik::bench {

TFormMain& ShownMainWindow() {
    static std::unique_ptr<TFormMain> form = [] {
        auto made = std::make_unique<TFormMain>();
        made->Show();
        QApplication::processEvents();
        return made;
    }();
    return *form;
}

} // namespace tavik::bench
