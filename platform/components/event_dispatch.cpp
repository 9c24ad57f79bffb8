#include "event_dispatch.h"

#include <exception>

#include <QMessageBox>
#include <QString>

#include "application.h"

namespace tavik::components {

std::string ExceptionBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

void ShowException(std::string_view message) {
    QMessageBox box(QMessageBox::Critical, Application().Title(),
                    QString::fromStdString(ExceptionBoxText(message)), QMessageBox::Ok);
    box.setObjectName(ExceptionBoxName);
    box.exec();
}

bool RunEventHandler(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
    return false;
}

} // namespace tavik::components
