/*
 * Keeps each widget's hint setting as a dynamic property and checks tool tip events against it
 * across the application. SetShowHint writes the property, and HintShown walks up the parents to
 * the nearest widget that has it set. The filter installed by InstallHintFilter swallows a ToolTip
 * event whenever HintShown says no.
 */
#include "hints.h"

#include "fonts.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace tavik::components {

namespace {

constexpr const char* kShowHintProperty = "tavikShowHint";

class HintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            // Returning true consumes the event, so Qt never shows the tool tip; every other event
            // passes through.
            return !HintShown(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

void SetShowHint(QWidget* control, bool show) {
    control->setProperty(kShowHintProperty, show);
}

bool HintShown(const QWidget* control) {
    // For example, a button with no setting, inside a panel set to false, on a form set to true,
    // gives false, because the panel is the nearest setting.
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(kShowHintProperty);
        if (value.isValid()) {
            return value.toBool();
        }
    }
    return true;
}

void InstallHintFilter() {
    // The filter belongs to the application and goes with it; a later application gets its own.
    static QPointer<HintFilter> filter;
    // A call made before the application exists installs nothing, and a later call tries again.
    if (filter.isNull() && QApplication::instance() != nullptr) {
        filter = new HintFilter(QApplication::instance());
        QApplication::instance()->installEventFilter(filter);
        // Tool tips use the Japanese face at 12 pixels.
        QToolTip::setFont(JapaneseFont(12));
    }
}

} // namespace tavik::components
