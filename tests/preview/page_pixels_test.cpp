// One page as it is painted: the faces drawn, every two-digit byte clear of the rules and of the
// next cell, the text column inside the image, the header's descenders whole, voiced marks kept,
// and the "_" of a Shift_JIS text still there on the screen at every scale (run at
// QT_SCALE_FACTOR 1 and 2); the picture has the screen's device pixels, and on a picture of
// ratio 2 the page is drawn at that resolution, not enlarged.
#include <memory>

#include <QTest>

#include "pixels.h"
#include "platform/components/canvas.h"
#include "platform/components/fonts.h"
#include "preview/UnitPrev.h"
#include "preview/page_drawing.h"
#include "preview/page_font.h"
#include "preview/page_geometry.h"
#include "preview_fixture.h"

using tavik::TFormPrev;
using tavik::preview::NumbersFont;
using tavik::preview::PageGeometry;
using tavik::preview::TextFont;
using tavik::test::InkRect;
using tavik::test::PixelIs;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kPxScrollBarLeft = 432;

int TableLeft() {
    return QFontMetrics(NumbersFont()).horizontalAdvance("[00000000]") + 10;
}

bool IsRuleRow(int pxY) {
    return pxY >= 11 && (pxY - 11) % 48 == 0;
}

// The columns that must stay blank between the hex cells of one text row: the pixel before each
// next cell, and the pixel before each column rule.
QList<int> GapColumns() {
    const int x0 = TableLeft();
    QList<int> columns;
    for (int column = 1; column < 16; ++column) {
        columns << x0 + 16 * column - 1;
        if (column % 4 == 0) {
            columns << x0 + 16 * column - 3;
        }
    }
    return columns;
}

} // namespace

class PagePixelsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { form_ = std::make_unique<TFormPrev>(); }
    void cleanup() { form_.reset(); }

    void pageFacesAreTheJapaneseFaceAntialiasedAtSizesThatFit() {
        for (const QFont& font : {NumbersFont(), TextFont()}) {
            const QString face = tavik::components::DrawnFace(font);
            QVERIFY2(face == tavik::components::kJapaneseFace || face == "IPAPGothic",
                     qPrintable(face));
            QVERIFY(!(font.styleStrategy() & QFont::NoAntialias));
            QVERIFY(font.pixelSize() <= 12);
            qInfo("page face %s at %d px, stretch %d, spacing %.1f", qPrintable(face),
                  font.pixelSize(), font.stretch(), font.letterSpacing());
        }
        QVERIFY(tavik::preview::NumbersFit(NumbersFont()));
        QVERIFY(tavik::preview::TextFits(TextFont(), NumbersFont()));
        QVERIFY(tavik::preview::VoicedMarksShow(TextFont()));
    }

    // "ユーザー" and "ユーサー" (Shift_JIS) in two rows: their text columns differ on the page.
    void voicedMarksShowInTheTextColumn() {
        Bytes bytes = {0x83, 0x86, 0x81, 0x5B, 0x83, 0x55, 0x81, 0x5B};
        bytes.resize(16, ' ');
        const Bytes unvoiced = {0x83, 0x86, 0x81, 0x5B, 0x83, 0x54, 0x81, 0x5B};
        bytes.insert(bytes.end(), unvoiced.begin(), unvoiced.end());
        bytes.resize(32, ' ');
        const QImage& picture = Draw(files_.Write("voiced.bin", bytes));
        const qreal ratio = picture.devicePixelRatio();
        const auto row = [&](int r) {
            return picture.copy(QRectF(QPointF(TableLeft() + 260, 12 * r + 12) * ratio,
                                       QSizeF(432 - TableLeft() - 260, 11) * ratio)
                                    .toRect());
        };
        QVERIFY(InkRect(row(0), kWhite).isValid());
        QVERIFY(row(0) != row(1));
    }

    // A page drawn on a picture of device pixel ratio 2 has detail finer than its pixels: some
    // 2 x 2 block of device pixels is not of one colour, as it would be if it were enlarged.
    void pageOnAPictureOfRatioTwoIsDrawnAtFullResolution() {
        QImage picture(QSize(448, 399) * 2, QImage::Format_RGB32);
        picture.setDevicePixelRatio(2);
        tavik::components::TCanvas canvas(picture);
        const Bytes bytes = tavik::test::Letters(512);
        tavik::preview::DrawPageView(canvas, {0, 512, "name.txt", bytes});
        QCOMPARE(canvas.ClipRect(), QRect(0, 0, 448, 399));
        int fine = 0;
        for (int y = 0; y + 1 < picture.height(); y += 2) {
            for (int x = 0; x + 1 < picture.width(); x += 2) {
                const QRgb corner = picture.pixel(x, y);
                fine += picture.pixel(x + 1, y) != corner || picture.pixel(x, y + 1) != corner ||
                        picture.pixel(x + 1, y + 1) != corner;
            }
        }
        QVERIFY2(fine > 1000, qPrintable(QString("%1 blocks with detail").arg(fine)));
        // The rules are whole pixels of the page: both device rows of the first rule are black.
        const int x = 2 * (TableLeft() + 100);
        QCOMPARE(QColor(picture.pixel(x, 22)), QColor(Qt::black));
        QCOMPARE(QColor(picture.pixel(x, 23)), QColor(Qt::black));
        QCOMPARE(QColor(picture.pixel(x, 21)), QColor(Qt::white));
        QCOMPARE(QColor(picture.pixel(x, 24)), QColor(Qt::white));
    }

    // The preview's picture has the device pixels of the screen it is on.
    void pictureHasTheScreensDevicePixelRatio() {
        const QImage& picture = Draw(files_.Write("ratio.bin", tavik::test::Letters(100)));
        QCOMPARE(picture.devicePixelRatio(), form_->Image1->devicePixelRatioF());
        QCOMPARE(picture.size(), (QSizeF(448, 399) * picture.devicePixelRatio()).toSize());
        qInfo("device pixel ratio %.1f", picture.devicePixelRatio());
    }

    // Eight pages whose rows each repeat one byte value: every value stands once in every column,
    // so every two-digit text is checked before every rule and every next cell.
    void cellsStayClearOfTheRulesAndOfTheNextCell() {
        const QList<int> gaps = GapColumns();
        for (int part = 0; part < 8; ++part) {
            Bytes bytes(512);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<std::uint8_t>(32 * part + static_cast<int>(i / 16));
            }
            const QImage& picture = Draw(files_.Write("cells.bin", bytes));
            for (int y = 12; y < 396; ++y) {
                if (IsRuleRow(y)) {
                    continue;
                }
                for (const int x : gaps) {
                    QVERIFY2(PixelIs(picture, x, y, kWhite),
                             qPrintable(QString("byte %1 inks %2,%3")
                                            .arg(32 * part + (y - 12) / 12, 2, 16, QChar('0'))
                                            .arg(x)
                                            .arg(y)));
                }
            }
            for (const int x : {62, 126, 190}) {
                QVERIFY(PixelIs(picture, TableLeft() + x, 200, QColor(Qt::black).rgb()));
            }
        }
    }

    // Rows of capitals, small letters and digits end before the scroll bar, in the record and in
    // the picture.
    void textColumnEndsInsideTheImage() {
        Bytes bytes;
        for (const char* row : {"ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "0123456789ABCDEF",
                                "QRSTUVWXYZABCDEF", "qrstuvwxyzabcdef"}) {
            bytes.insert(bytes.end(), row, row + 16);
        }
        while (bytes.size() < 512) {
            bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 16);
        }
        tavik::components::CanvasRecord record;
        form_->Image1->Canvas().SetRecord(&record);
        const QImage& picture = Draw(files_.Write("letters.bin", bytes));
        form_->Image1->Canvas().SetRecord(nullptr);
        int rows = 0;
        for (const auto& text : record.Texts) {
            if (text.At.x() == TableLeft() + 260) {
                ++rows;
                QVERIFY2(text.At.x() + form_->Image1->Canvas().TextWidth(text.Text) <=
                             kPxScrollBarLeft,
                         qPrintable(text.Text));
            }
        }
        QCOMPARE(rows, 32);
        const qreal ratio = picture.devicePixelRatio();
        const QImage underScrollBar =
            picture.copy(QRectF(QPointF(kPxScrollBarLeft, 0) * ratio,
                                QSizeF(448 - kPxScrollBarLeft, 396) * ratio)
                             .toRect());
        const QRect pxInk = InkRect(underScrollBar, kWhite);
        QVERIFY2(pxInk.isNull(), qPrintable(QString("ink at %1,%2 %3x%4 past x %5")
                                                .arg(pxInk.x())
                                                .arg(pxInk.y())
                                                .arg(pxInk.width())
                                                .arg(pxInk.height())
                                                .arg(kPxScrollBarLeft)));
    }

    // The header's descenders end above the first rule, and are painted whole.
    void headerDescendersAreWhole() {
        const QImage& picture = Draw(files_.Write("gjpqy_Shift_JIS.txt", tavik::test::Letters(8)));
        const QString header = "[00000000/00000008](gjpqy_Shift_JIS.txt)";
        const qreal ratio = picture.devicePixelRatio();
        const QRect pxAlone = tavik::test::TextInk(TextFont(), header, ratio);
        QVERIFY2(pxAlone.bottom() < PageGeometry{}.PxRuleY(0) * ratio,
                 qPrintable(QString("descenders reach y %1").arg(pxAlone.bottom())));
        const QRect pxShown =
            InkRect(picture.copy(0, 0, picture.width(), qRound(11 * ratio)), kWhite);
        QCOMPARE(pxShown, pxAlone);
    }

    // On the screen, at the scale the test runs at, the "_" of a text-column row is painted
    // although the next row follows right below it.
    void underscoreShowsOnTheScreen() {
        Bytes bytes;
        for (const char* row : {"Shift_JIS_text__", "ABCDEFGHIJKLMNOP"}) {
            bytes.insert(bytes.end(), row, row + 16);
        }
        Draw(files_.Write("under.bin", bytes));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QImage shown = form_->Image1->grab().toImage();
        const qreal scale = shown.devicePixelRatio();
        const QFont font = TextFont();
        const QRect pxLow = tavik::test::TextInk(font, "_");
        const QRect pxLowShown = tavik::test::TextInk(font, "_", scale); // in device pixels
        const int pxRowText = TableLeft() + 260;
        const int pxUnderscore = pxRowText + QFontMetrics(font).horizontalAdvance("Shift");
        // The "_" alone is where it lands in the row, give or take a pixel of rounding.
        const QRect pxExpected = pxLow.translated(pxUnderscore, 12).adjusted(-1, 0, 1, 0);
        QVERIFY(pxExpected.bottom() < 24);
        int inked = 0;
        for (int y = qFloor(pxExpected.top() * scale); y < qCeil((pxExpected.bottom() + 1) * scale);
             ++y) {
            for (int x = qFloor(pxExpected.left() * scale);
                 x < qCeil((pxExpected.right() + 1) * scale); ++x) {
                inked += shown.pixel(x, y) != kWhite;
            }
        }
        qInfo("scale %.1f: %d inked pixels where the underscore belongs", scale, inked);
        QVERIFY(inked >= pxLowShown.width() * pxLowShown.height());
        form_->hide();
    }

private:
    const QImage& Draw(const std::string& path) {
        form_->FileName = path;
        form_->SetupPages();
        form_->Page = 1;
        form_->DrawPage();
        return form_->Image1->Picture();
    }

    tavik::test::FileFolder files_;
    std::unique_ptr<TFormPrev> form_;
};

QTEST_MAIN(PagePixelsTest)
#include "page_pixels_test.moc"
