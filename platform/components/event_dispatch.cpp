/*
 * Shows caught exceptions in a modal critical message box, and runs event handlers so that no
 * exception escapes into Qt. RunEventHandler catches everything and passes the current exception
 * to ShowException(exception_ptr). That overload rethrows the exception to sort it by type: an I/O
 * error brings its path and a reason line, any other std::exception brings only its message, and
 * anything else brings a fixed text. All three cases end in ShowException(message, path, reason),
 * which builds an ExceptionBox and blocks until the user closes it.
 */
#include "event_dispatch.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QString>

#include "application.h"
#include "display_name.h"
#include "platform/runtime/io_error.h"

namespace tavik::components {

namespace {

// The message box, whose Ctrl+C copies its caption, text, file and button, laid out as Qt's
// boxes do it on Windows (Qt copies nothing on other systems).
class ExceptionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Only the standard copy key sequence is taken over; every other key goes to QMessageBox's own
    // handling.
    void keyPressEvent(QKeyEvent* event) override {
        if (event != QKeySequence::Copy) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        const QString separator = "---------------------------\n";
        QString copied = separator + windowTitle() + '\n' + separator + text() + '\n' + separator;
        if (!informativeText().isEmpty()) {
            copied += informativeText() + '\n' + separator;
        }
        for (const QAbstractButton* button : buttons()) {
            // Mnemonic ampersands are removed, so "&OK" is copied as "OK", and each button's text
            // is followed by three spaces.
            copied += button->text().remove('&') + "   ";
        }
        copied += '\n' + separator;
        QGuiApplication::clipboard()->setText(copied);
    }
};

} // namespace

// Both texts are plain: a path may hold anything, "<b>" too.
void ShowException(std::string_view message, std::string_view path, std::string_view reason) {
    ExceptionBox box(QMessageBox::Critical, Application().Title(),
                     QString::fromStdString(rtl::BoxMessage(message)), QMessageBox::Ok);
    box.setObjectName(kExceptionBoxName);
    box.setTextFormat(Qt::PlainText);
    if (!path.empty()) {
        // The path is raw file system bytes, so it goes through DisplayName; the reason is UTF-8
        // and is decoded directly.
        QString beneath = DisplayName(path); // as the target list shows names
        if (!reason.empty()) {
            beneath +=
                '\n' + QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
        }
        box.setInformativeText(beneath);
        // setTextFormat on the box covers only the main label. The informative label is found by
        // Qt's object name and made plain too, so a path that contains markup is shown literally.
        for (QLabel* label : box.findChildren<QLabel*>("qt_msgbox_informativelabel")) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    box.exec();
}

void ShowException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const rtl::IoError& e) {
        // The system reason comes first and the exception's note goes on a line below it. When
        // there is no system reason, the note stands alone with no leading newline.
        std::string beneath = rtl::SystemReason(e);
        if (!e.Note().empty()) {
            beneath += (beneath.empty() ? "" : "\n") + e.Note();
        }
        ShowException(e.what(), e.Path(), beneath);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

bool RunEventHandler(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        // This runs inside the catch block, where current_exception still refers to the caught
        // exception.
        ShowException(std::current_exception());
    }
    return false;
}

} // namespace tavik::components
