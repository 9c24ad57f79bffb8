/*
 * Stores each control's dock setting as a dynamic Qt property and lays out a parent's docked
 * direct children from it. SetAlign lays the parent out again at once. AlignChildren places the
 * top children first, then the bottom ones, and only then gives the client children the band that
 * is left.
 */
#include "align.h"

#include <algorithm>
#include <vector>

#include <QVariant>
#include <QWidget>

namespace tavik::components {

namespace {

// A control without this property counts as alNone.
constexpr const char* kAlignProperty = "tavikAlign";

std::vector<QWidget*> DockedChildren(QWidget* parent, TAlign align) {
    std::vector<QWidget*> docked;
    // Takes only direct children and skips windows.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && AlignOf(child) == align) {
            docked.push_back(child);
        }
    }
    // The sort is by the current y. A stable sort keeps the findChildren order for children with
    // equal y.
    std::stable_sort(docked.begin(), docked.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return docked;
}

} // namespace

void SetAlign(QWidget* control, TAlign align) {
    control->setProperty(kAlignProperty, static_cast<int>(align));
    if (control->parentWidget() != nullptr) {
        AlignChildren(control->parentWidget());
    }
}

TAlign AlignOf(const QWidget* control) {
    const QVariant value = control->property(kAlignProperty);
    return value.isValid() ? static_cast<TAlign>(value.toInt()) : TAlign::alNone;
}

void AlignChildren(QWidget* parent) {
    const int pxWidth = parent->width();
    int pxTop = 0;
    int pxBottom = parent->height();
    for (QWidget* child : DockedChildren(parent, TAlign::alTop)) {
        child->setGeometry(0, pxTop, pxWidth, child->height());
        pxTop += child->height();
    }
    std::vector<QWidget*> bottom = DockedChildren(parent, TAlign::alBottom);
    // Reversed so that the lowest child is placed against the bottom edge first. For example, with
    // a parent height of 300 and bottom children of heights 20 at y 250 and 30 at y 270, the
    // second one goes to 270 and the first to 250.
    std::reverse(bottom.begin(), bottom.end());
    for (QWidget* child : bottom) {
        pxBottom -= child->height();
        child->setGeometry(0, pxBottom, pxWidth, child->height());
    }
    for (QWidget* child : DockedChildren(parent, TAlign::alClient)) {
        // If the top and bottom stacks overlap, the client gets height 0. Several client children
        // all receive the same band.
        child->setGeometry(0, pxTop, pxWidth, std::max(0, pxBottom - pxTop));
    }
}

} // namespace tavik::components
