/*
 * Builds a plain-text label that never takes the focus and widens it to fit its caption whenever
 * the caption, the font or AutoSize changes.
 */
#include "static_text.h"

#include <QEvent>

namespace tavik::components {

TStaticText::TStaticText(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
}

void TStaticText::SetCaption(const QString& caption) {
    setText(caption);
    FitCaption();
}

void TStaticText::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitCaption();
}

void TStaticText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitCaption();
    }
}

void TStaticText::FitCaption() {
    // The caption's advance plus the margin on both sides; the label only ever grows to this
    // width, so turning AutoSize off keeps the width it has.
    const int pxText = fontMetrics().horizontalAdvance(text()) + 2 * margin();
    if (autoSize_ && pxText > width()) {
        resize(pxText, height());
    }
}

} // namespace tavik::components
