// The text column's Shift_JIS display: what each kind of unit shows.
#include <QTest>

#include "preview/sjis_display.h"

using tavik::preview::ShiftJisDisplayText;

Q_DECLARE_METATYPE(QByteArray)

class SjisDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Control bytes (CR, LF, tab, DEL, ESC) show "." each. A lead byte without a usable trail
    // shows "." and the next byte is shown on its own. A valid pair that has no character shows a
    // single "." for both bytes.
    void display_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // Literal expectations, written from the Shift_JIS code table.
        QTest::newRow("ascii") << QByteArray("Tavik 1.2") << QString("Tavik 1.2");
        QTest::newRow("hiragana-a") << QByteArray("\x82\xA0") << QString("あ");
        QTest::newRow("kanji-nihongo")
            << QByteArray("\x93\xfa\x96\x7b\x8c\xea") << QString("日本語");
        QTest::newRow("ideographic-space") << QByteArray("\x81\x40") << QString("　");
        QTest::newRow("half-width-kana") << QByteArray("\xB1\xDD") << QString("ｱﾝ");
        // A trail byte in the ASCII range still completes the pair.
        QTest::newRow("trail-in-ascii-range") << QByteArray("\x83\x41") << QString("ア");
        QTest::newRow("cr-lf-tab") << QByteArray("a\r\n\tb") << QString("a...b");
        QTest::newRow("del-and-escape") << QByteArray("\x7F\x1B") << QString("..");
        QTest::newRow("lead-at-row-end") << QByteArray("ab\x82") << QString("ab.");
        // The space after a lone lead byte is kept as a space.
        QTest::newRow("lead-before-space") << QByteArray("\x81 x") << QString(". x");
        QTest::newRow("lead-before-control") << QByteArray("\x88\x0D") << QString("..");
        QTest::newRow("unmapped-pair") << QByteArray("\x85\x40") << QString(".");
        QTest::newRow("user-defined-pair") << QByteArray("\xF0\x40") << QString(".");
        // Bytes that are neither ASCII, nor half-width kana, nor lead bytes show "." each.
        QTest::newRow("bytes-beyond-the-table")
            << QByteArray("\x80\xA0\xFD\xFE\xFF") << QString(".....");
        QTest::newRow("pair-then-ascii") << QByteArray("\x82\xA0z") << QString("あz");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void display() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        // The function takes the bytes as a pointer and length. A QByteArray's size excludes its
        // terminating zero.
        QCOMPARE(ShiftJisDisplayText({data, static_cast<std::size_t>(bytes.size())}), shown);
    }
};

QTEST_MAIN(SjisDisplayTest)
#include "sjis_display_test.moc"
