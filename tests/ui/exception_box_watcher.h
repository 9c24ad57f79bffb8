#pragma once
// Waits for the application's exception box, records what it shows (and what Ctrl+C copies
// from it) and closes it, so that a test can run a command that fails and then look at the box.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>

#include "platform/components/event_dispatch.h"

namespace tavik::test {

struct ShownBox {
    QString Caption;
    QString Text;
    QString InformativeText;
    // The informative text is shown as plain text, never as markup.
    bool InformativePlain = false;
    // What Ctrl+C in the box put on the clipboard.
    QString Copied;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

class ExceptionBoxWatcher {
public:
    ExceptionBoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { CloseOpenBox(); });
        timer_.start(10);
    }

    int Count() const { return static_cast<int>(boxes_.size()); }
    const ShownBox& Last() const { return boxes_.back(); }

private:
    void CloseOpenBox() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() &&
                box->objectName() == components::kExceptionBoxName) {
                const auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
                const bool plain = label == nullptr || label->textFormat() == Qt::PlainText;
                QApplication::clipboard()->clear();
                QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
                boxes_.push_back({box->windowTitle(), box->text(), box->informativeText(), plain,
                                  QApplication::clipboard()->text(), box->icon()});
                box->done(QMessageBox::Ok);
            }
        }
    }

    QTimer timer_;
    std::vector<ShownBox> boxes_;
};

} // namespace tavik::test
