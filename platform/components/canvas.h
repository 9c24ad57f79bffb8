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
// Coordinates are the picture's device-independent pixels: on a picture with a device pixel
// ratio of 2, a pixel of the canvas is 2 x 2 pixels of the picture, and texts are drawn at full
// resolution. A horizontal or vertical line covers whole pixels of the canvas at every ratio.
//
// A canvas can keep a record of what it draws (SetRecord): every text with its position and
// colour, every line with its end points as given, every fill. The record holds what was asked
// for; the picture holds what was painted.
//
// A drawing (TCanvas::Drawing, held over a run of operations) keeps one painter on the picture
// for all of them, and OnChange runs once at its end with the area they touched; outside a
// drawing every operation paints by itself and OnChange follows it at once. The image that shows
// the picture repaints that area on OnChange.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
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

    // One painter for every operation while it lives; drawings nest.
    class Drawing {
    public:
        explicit Drawing(TCanvas& canvas);
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;

    private:
        TCanvas& canvas_;
    };

    // Draws on `picture`, which must outlive the canvas.
    explicit TCanvas(QImage& picture);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont Font;
    TPen Pen;
    TBrush Brush;
    // The area of the picture that changed.
    std::function<void(const QRect&)> OnChange;

    void TextOut(int pxX, int pxY, const QString& text);
    int TextWidth(const QString& text) const;
    void MoveTo(int pxX, int pxY);
    void LineTo(int pxX, int pxY);
    void Line(QPoint from, QPoint to);
    void FillRect(const QRect& rect);
    QPoint PenPos() const { return penPos_; }
    // The whole picture.
    QRect ClipRect() const;

    // Starts recording into `record` (nullptr stops); the record must outlive the recording.
    void SetRecord(CanvasRecord* record) { record_ = record; }

private:
    // A text laid out once in the current face: its glyphs, ready to draw, and its width.
    struct ShapedText {
        QList<QGlyphRun> Runs;
        int pxWidth = 0;
    };
    // Measures of a face and the texts laid out in it; a canvas keeps a few faces at once, so a
    // drawing that changes between them keeps its texts.
    struct FaceCache {
        QFont Face;
        int pxHeight = 0;
        int pxAscent = 0;
        QHash<QString, ShapedText> Texts;
    };

    bool HasBrush() const { return Brush.Style != Qt::NoBrush; }
    FaceCache& Face() const;
    const ShapedText& Shaped(const QString& text) const;
    void BeginDrawing();
    void EndDrawing();
    void Changed(const QRect& pxArea);

    QImage* picture_;
    QPoint penPos_;
    CanvasRecord* record_ = nullptr;
    // The open drawing: its painter, how deeply it nests, and the area it changed so far.
    std::optional<QPainter> painter_;
    int drawingDepth_ = 0;
    QRect pxChanged_;
    mutable std::vector<FaceCache> faces_;
};

} // namespace tavik::components
