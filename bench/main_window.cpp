/*
 * Holds the program's one main window in a file-level pointer that ShownMainWindow fills on first
 * call and MainWindowScope's destructor empties.
 */
#include "main_window.h"

#include <memory>

#include <QApplication>

namespace tavik::bench {
namespace {

std::unique_ptr<TFormMain> shownWindow;

} // namespace

TFormMain& ShownMainWindow() {
    if (!shownWindow) {
        shownWindow = std::make_unique<TFormMain>();
        shownWindow->Show();
        // Handles the events the show queued before the caller drives the window.
        QApplication::processEvents();
    }
    return *shownWindow;
}

MainWindowScope::~MainWindowScope() {
    shownWindow.reset();
}

} // namespace tavik::bench
