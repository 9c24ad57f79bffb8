#pragma once
// TImage: a control that shows a picture and lets its canvas draw on it.
//
// The image is docked as client, so it covers its parent's client area (align.h); the picture
// always has the image's size, white where it grows. A left-button click (press and release on
// the image) fires OnClick.

#include <QImage>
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

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FitPicture();

    QImage picture_;
    TCanvas canvas_;
    bool leftPressed_ = false;
};

} // namespace tavik::components
