#pragma once
// What the window suites share: the start-up the program does (title, main window, preview
// window), files in a temporary folder, and access to a window's components by name.

#include <fstream>
#include <iterator>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/components/application.h"
#include "preview/open_preview.h"
#include "ui/UnitMain.h"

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

template <class T> T* Component(QWidget& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
}

} // namespace tavik::test
