// One page as it is painted: the face drawn, every two-digit byte clear of the rules and of the
// next cell, the text column inside the image, the header's descenders whole, and the "_" of a
// Shift_JIS text still there on the screen at every scale (run at QT_SCALE_FACTOR 1 and 2).
#include <memory>

#include <QTest>

#include "pixels.h"
#include "platform/components/fonts.h"
#include "preview/UnitPrev.h"
#include "preview/page_font.h"
#include "preview/page_geometry.h"
#include "preview_fixture.h"

using tavik::TFormPrev;
using tavik::preview::PageFont;
using tavik::preview::PageGeometry;
using tavik::test::InkRect;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kPxScrollBarLeft = 432;

int TableLeft() {
    return QFontMetrics(PageFont()).horizontalAdvance("[00000000]") + 10;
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

    void pageFaceIsTheJapaneseFaceAtASizeThatFits() {
        const QString face = tavik::components::DrawnFace(PageFont());
        QVERIFY2(face == tavik::components::kJapaneseFace || face == "IPAPGothic",
                 qPrintable(face));
        QVERIFY(tavik::preview::FitsPage(PageFont()));
        QVERIFY(PageFont().pixelSize() <= 12);
        qInfo("page face %s at %d px", qPrintable(face), PageFont().pixelSize());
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
                    QVERIFY2(picture.pixel(x, y) == kWhite,
                             qPrintable(QString("byte %1 inks %2,%3")
                                            .arg(32 * part + (y - 12) / 12, 2, 16, QChar('0'))
                                            .arg(x)
                                            .arg(y)));
                }
            }
            for (const int x : {62, 126, 190}) {
                QCOMPARE(QColor(picture.pixel(TableLeft() + x, 200)), QColor(Qt::black));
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
        const QImage underScrollBar =
            picture.copy(kPxScrollBarLeft, 0, picture.width() - kPxScrollBarLeft, 396);
        QVERIFY(InkRect(underScrollBar, kWhite).isNull());
    }

    // The header's descenders end above the first rule, and are painted whole.
    void headerDescendersAreWhole() {
        const QImage& picture = Draw(files_.Write("gjpqy_Shift_JIS.txt", tavik::test::Letters(8)));
        const QString header = "[00000000/00000008](gjpqy_Shift_JIS.txt)";
        const QRect pxAlone = tavik::test::TextInk(PageFont(), header);
        QVERIFY2(pxAlone.bottom() < PageGeometry{}.PxRuleY(0),
                 qPrintable(QString("descenders reach y %1").arg(pxAlone.bottom())));
        const QRect pxShown = InkRect(picture.copy(0, 0, picture.width(), 11), kWhite);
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
        const QFont font = PageFont();
        const QRect pxLow = tavik::test::TextInk(font, "_");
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
        QVERIFY(inked >= pxLow.width() * pxLow.height() * scale * scale);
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
