#pragma once
// TCanvas: drawing on a picture (a QImage) in pixels from its top-left corner.
//
//   TextOut(x, y, text)   the text's cell has its top-left corner at (x, y); with a solid brush
//                         the cell is first filled with the brush colour, so text is drawn on an
//                         opaque background; the glyphs are in Font.Face and Font.Color
//   TextWidth(text)       the width TextOut gives that text
//   MoveTo(x, y)          moves the pen position without drawing
//   LineTo(x, y)          draws from the pen position up to (x, y), that last point itself left
//                         out, and moves the pen there; a pen of style Qt::NoPen draws nothing
//   Line(a, b)            MoveTo(a) then LineTo(b)
//   FillRect(r)           fills r with the brush (nothing with a brush of style Qt::NoBrush)
//   ClipRect()            the whole picture
//
// A canvas can keep a record of what it draws (SetRecord): every text with its position and
// colour, every line with its end points as given, every fill. The record holds what was asked
// for; the picture holds what was painted.
//
// OnChange runs after every drawing operation; the image that shows the picture repaints on it.

#include <functional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace tavik::components {

// A canvas's font until it is given another: the windows' Japanese face (fonts.h) at 12 pixels,
// which is 9 points at 96 dots per inch, drawn without smoothing as the designed bitmap face is.
QFont DefaultCanvasFont();

struct CanvasRecord {
    struct Text {
        QPoint At;
        QString Text;
        QColor Color;
    };
    struct Line {
        QPoint From;
        QPoint To;
        QColor Color;
    };
    struct Fill {
        QRect Rect;
        QColor Color;
    };
    std::vector<Text> Texts;
    std::vector<Line> Lines;
    std::vector<Fill> Fills;

    void Clear();
};

class TCanvas {
public:
    struct TFont {
        QFont Face = DefaultCanvasFont();
        QColor Color = Qt::black;
    };
    struct TPen {
        QColor Color = Qt::black;
        Qt::PenStyle Style = Qt::SolidLine;
    };
    struct TBrush {
        QColor Color = Qt::white;
        Qt::BrushStyle Style = Qt::SolidPattern;
    };

    // Draws on `picture`, which must outlive the canvas.
    explicit TCanvas(QImage& picture);

    TFont Font;
    TPen Pen;
    TBrush Brush;
    std::function<void()> OnChange;

    void TextOut(int pxX, int pxY, const QString& text);
    int TextWidth(const QString& text) const;
    void MoveTo(int pxX, int pxY);
    void LineTo(int pxX, int pxY);
    void Line(QPoint from, QPoint to);
    void FillRect(const QRect& rect);
    QPoint PenPos() const { return penPos_; }
    // The whole picture.
    QRect ClipRect() const { return picture_->rect(); }

    // Starts recording into `record` (nullptr stops); the record must outlive the recording.
    void SetRecord(CanvasRecord* record) { record_ = record; }

private:
    bool HasBrush() const { return Brush.Style != Qt::NoBrush; }
    void Changed();

    QImage* picture_;
    QPoint penPos_;
    CanvasRecord* record_ = nullptr;
};

} // namespace tavik::components
