// TCanvas: what it paints on its picture, and what its record keeps.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "platform/components/canvas.h"

using tavik::components::CanvasRecord;
using tavik::components::TCanvas;

namespace {

// InkedPixels tests against kWhite. The tests compare pixels with kBlack as fully opaque black.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// A fresh 40x40 white picture, so any pixel that is not white was painted by the test.
QImage WhitePicture() {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// The pixels that are not white, as "x,y" strings in reading order.
QStringList InkedPixels(const QImage& picture) {
    // Rows are scanned top to bottom, then x left to right, so expected lists must be written in
    // that order.
    QStringList inked;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != kWhite) {
                inked << QStringLiteral("%1,%2").arg(x).arg(y);
            }
        }
    }
    return inked;
}

} // namespace

class CanvasTest : public QObject {
    Q_OBJECT
private slots:
    // A line covers its first point and stops short of its second, whatever its direction.
    void lineLeavesOutItsEndPoint_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QStringList>("inked");
        QTest::newRow("rightwards")
            << QPoint(2, 5) << QPoint(5, 5) << QStringList{"2,5", "3,5", "4,5"};
        QTest::newRow("leftwards")
            << QPoint(5, 5) << QPoint(2, 5) << QStringList{"3,5", "4,5", "5,5"};
        QTest::newRow("downwards")
            << QPoint(7, 1) << QPoint(7, 4) << QStringList{"7,1", "7,2", "7,3"};
        QTest::newRow("upwards") << QPoint(7, 4) << QPoint(7, 1)
                                 << QStringList{"7,2", "7,3", "7,4"};
        QTest::newRow("diagonal") << QPoint(1, 1) << QPoint(4, 4)
                                  << QStringList{"1,1", "2,2", "3,3"};
        // A one-pixel line covers only its start. A zero-length line paints nothing, yet PenPos
        // still ends at `to`.
        QTest::newRow("one-pixel") << QPoint(9, 9) << QPoint(10, 9) << QStringList{"9,9"};
        QTest::newRow("zero-length") << QPoint(9, 9) << QPoint(9, 9) << QStringList{};
    }
    void lineLeavesOutItsEndPoint() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QStringList, inked);
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        canvas.Line(from, to);
        QCOMPARE(InkedPixels(picture), inked);
        QCOMPARE(canvas.PenPos(), to);
    }

    // The first LineTo paints 1,1 to 3,1. The second starts at 4,1, paints it and 4,2, and leaves
    // 4,3 unpainted.
    void lineToContinuesFromThePenPosition() {
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        canvas.MoveTo(1, 1);
        canvas.LineTo(4, 1);
        canvas.LineTo(4, 3);
        QCOMPARE(InkedPixels(picture), (QStringList{"1,1", "2,1", "3,1", "4,1", "4,2"}));
    }

    // NoPen paints nothing, but the line still reaches the record.
    void clearPenDrawsNothingButIsRecorded() {
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        CanvasRecord record;
        canvas.SetRecord(&record);
        canvas.Pen.Style = Qt::NoPen;
        canvas.Line({1, 1}, {9, 1});
        QVERIFY(InkedPixels(picture).isEmpty());
        QCOMPARE(record.Lines.size(), 1u);
    }

    // With a solid brush the text's whole cell is painted: the text hides what was beneath.
    void textIsDrawnOnAnOpaqueBackground() {
        // The cell's top-left is the TextOut point itself, not the baseline. It spans the text's
        // advance and the font height. Outside it the picture must stay black; inside, every pixel
        // is either white background or the blue font colour.
        QImage picture = WhitePicture();
        picture.fill(Qt::black);
        TCanvas canvas(picture);
        canvas.Brush = {Qt::white, Qt::SolidPattern};
        canvas.Font.Color = Qt::blue;
        canvas.TextOut(3, 4, "0D");
        const QFontMetrics metrics(canvas.Font.Face);
        const QRect cell(3, 4, metrics.horizontalAdvance("0D"), metrics.height());
        QCOMPARE(canvas.TextWidth("0D"), cell.width());
        int blue = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (!cell.contains(x, y)) {
                    QCOMPARE(pixel, kBlack);
                } else if (pixel != kWhite) {
                    QCOMPARE(QColor(pixel), QColor(Qt::blue));
                    ++blue;
                }
            }
        }
        QVERIFY2(blue > 10, "the glyphs are painted in the font colour");
    }

    // Only the corner pixel is checked, which an opaque background would have painted white.
    void clearBrushLeavesTheBackgroundAsItWas() {
        QImage picture = WhitePicture();
        picture.fill(Qt::black);
        TCanvas canvas(picture);
        canvas.Brush.Style = Qt::NoBrush;
        canvas.Font.Color = Qt::white;
        canvas.TextOut(0, 0, "W");
        QCOMPARE(picture.pixel(0, 0), kBlack);
    }

    // ClipRect must equal the whole picture after the fill.
    void fillRectPaintsTheBrushColour() {
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        canvas.Brush = {Qt::red, Qt::SolidPattern};
        canvas.FillRect(QRect(2, 3, 2, 1));
        QCOMPARE(InkedPixels(picture), (QStringList{"2,3", "3,3"}));
        QCOMPARE(QColor(picture.pixel(2, 3)), QColor(Qt::red));
        QCOMPARE(canvas.ClipRect(), picture.rect());
    }

    // The brush is never set here, so the fill is recorded in the canvas's white default. Clearing
    // the record with nullptr stops recording, so the last TextOut leaves no entry.
    void recordKeepsTextsLinesAndFillsAsAsked() {
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        CanvasRecord record;
        canvas.SetRecord(&record);
        canvas.FillRect(QRect(0, 0, 5, 5));
        canvas.Font.Color = Qt::blue;
        canvas.TextOut(1, 2, "0A");
        canvas.Line({3, 4}, {8, 4});
        canvas.SetRecord(nullptr);
        canvas.TextOut(0, 0, "not recorded");
        QCOMPARE(record.Fills.size(), 1u);
        QCOMPARE(record.Fills[0].Rect, QRect(0, 0, 5, 5));
        QCOMPARE(record.Fills[0].Color, QColor(Qt::white));
        QCOMPARE(record.Texts.size(), 1u);
        QCOMPARE(record.Texts[0].At, QPoint(1, 2));
        QCOMPARE(record.Texts[0].Text, QString("0A"));
        QCOMPARE(record.Texts[0].Color, QColor(Qt::blue));
        QCOMPARE(record.Lines.size(), 1u);
        QCOMPARE(record.Lines[0].From, QPoint(3, 4));
        QCOMPARE(record.Lines[0].To, QPoint(8, 4));
    }

    // Outside a Drawing, each operation calls OnChange once, three calls in all.
    void changeEventFollowsEveryDrawing() {
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        int changes = 0;
        canvas.OnChange = [&](const QRect& /*area*/) { ++changes; };
        canvas.TextOut(0, 0, "A");
        canvas.Line({0, 0}, {3, 0});
        canvas.FillRect(QRect(0, 0, 1, 1));
        QCOMPARE(changes, 3);
    }

    // Inside a drawing the change is told once, at its end, with the area every operation touched.
    void drawingTellsItsChangeOnceAtItsEnd() {
        // Nested Drawing guards hold changes back until the outermost one ends. Then one rectangle
        // is reported, spanning the fill at 2,2, the line at y 20 and the inner fill reaching
        // 31,31. A FillRect after the guards is reported on its own.
        QImage picture = WhitePicture();
        TCanvas canvas(picture);
        QList<QRect> changes;
        canvas.OnChange = [&](const QRect& area) { changes << area; };
        {
            const TCanvas::Drawing drawing(canvas);
            canvas.FillRect(QRect(2, 2, 3, 3));
            canvas.Line({10, 20}, {15, 20});
            {
                const TCanvas::Drawing inner(canvas);
                canvas.FillRect(QRect(30, 30, 2, 2));
            }
            QVERIFY(changes.isEmpty());
        }
        QCOMPARE(changes, QList<QRect>{QRect(QPoint(2, 2), QPoint(31, 31))});
        // 14,20 is the line's last covered pixel, since 15,20 is left out. It is painted in the
        // default black pen.
        QCOMPARE(QColor(picture.pixel(14, 20)), QColor(Qt::black));
        QCOMPARE(QColor(picture.pixel(31, 31)), QColor(Qt::white)); // the brush is white
        canvas.FillRect(QRect(0, 0, 1, 1));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last(), QRect(0, 0, 1, 1));
    }

    // The canvas lays a text out once and draws its glyphs from then on: the pixels are those
    // of a painter drawing the text at the cell's baseline, the first time and every time after.
    void textPaintsWhatAPainterPaints() {
        // A QPainter places text by baseline, so the expected picture is drawn at top + ascent,
        // while TextOut takes the cell's top.
        QImage expected = WhitePicture();
        QImage drawn = WhitePicture();
        TCanvas canvas(drawn);
        {
            QPainter painter(&expected);
            painter.setFont(canvas.Font.Face);
            painter.setPen(Qt::black);
            painter.drawText(2, 2 + QFontMetrics(canvas.Font.Face).ascent(), "4D_g");
        }
        canvas.TextOut(2, 2, "4D_g");
        QVERIFY(!InkedPixels(expected).isEmpty());
        QCOMPARE(InkedPixels(drawn), InkedPixels(expected));
        // Drawing the same text again over the same place checks that reusing the layout changes
        // no pixel.
        canvas.TextOut(2, 2, "4D_g");
        QCOMPARE(InkedPixels(drawn), InkedPixels(expected));
        QCOMPARE(canvas.TextWidth("4D_g"),
                 QFontMetrics(canvas.Font.Face).horizontalAdvance("4D_g"));
    }

    // The requested family must be the one named. The family actually resolved may be either of
    // the two accepted names, depending on the fonts installed.
    void defaultFontIsTheJapaneseFaceAtTwelvePixels() {
        QImage picture = WhitePicture();
        const TCanvas canvas(picture);
        QCOMPARE(canvas.Font.Face.pixelSize(), 12);
        QCOMPARE(canvas.Font.Face.family(), QString("ＭＳ Ｐゴシック"));
        const QString face = QFontInfo(canvas.Font.Face).family();
        QVERIFY2(face == "ＭＳ Ｐゴシック" || face == "IPAPGothic", qPrintable(face));
    }
};

QTEST_MAIN(CanvasTest)
#include "canvas_test.moc"
