#pragma once
// Small files for the preview's tests, in a folder of their own that goes away with the fixture.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <QWidget>

namespace tavik::test {

// `count` bytes "ABC...ZAB...": printable, no zero, no CR or LF, no Shift_JIS lead byte.
inline std::vector<std::uint8_t> Letters(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    return bytes;
}

// Counts how often a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        Count += event->type() == QEvent::Show;
        return false;
    }
};

class FileFolder {
public:
    std::string PathOf(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    QTemporaryDir dir_;
};

} // namespace tavik::test
