/*
 * Gives screen readers a view of a TImage: a Document with one child item per text line while the
 * image has lines, and a plain Graphic otherwise. Line items are made on first request and
 * registered with QAccessible, and their ids are kept in lines_ by line index. Because the items
 * read the image lazily, each one follows whatever line sits at its index. The destructor
 * unregisters every item, and AnnounceTextLines tells clients that the children and the name have
 * changed.
 */
#include "image_accessible.h"

#include <QPointer>

#include "accessible_text.h"
#include "image.h"

namespace tavik::components {

ImageAccessible::ImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {
}

ImageAccessible::~ImageAccessible() {
    // Each item was registered with QAccessible, and deleting it by id removes it there.
    for (const QAccessible::Id id : std::as_const(lines_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

TImage* ImageAccessible::Image() const {
    return static_cast<TImage*>(widget());
}

QAccessible::Role ImageAccessible::role() const {
    return Image()->HasTextLines() ? QAccessible::Document : QAccessible::Graphic;
}

int ImageAccessible::childCount() const {
    // The count comes through TImage's cache, which may call the owner's reader.
    return static_cast<int>(Image()->TextLines().size());
}

// A line's item stands for the line at its index, whatever the picture shows there now.
QAccessibleInterface* ImageAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // Items are made for every index up to the one asked for, so lines_ stays dense and a position
    // in it is the line number. For example, asking for index 3 first builds items 0 through 3.
    while (lines_.size() <= index) {
        const int line = static_cast<int>(lines_.size());
        // The item holds the image through a QPointer; its third callback reports the item invalid
        // once the image is gone or has fewer lines.
        QPointer<TImage> image = Image();
        AccessibleTextItem::Source source{
            [image, line] { return image->TextLines().value(line); },
            [image, line] {
                const QRect pxLine = image->TextLineRect(line);
                return QRect(image->mapToGlobal(pxLine.topLeft()), pxLine.size());
            },
            [image, line] { return image != nullptr && line < image->TextLines().size(); }};
        // child() is const, but the item needs a non-const parent interface.
        auto* item = new AccessibleTextItem(const_cast<ImageAccessible*>(this), std::move(source));
        lines_.append(QAccessible::registerAccessibleInterface(item));
    }
    return QAccessible::accessibleInterface(lines_.at(index));
}

int ImageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    const int line = static_cast<int>(lines_.indexOf(id));
    // An unknown id (indexOf gives -1), or one at or beyond the current line count, maps to -1.
    return line < childCount() ? line : -1;
}

QAccessibleInterface* ImageAccessible::childAt(int x, int y) const {
    // Accessibility passes screen coordinates, which are mapped into the image pixels that
    // TextLineRect uses.
    const QPoint pxPos = Image()->mapFromGlobal(QPoint(x, y));
    for (int line = 0; line < childCount(); ++line) {
        if (Image()->TextLineRect(line).contains(pxPos)) {
            return child(line);
        }
    }
    return nullptr;
}

void AnnounceTextLines(TImage* image) {
    // Nothing is sent when no accessibility client is active.
    if (!QAccessible::isActive()) {
        return;
    }
    // The reorder event covers the changed set of line children, and NameChanged follows it.
    QAccessibleEvent reorder(image, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    QAccessibleEvent name(image, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
}

} // namespace tavik::components
