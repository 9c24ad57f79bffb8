#pragma once
// TImage: a control that shows a picture and lets its canvas draw on it.
//
// The image is docked as client, so it covers its parent's client area (align.h); the picture
// always has the image's size, white where it grows. The picture holds the screen's device
// pixels (its device pixel ratio is the image's), so what the canvas draws in the image's
// pixels is drawn at full resolution on a scaled screen, never enlarged afterwards. A left-button
// click (press and release on the image) fires OnClick.
//
// The owner can tell what the picture shows as lines of text (SetTextLines), for screen readers
// (image_accessible.h); the lines are asked for once after each TextLinesChanged, when a reader
// wants them.

#include <functional>

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "canvas.h"
#include "events.h"

namespace tavik::components {

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    TCanvas& Canvas() { return canvas_; }
    const QImage& Picture() const { return picture_; }

    // `read` gives the lines, `lineRect` the place of a line in the image's pixels.
    void SetTextLines(std::function<QStringList()> read, std::function<QRect(int)> lineRect);
    bool HasTextLines() const { return static_cast<bool>(readLines_); }
    const QStringList& TextLines() const;
    QRect TextLineRect(int line) const;
    // The picture shows other lines now.
    void TextLinesChanged();

    TNotifyEvent OnClick;
    // The picture was made anew for another device pixel ratio (the image went to a screen of
    // another scale); what it showed is kept, enlarged or reduced, until it is drawn again.
    // Fires from the event loop, after the paint that found the change.
    TNotifyEvent OnRatioChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // True when the picture was made anew for another device pixel ratio.
    bool FitPicture();

    QImage picture_;
    TCanvas canvas_;
    bool leftPressed_ = false;
    std::function<QStringList()> readLines_;
    std::function<QRect(int)> lineRect_;
    mutable QStringList lines_;
    mutable bool linesRead_ = false;
};

} // namespace tavik::components
