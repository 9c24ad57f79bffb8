#include "status_bar_sink.h"

#include <QString>

#include "platform/components/display_name.h"
#include "platform/components/status_bar.h"

namespace tavik {

void StatusBarSink::SetState(const std::string& text) {
    bar_.SetPanelText(0, QString::fromStdString(text));
}

// The file's name is the file system's bytes; it shows as the list shows it.
void StatusBarSink::SetFile(const std::string& text) {
    bar_.SetPanelText(2, components::DisplayName(text));
}

void StatusBarSink::Repaint() {
    bar_.Repaint();
}

} // namespace tavik
