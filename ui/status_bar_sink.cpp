#include "status_bar_sink.h"

#include <QFile>
#include <QString>

#include "platform/components/status_bar.h"

namespace tavik {

void StatusBarSink::SetState(const std::string& text) {
    bar_.SetPanelText(0, QString::fromStdString(text));
}

// The file's name is the file system's bytes.
void StatusBarSink::SetFile(const std::string& text) {
    bar_.SetPanelText(2, QFile::decodeName(QByteArray::fromStdString(text)));
}

void StatusBarSink::Repaint() {
    bar_.Repaint();
}

} // namespace tavik
