#pragma once
// What the window suites share: the start-up the program does (title, main window, preview
// window), files in a temporary folder, and access to a window's components by name.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "platform/components/application.h"
#include "preview/open_preview.h"
#include "ui/UnitMain.h"
#include "ui/convert_worker.h"

namespace tavik::test {

// Once per suite: the application's title and its first two forms, as the program's entry
// makes them. The suites then build fresh main windows of their own for each test.
inline void StartUpOnce() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    components::Application().SetTitle("Tavik");
    components::Application().CreateForm(FormMain);
    CreatePreviewForm();
}

// Files are named by their exact bytes, so names that are not UTF-8 work too.

// Bytes of a file, or "<missing>" when it cannot be read.
inline QByteArray ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "<missing>";
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return QByteArray::fromStdString(bytes);
}

inline void WriteBytes(const std::string& path, const QByteArray& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    QVERIFY2(file.good(), path.c_str());
    file.write(bytes.constData(), bytes.size());
    file.close();
    QVERIFY(file.good());
}

// The path of `name` in `dir`, as the file system's bytes.
inline std::string PathIn(const QTemporaryDir& dir, const QByteArray& name) {
    return QFile::encodeName(dir.path()).toStdString() + "/" + name.toStdString();
}

// Clicks CONVERT and lets the event loop run until the batch has ended.
inline void ConvertAndWait(TFormMain& form) {
    QTest::mouseClick(form.Btn_CONV, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Converter().Running(), 60000);
}

// The file: URL of a path given as the file system's bytes, every byte outside ASCII letters,
// digits and "/._-" percent-encoded, as file managers send them.
inline QByteArray FileUrl(const std::string& path) {
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/._-");
}

// Drags `uriList` over the window and drops it, through the window system's entry.
inline bool DropUriList(TFormMain& form, const QByteArray& uriList) {
    QMimeData data;
    data.setData("text/uri-list", uriList);
    const QPoint pxAt = form.TargetBox->geometry().center();
    QDragEnterEvent enter(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.windowHandle(), &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.windowHandle(), &move);
    QDropEvent drop(pxAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.windowHandle(), &drop);
    return drop.isAccepted();
}

template <class T> T* Component(QWidget& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
}

// What every window suite starts each test with: a fresh main window, shown and exposed, and a
// temporary folder for its files. A suite derives from it beside QObject and calls OpenWindow
// from its init slot and CloseWindow from its cleanup slot.
class WindowFixture {
protected:
    void OpenWindow() {
        StartUpOnce();
        form_ = std::make_unique<TFormMain>();
        form_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void CloseWindow() {
        form_.reset();
        dir_.reset();
    }

    // The path of `name` in the test's folder, as the file system's bytes.
    std::string Path(const QByteArray& name) const { return PathIn(*dir_, name); }

    // Adds `path` to the list, ticked or not.
    void Append(const std::string& path, bool checked) {
        form_->TargetBox->SetChecked(form_->TargetBox->Add(path), checked);
    }

    // Presses and releases `button` at a point of the list's viewport.
    void Press(Qt::MouseButton button, QPoint pxAt) {
        QTest::mousePress(form_->TargetBox->viewport(), button, {}, pxAt);
        QTest::mouseRelease(form_->TargetBox->viewport(), button, {}, pxAt);
    }

    std::unique_ptr<TFormMain> form_;
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace tavik::test
