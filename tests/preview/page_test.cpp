// One page of FormPrev as drawn on Image1: what the canvas was asked to draw (its record) and,
// for a few pixels, what was painted.
#include <filesystem>
#include <memory>

#include <QFontMetrics>
#include <QTest>

#include "platform/components/canvas.h"
#include "preview/UnitPrev.h"
#include "preview/page_font.h"
#include "preview_fixture.h"

using tavik::TFormPrev;
using tavik::components::CanvasRecord;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The hex table's left edge: the width of an eight-digit label such as "[00000000]" in the numbers
// font, plus a 10 pixel gap. Labels sit at x = 0 to its left, and every cell, rule and row text is
// placed relative to this x.
int TableLeft() {
    return QFontMetrics(tavik::preview::NumbersFont()).horizontalAdvance("[00000000]") + 10;
}

// The recorded texts, sorted by where the page puts them.
struct PageTexts {
    std::vector<CanvasRecord::Text> Header, Cells, Rows, Labels;
};

// Sorts the texts by where they are drawn. The header is at (0, 0). Labels are at x = 0, on y =
// 48k + 11, so never at y = 0. Row texts are at x0 + 260. Everything else is a hex cell. Within
// each group the record's drawing order is kept, which the tests index by.
PageTexts Classify(const CanvasRecord& record) {
    const int x0 = TableLeft();
    PageTexts texts;
    for (const CanvasRecord::Text& text : record.Texts) {
        if (text.At == QPoint(0, 0)) {
            texts.Header.push_back(text);
        } else if (text.At.x() == 0) {
            texts.Labels.push_back(text);
        } else if (text.At.x() == x0 + 260) {
            texts.Rows.push_back(text);
        } else {
            texts.Cells.push_back(text);
        }
    }
    return texts;
}

// Two uppercase hex digits, as a cell shows a byte, e.g. 10 gives "0A".
QString Hex2(std::uint8_t b) {
    return QString::asprintf("%02X", b);
}

} // namespace

class PageTest : public QObject {
    Q_OBJECT
private slots:
    // A new form for each test, so that no file name, page or picture is left over from the test
    // before.
    void init() { form_ = std::make_unique<TFormPrev>(); }
    void cleanup() { form_.reset(); }

    // The expected page count is size / 512 + 1. For example, 1000 gives 1 + 1 = 2, and 512 gives
    // 2, of which the second page holds no bytes.
    void pageCountIsSizeDiv512PlusOne_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("one-byte") << 1 << 1;
        QTest::newRow("one-short-of-a-block") << 511 << 1;
        QTest::newRow("one-block-then-an-empty-page") << 512 << 2;
        QTest::newRow("thousand-bytes") << 1000 << 2;
        QTest::newRow("two-blocks-then-an-empty-page") << 1024 << 3;
    }
    void pageCountIsSizeDiv512PlusOne() {
        QFETCH(int, size);
        QFETCH(int, pages);
        form_->FileName = files_.Write("f.bin", tavik::test::Letters(size));
        form_->SetupPages();
        QCOMPARE(form_->FileSize, size);
        // Pages are numbered from 1, and the scroll bar's maximum is the page count.
        QCOMPARE(form_->ScrollBar1->Max(), pages);
        QCOMPARE(form_->ScrollBar1->Min(), 1);
    }

    // Page 2 starts at offset 512 (0x200). It holds 1000 - 512 = 488 bytes. These fill 30 rows of
    // 16 and a last row of 8.
    void secondPageOfAThousandBytes() {
        const Bytes bytes = tavik::test::Letters(1000);
        const PageTexts texts = Classify(Draw(files_.Write("name.txt", bytes), 2));
        const int x0 = TableLeft();
        QCOMPARE(form_->PageBytes, 488);
        QCOMPARE(texts.Header.size(), 1u);
        // The header is "[offset/size](name)": 0x200 is the page start, and 0x3E8 is 1000.
        QCOMPARE(texts.Header[0].Text, QString("[00000200/000003E8](name.txt)"));
        QCOMPARE(texts.Cells.size(), 488u);
        for (int i = 0; i < 488; ++i) {
            const auto& cell = texts.Cells[static_cast<std::size_t>(i)];
            QCOMPARE(cell.Text, Hex2(bytes[512 + static_cast<std::size_t>(i)]));
            // Cell i sits in column i % 16 and row i / 16, 16 pixels wide and 12 high, below the
            // header. For example, i = 17 is at (x0 + 16, 24).
            QCOMPARE(cell.At, QPoint(x0 + 16 * (i % 16), 12 * (i / 16) + 12));
        }
        QCOMPARE(texts.Rows.size(), 31u);
        for (int r = 0; r < 31; ++r) {
            QCOMPARE(texts.Rows[static_cast<std::size_t>(r)].At, QPoint(x0 + 260, 12 * r + 12));
        }
        // Row 0's text is bytes 512 to 527 of the file.
        QCOMPARE(texts.Rows[0].Text,
                 QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()) + 512, 16));
        // Row 30 holds bytes 992 to 999, since 512 + 30 * 16 = 992. The text is padded with 8
        // spaces to a full row's width.
        QCOMPARE(texts.Rows[30].Text,
                 QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()) + 992, 8) +
                     QString(8, ' '));
        // There are eight labels, one per 4 rows (64 bytes), covering the whole 512-byte page even
        // where it has fewer bytes. Label 7 shows 0x200 + 0x1C0 = 0x3C0.
        QCOMPARE(texts.Labels.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            const auto& label = texts.Labels[static_cast<std::size_t>(k)];
            QCOMPARE(label.Text, QString::asprintf("[%08X]", 0x200 + 0x40 * k));
            QCOMPARE(label.At, QPoint(0, 48 * k + 11));
        }
    }

    // Header, labels and rules are drawn also on a page without bytes.
    void pageWithoutBytes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("empty-file") << 0 << 1 << "[00000000/00000000](f.bin)"
                                    << "[00000000]";
        QTest::newRow("third-page-of-1024-bytes") << 1024 << 3 << "[00000400/00000400](f.bin)"
                                                  << "[00000400]";
    }
    void pageWithoutBytes() {
        QFETCH(int, size);
        QFETCH(int, page);
        QFETCH(QString, header);
        QFETCH(QString, firstLabel);
        const CanvasRecord record = Draw(files_.Write("f.bin", tavik::test::Letters(size)), page);
        const PageTexts texts = Classify(record);
        QCOMPARE(form_->PageBytes, 0);
        QCOMPARE(texts.Header.size(), 1u);
        QCOMPARE(texts.Header[0].Text, header);
        QVERIFY(texts.Cells.empty());
        QVERIFY(texts.Rows.empty());
        QCOMPARE(texts.Labels.size(), 8u);
        QCOMPARE(texts.Labels[0].Text, firstLabel);
        // The 12 lines are the 9 horizontal and 3 vertical rules, checked one by one in
        // rulesAtTheirCoordinates.
        QCOMPARE(record.Lines.size(), 12u);
    }

    // Every byte value once per half page: only 0D and 0A are blue, every other text black.
    void onlyCrAndLfAreBlue() {
        // Bytes 0 to 255 twice, so 0x0D and 0x0A each appear twice: 4 blue cells in all.
        Bytes bytes(512);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i);
        }
        const PageTexts texts = Classify(Draw(files_.Write("all.bin", bytes), 1));
        QCOMPARE(texts.Cells.size(), 512u);
        int blue = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            const std::uint8_t b = bytes[i];
            QCOMPARE(texts.Cells[i].Text, Hex2(b));
            const QColor expected = b == 0x0D || b == 0x0A ? QColor(Qt::blue) : QColor(Qt::black);
            QCOMPARE(texts.Cells[i].Color, expected);
            blue += texts.Cells[i].Color == QColor(Qt::blue);
        }
        QCOMPARE(blue, 4);
        for (const auto* group : {&texts.Header, &texts.Rows, &texts.Labels}) {
            for (const auto& text : *group) {
                QCOMPARE(text.Color, QColor(Qt::black));
            }
        }
    }

    void rowTextEndsAtTheFirstZeroByte_data() {
        QTest::addColumn<QByteArray>("row0");
        QTest::addColumn<QByteArray>("row1");
        QTest::addColumn<QString>("text0");
        QTest::addColumn<QString>("text1");
        // QByteArray's two-argument constructor keeps an embedded zero. The one-argument form
        // would stop at the zero.
        QTest::newRow("zero-in-the-middle")
            << QByteArray("AB\0CDEFGHIJKLMNO", 16) << QByteArray("PQRSTUVWXYZABCDE") << "AB"
            << "PQRSTUVWXYZABCDE";
        QTest::newRow("zero-first")
            << QByteArray("\0BCDEFGHIJKLMNOP", 16) << QByteArray("QRSTUVWXYZABCDE\0", 16) << ""
            << "QRSTUVWXYZABCDE";
        // A lead byte followed by the zero shows "." and the text still ends there. The next row's
        // pairs are read as pairs.
        QTest::newRow("zero-after-a-lead-byte")
            << QByteArray("AB\x82\0EFGHIJKLMNOP", 16) << QByteArray("\x82\xA0\x82\xA2xxxxxxxxxxxx")
            << "AB."
            << "あいxxxxxxxxxxxx";
        // Each row is decoded on its own: a lead byte at a row's end shows ".", and its trail,
        // first in the next row, shows "." too.
        QTest::newRow("pair-split-across-rows")
            << QByteArray("ABCDEFGHIJKLMNO\x82") << QByteArray("\xA0QRSTUVWXYZABCDE")
            << "ABCDEFGHIJKLMNO."
            << ".QRSTUVWXYZABCDE";
    }
    void rowTextEndsAtTheFirstZeroByte() {
        QFETCH(QByteArray, row0);
        QFETCH(QByteArray, row1);
        QFETCH(QString, text0);
        QFETCH(QString, text1);
        const QByteArray both = row0 + row1;
        // Exactly two full rows of 16 bytes.
        QCOMPARE(both.size(), 32);
        const Bytes bytes(both.begin(), both.end());
        const PageTexts texts = Classify(Draw(files_.Write("rows.bin", bytes), 1));
        QCOMPARE(texts.Rows.size(), 2u);
        QCOMPARE(texts.Rows[0].Text, text0);
        QCOMPARE(texts.Rows[1].Text, text1);
        // The zero cuts only the text column; every byte still gets its hex cell.
        QCOMPARE(texts.Cells.size(), 32u);
    }

    void rulesAtTheirCoordinates() {
        const CanvasRecord record = Draw(files_.Write("f.bin", tavik::test::Letters(100)), 1);
        const int x0 = TableLeft();
        std::vector<std::pair<QPoint, QPoint>> expected;
        // There are nine horizontal rules, 48 pixels (4 rows) apart, from 11 to 11 + 8 * 48 = 395.
        // Each spans the 256-pixel width of 16 cells.
        for (int y : {11, 59, 107, 155, 203, 251, 299, 347, 395}) {
            expected.push_back({QPoint(x0, y), QPoint(x0 + 256, y)});
        }
        // Three vertical rules, 64 pixels (4 cells) apart, run from the first row's top to below
        // the last row.
        for (int x : {62, 126, 190}) {
            expected.push_back({QPoint(x0 + x, 12), QPoint(x0 + x, 396)});
        }
        std::vector<std::pair<QPoint, QPoint>> drawn;
        for (const auto& line : record.Lines) {
            drawn.push_back({line.From, line.To});
            QCOMPARE(line.Color, QColor(Qt::black));
        }
        // The order counts too: all horizontal rules top to bottom, then the vertical ones left to
        // right.
        QCOMPARE(drawn, expected);
    }

    // The record matches the picture: a blue CR, a black letter (antialiased: shades of blue on
    // white, shades of grey), the rules' first and last pixels and the end points they leave
    // out.
    void renderedPixels() {
        Bytes bytes = tavik::test::Letters(64);
        // Byte 0 becomes a CR, shown blue. Byte 1 stays 'B', shown black.
        bytes[0] = 0x0D;
        Draw(files_.Write("px.bin", bytes), 1);
        const QImage& picture = form_->Image1->Picture();
        QCOMPARE(picture.size(), QSize(448, 399));
        const int x0 = TableLeft();
        // Counts a rectangle's pixels by kind. Grey means equal red, green and blue, not white, so
        // black is included. Bluish means full blue with equal, lower red and green, so pure blue
        // is included. Other is anything else, which the tests expect to be none.
        const auto inks = [&](QRect cell) {
            int blue = 0, black = 0, other = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    const bool white = pixel == QColor(Qt::white);
                    const bool grey =
                        !white && pixel.red() == pixel.green() && pixel.green() == pixel.blue();
                    const bool bluish =
                        pixel.red() == pixel.green() && pixel.blue() == 255 && pixel.red() < 255;
                    blue += bluish;
                    black += grey;
                    other += !white && !grey && !bluish;
                }
            }
            return std::tuple{blue, black, other};
        };
        const auto [crBlue, crBlack, crOther] = inks(QRect(x0, 12, 16, 12));
        QVERIFY(crBlue > 10);
        QCOMPARE(crBlack, 0);
        QCOMPARE(crOther, 0);
        const auto [aBlue, aBlack, aOther] = inks(QRect(x0 + 16, 12, 16, 12));
        QCOMPARE(aBlue, 0);
        QVERIFY(aBlack > 10);
        QCOMPARE(aOther, 0);
        const QColor black(Qt::black), white(Qt::white);
        // A rule covers its start point but not its end point. The horizontal one from x0 to x0 +
        // 256 ends at x0 + 255, and the vertical one from 12 to 396 ends at 395.
        QCOMPARE(picture.pixelColor(x0, 11), black);
        QCOMPARE(picture.pixelColor(x0 + 255, 11), black);
        QCOMPARE(picture.pixelColor(x0 + 256, 11), white);
        QCOMPARE(picture.pixelColor(x0 - 1, 395), white);
        QCOMPARE(picture.pixelColor(x0 + 62, 12), black);
        QCOMPARE(picture.pixelColor(x0 + 62, 395), black);
        QCOMPARE(picture.pixelColor(x0 + 62, 396), white);
        // Vertical rules are one pixel wide.
        QCOMPARE(picture.pixelColor(x0 + 63, 200), white);
    }

    // Each drawing starts from a white picture: nothing of the page before is left.
    void redrawLeavesNothingOfThePageBefore() {
        // Page 1 is full of cells, and page 3 of the 1024-byte file has none. Any ink left in the
        // table area after the second drawing came from the first.
        const std::string path = files_.Write("f.bin", tavik::test::Letters(1024));
        Draw(path, 1);
        Draw(path, 3);
        const QImage& picture = form_->Image1->Picture();
        const int x0 = TableLeft();
        // Rows 0 and 1 of the hex table, below the header's last pixel row (y = 12).
        for (int y = 13; y < 36; ++y) {
            for (int x = x0; x < x0 + 60; ++x) {
                QVERIFY2(picture.pixelColor(x, y) == QColor(Qt::white),
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
        }
    }

    // Offsets and sizes of 4 GiB and more: the header takes the digits it needs, and the last
    // page is read from its own offset.
    void fileBeyondFourGiB() {
        const std::string path = files_.PathOf("big.bin");
        const std::int64_t size = (std::int64_t{1} << 32) + 1000;
        {
            // A file of 2^32 bytes is extended by resize_file. The append below then adds 1000
            // letters after it.
            std::filesystem::resize_file(files_.Write("big.bin", {}), size - 1000);
            std::ofstream tail(path, std::ios::binary | std::ios::app);
            const Bytes letters = tavik::test::Letters(1000);
            tail.write(reinterpret_cast<const char*>(letters.data()), 1000);
        }
        form_->FileName = path;
        form_->SetupPages();
        QCOMPARE(form_->FileSize, size);
        // 2^32 / 512 = 0x800000, and 1000 / 512 adds 1; the page count is one more, 0x800002.
        QCOMPARE(form_->ScrollBar1->Max(), 0x800002);
        const PageTexts texts = Classify(Draw(path, 0x800002));
        // The last page starts at (0x800002 - 1) * 512 = 0x100000200. That leaves 2^32 + 1000 -
        // 0x100000200 = 488 bytes.
        QCOMPARE(form_->PageBytes, 488);
        QCOMPARE(texts.Header[0].Text, QString("[100000200/1000003E8](big.bin)"));
        QCOMPARE(texts.Labels[0].Text, QString("[100000200]"));
        QCOMPARE(texts.Cells[0].Text, Hex2(tavik::test::Letters(1000)[512]));
        // The page's first letter is letter 512 of the tail. 512 % 26 = 18 gives 'S'.
        QCOMPARE(texts.Rows[0].Text, QString("STUVWXYZABCDEFGH"));
    }

private:
    // Records what DrawPage asks of the canvas for one page of the file at `path`. The record is
    // detached again before returning, so the canvas is left with no pointer to the local that
    // goes out of scope.
    CanvasRecord Draw(const std::string& path, std::int64_t page) {
        CanvasRecord record;
        form_->Image1->Canvas().SetRecord(&record);
        form_->FileName = path;
        form_->SetupPages();
        form_->Page = page;
        form_->DrawPage();
        form_->Image1->Canvas().SetRecord(nullptr);
        return record;
    }

    // One temporary folder for the test object; tests that reuse a name overwrite the file.
    tavik::test::FileFolder files_;
    std::unique_ptr<TFormPrev> form_;
};

QTEST_MAIN(PageTest)
#include "page_test.moc"
