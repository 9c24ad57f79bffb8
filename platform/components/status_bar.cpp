/*
 * Lays out and paints a row of sunken text panels, with a size grip in the bottom-right corner and
 * a progress bar that stays hidden until ShowProgress puts it inside the last panel. PanelRect,
 * which adds up the widths of the earlier panels, drives the painting, the progress bar's place
 * and which area a text change repaints. A resize moves both the grip and the progress bar, while
 * a width change moves only the progress bar. A changed panel text is passed on to a screen
 * reader.
 */
#include "status_bar.h"

#include <algorithm>

#include <QPainter>
#include <QProgressBar>
#include <QSizeGrip>
#include <qdrawutil.h>

#include "accessibility.h"
#include "status_bar_accessible.h"

namespace tavik::components {

namespace {

constexpr int kPxTextIndent = 2;
constexpr int kPxProgressWidth = 150;
constexpr int kPxProgressGap = 4;

} // namespace

TStatusBar::TStatusBar(QWidget* parent)
    : QWidget(parent), sizeGrip_(new QSizeGrip(this)), progress_(new QProgressBar(this)) {
    InstallAccessibleInterfaces();
    setFocusPolicy(Qt::NoFocus);
    progress_->setObjectName("StatusProgress");
    // The range counts thousandths, the same unit as ShowProgress's permille, so 500 fills half
    // the bar.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setFocusPolicy(Qt::NoFocus);
    progress_->hide();
    PlaceSizeGrip();
}

void TStatusBar::AddPanel(int pxWidth) {
    // A new panel starts with no text, and the whole bar repaints because the panel that was last
    // no longer stretches to the right end.
    panels_.push_back({QString(), pxWidth});
    update();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    Panel& panel = panels_.at(Index(index));
    const bool changed = panel.Text != text;
    panel.Text = text;
    update(PanelRect(index));
    // The signal fires on every call, even when the text is the same; the screen reader hears only
    // a real change.
    emit PanelTextChanged(index, text);
    if (changed) {
        AnnouncePanelText(this, index);
    }
}

void TStatusBar::SetPanelWidth(int index, int pxWidth) {
    panels_.at(Index(index)).Width = pxWidth;
    PlaceProgress();
    update();
}

// The text's advance, the indent on both sides and the bevel's right margin.
int TStatusBar::PanelWidthFor(const QString& text) const {
    // For example, a text 40 pixels wide needs 40 + 2·2 + 2 = 46 pixels.
    return fontMetrics().horizontalAdvance(text) + 2 * kPxTextIndent + 2;
}

void TStatusBar::ShowProgress(int permille, const QString& text) {
    progress_->setValue(permille);
    progress_->setFormat(text);
    // The bar is placed only when it first appears; later calls change only its value and text,
    // and resizeEvent keeps its place.
    if (!progress_->isVisibleTo(this)) {
        PlaceProgress();
        progress_->show();
        update();
    }
}

void TStatusBar::HideProgress() {
    if (progress_->isVisibleTo(this)) {
        progress_->hide();
        update();
    }
}

bool TStatusBar::ProgressShown() const {
    return progress_->isVisibleTo(this);
}

int TStatusBar::ProgressPermille() const {
    return progress_->value();
}

QString TStatusBar::ProgressText() const {
    return progress_->format();
}

QRect TStatusBar::ProgressRect() const {
    return progress_->geometry();
}

QRect TStatusBar::PanelRect(int index) const {
    int pxLeft = 0;
    for (int i = 0; i < index; ++i) {
        pxLeft += panels_[Index(i)].Width;
    }
    // The last panel ignores its own width, so in a 300-pixel bar with panels of 100 and 60 pixels
    // the second panel spans x 100 to 300.
    const bool last = index == PanelCount() - 1;
    const int pxRight = last ? width() : pxLeft + panels_.at(Index(index)).Width;
    return QRect(pxLeft, 0, pxRight - pxLeft, height());
}

bool TStatusBar::SizeGrip() const {
    return sizeGrip_->isVisibleTo(this);
}

void TStatusBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        // The bevel is 2 pixels lower than the bar's top and 2 pixels short of the panel's right
        // edge, which leaves a gap between neighbouring bevels.
        const QRect pxPanel = PanelRect(i).adjusted(0, 2, -2, 0);
        qDrawShadePanel(&painter, pxPanel, palette(), true, 1);
        QRect pxText = pxPanel.adjusted(kPxTextIndent, 0, -kPxTextIndent, 0);
        // While the progress bar shows, the last panel's text stops kPxProgressGap pixels before
        // it, so the two never overlap.
        if (i == PanelCount() - 1 && ProgressShown()) {
            pxText.setRight(ProgressRect().left() - kPxProgressGap);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(pxText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         panels_[Index(i)].Text);
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceSizeGrip();
    PlaceProgress();
}

void TStatusBar::PlaceSizeGrip() {
    const QSize pxGrip = sizeGrip_->sizeHint();
    sizeGrip_->setGeometry(width() - pxGrip.width(), height() - pxGrip.height(), pxGrip.width(),
                           pxGrip.height());
}

// Inside the last panel's bevel, right-aligned before the size grip, at most half the panel.
void TStatusBar::PlaceProgress() {
    if (PanelCount() == 0) {
        return;
    }
    const QRect pxPanel = PanelRect(PanelCount() - 1).adjusted(0, 2, -2, 0);
    const int pxRight = pxPanel.right() - sizeGrip_->width();
    const int pxWidth = std::min(kPxProgressWidth, pxPanel.width() / 2);
    // For example, with a 400-pixel bevel the bar is min(150, 200) = 150 pixels wide, ends the
    // grip's width before the bevel's right edge, and is inset 2 pixels at the top and bottom.
    progress_->setGeometry(pxRight - pxWidth, pxPanel.top() + 2, pxWidth, pxPanel.height() - 4);
}

} // namespace tavik::components
