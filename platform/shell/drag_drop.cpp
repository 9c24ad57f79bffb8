/*
 * Turns desktop drops of local files on a Qt window into WM_DROPFILES messages carrying a drop
 * handle, which the window reads and releases through the Win32-style functions. A DropTarget
 * event filter, found by its object name so that each window gets only one, checks a drag's
 * text/uri-list and consumes drag and drop events while active. On a drop, the decoded paths go to
 * DeliverDrop. Each delivered drop is a DropData owned by a process-wide list until DragFinish
 * erases it. Its address is the handle, and every query first looks the handle up in that list, so
 * a released or unknown handle reads as empty.
 */
#include "drag_drop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>

#include "platform/components/form.h"

namespace tavik::shell {

struct DropData {
    std::vector<std::string> Names;
};

namespace {

constexpr const char* kUriListFormat = "text/uri-list";
constexpr const char* kDropTargetName = "TavikDropTarget";

// A function-local static, so the list exists before its first use from any translation unit.
std::vector<std::unique_ptr<DropData>>& OpenDrops() {
    static std::vector<std::unique_ptr<DropData>> drops;
    return drops;
}

// Compares addresses only, so a stale handle is never dereferenced during the search.
auto FindDrop(HDROP drop) {
    auto& drops = OpenDrops();
    return std::find_if(drops.begin(), drops.end(),
                        [drop](const std::unique_ptr<DropData>& d) { return d.get() == drop; });
}

// `prefix` is lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               // Only the text side is folded to lower case, hence the lower-case rule for
               // `prefix`.
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

// The path of a file: URL, or "" when it names no local file.
std::string LocalPath(std::string_view url) {
    if (!StartsWithNoCase(url, "file:")) {
        return {};
    }
    // "file:/tmp/x" has no authority part and keeps "/tmp/x" as it is.
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return {};
        }
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
            return {};
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return {};
    }
    const size_t end = rest.find_first_of("?#");
    const QByteArray encoded(rest.data(), static_cast<qsizetype>(rest.substr(0, end).size()));
    const QByteArray path = QByteArray::fromPercentEncoding(encoded);
    // "%00" decodes to a NUL byte, which no file name holds.
    if (path.contains('\0')) {
        return {};
    }
    return path.toStdString();
}

// Makes its window a drop target while it is active.
class DropTarget : public QObject {
public:
    // Parented to the window, so it is deleted along with the window.
    explicit DropTarget(components::TForm* window) : QObject(window), window_(window) {
        setObjectName(kDropTargetName);
        window->installEventFilter(this);
    }
    bool Active = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An inactive target passes every event on, which leaves the window's own handling
        // untouched.
        if (watched != window_ || !Active) {
            return false;
        }
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            return Offer(static_cast<QDropEvent*>(event));
        case QEvent::Drop:
            return Drop(static_cast<QDropEvent*>(event));
        default:
            return false;
        }
    }

private:
    static std::vector<std::string> PathsOf(const QDropEvent* event) {
        const QMimeData* data = event->mimeData();
        if (data == nullptr || !data->hasFormat(kUriListFormat)) {
            return {};
        }
        return LocalPathsFromUriList(data->data(kUriListFormat).toStdString());
    }

    // The event is consumed either way, so whether the drag is offered is decided here alone.
    static bool Offer(QDropEvent* event) {
        if (PathsOf(event).empty()) {
            event->ignore();
        } else {
            event->acceptProposedAction();
        }
        return true;
    }

    bool Drop(QDropEvent* event) {
        std::vector<std::string> paths = PathsOf(event);
        if (paths.empty()) {
            event->ignore();
            return true;
        }
        event->acceptProposedAction();
        DeliverDrop(window_, std::move(paths));
        return true;
    }

    components::TForm* window_;
};

} // namespace

std::vector<std::string> LocalPathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        const size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        // A last line without a newline is taken whole and ends the loop.
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        // Lines of a uri-list end in CR LF; a bare LF is accepted too.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Lines starting with "#" are comments in a uri-list.
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::string path = LocalPath(line);
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void DragAcceptFiles(components::TForm* window, bool accept) {
    // Only a direct child with this name and type is reused; otherwise a new target is made, so
    // repeated calls never stack filters.
    auto* target = dynamic_cast<DropTarget*>(
        window->findChild<QObject*>(kDropTargetName, Qt::FindDirectChildrenOnly));
    if (target == nullptr) {
        target = new DropTarget(window);
    }
    target->Active = accept;
    window->setAcceptDrops(accept);
}

void DeliverDrop(components::TForm* window, std::vector<std::string> paths) {
    auto drop = std::make_unique<DropData>();
    drop->Names = std::move(paths);
    const HDROP handle = drop.get();
    // The list owns the data from here on, and the handle stays valid until DragFinish, whatever
    // the window does with the message.
    OpenDrops().push_back(std::move(drop));
    components::TMessage message{WM_DROPFILES, reinterpret_cast<std::uintptr_t>(handle), 0, 0};
    window->Perform(message);
}

std::uint32_t DragQueryFileA(HDROP drop, std::uint32_t index, char* buffer, std::uint32_t size) {
    if (FindDrop(drop) == OpenDrops().end()) {
        return 0;
    }
    const std::vector<std::string>& names = drop->Names;
    if (index == kDropQueryCount) {
        return static_cast<std::uint32_t>(names.size());
    }
    if (index >= names.size()) {
        return 0;
    }
    const std::string& name = names[index];
    // Without a buffer the full length is returned, so a caller can size a buffer of length + 1
    // bytes.
    if (buffer == nullptr) {
        return static_cast<std::uint32_t>(name.size());
    }
    if (size == 0) {
        return 0;
    }
    // With "abc" and a size of 3, two bytes are copied, the third byte gets the zero, and 2 is
    // returned.
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return static_cast<std::uint32_t>(copied);
}

void DragFinish(HDROP drop) {
    auto found = FindDrop(drop);
    // Releasing an unknown or already released handle does nothing.
    if (found != OpenDrops().end()) {
        OpenDrops().erase(found);
    }
}

int OpenDropCount() {
    return static_cast<int>(OpenDrops().size());
}

} // namespace tavik::shell
