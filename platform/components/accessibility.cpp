/*
 * Gives Qt accessible interfaces for the three custom control classes through one factory, which
 * is installed once per process.
 */
#include "accessibility.h"

#include <QAccessible>

#include "check_list_box.h"
#include "check_list_box_accessible.h"
#include "image.h"
#include "image_accessible.h"
#include "status_bar.h"
#include "status_bar_accessible.h"

namespace tavik::components {
namespace {

// The class name is ignored, and qobject_cast alone decides. Returning nullptr for any other
// object lets Qt fall back to its other factories.
QAccessibleInterface* MakeInterface(const QString& /*className*/, QObject* object) {
    if (auto* list = qobject_cast<TCheckListBox*>(object)) {
        return new CheckListBoxAccessible(list);
    }
    if (auto* bar = qobject_cast<TStatusBar*>(object)) {
        return new StatusBarAccessible(bar);
    }
    if (auto* image = qobject_cast<TImage*>(object)) {
        return new ImageAccessible(image);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    // The static initialiser installs the factory exactly once, however many controls call this
    // function.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

} // namespace tavik::components
