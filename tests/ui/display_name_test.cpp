// How names that are the file system's bytes show: UTF-8, else Shift_JIS, else EUC-JP, else
// UTF-8 with replacement characters; the list and the status bar keep the bytes and show this.
#include <QTest>

#include "platform/components/check_list_box.h"
#include "platform/components/display_name.h"
#include "platform/components/status_bar.h"
#include "ui/status_bar_sink.h"

using tavik::components::DisplayName;

namespace {

const QString kBad(QChar::ReplacementCharacter);

} // namespace

class DisplayNameTest : public QObject {
    Q_OBJECT
private slots:
    void names_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("plain.txt") << "plain.txt";
        QTest::newRow("utf-8-japanese") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC.txt") << "日本.txt";
        QTest::newRow("shift-jis") << QByteArray("\x93\xFA\x96\x7B\x8C\xEA.sjis") << "日本語.sjis";
        // The trail byte 5C is also the ASCII backslash: it belongs to the pair.
        QTest::newRow("shift-jis-trail-5c") << QByteArray("\x95\x5C.txt") << "表.txt";
        QTest::newRow("shift-jis-half-width-kana") << QByteArray("\xB1\xB2.txt") << "ｱｲ.txt";
        QTest::newRow("euc-jp") << QByteArray("\xC6\xFC\xCB\xDC\xB8\xEC.euc") << "日本語.euc";
        QTest::newRow("euc-jp-hiragana-after-a-high-byte")
            << QByteArray("\xC6\xFC\xA4\xCE\xA4\xB9") << "日のす";
        // Both readings are valid; Shift_JIS is tried first.
        QTest::newRow("euc-jp-that-is-valid-shift-jis-reads-as-shift-jis")
            << QByteArray("\xB4\xC1\xBB\xFA\xA4\xAB\xA4\xCA") << "ｴﾁｻ妤ｫ､ﾊ";
        QTest::newRow("none-of-them") << QByteArray("\xFF\xFE.bin") << kBad + kBad + ".bin";
        // EUC-JP's decoder passes a stray 80 through as U+0080; the name is not EUC-JP.
        QTest::newRow("stray-80-is-not-skipped") << QByteArray("a\x80.x") << "a" + kBad + ".x";
        QTest::newRow("lead-byte-at-the-end") << QByteArray("a\x82") << "a" + kBad;
        QTest::newRow("unmapped-shift-jis-pair") << QByteArray("\x85\x40") << kBad + "@";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void names() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(DisplayName(bytes.toStdString()), shown);
    }

    // The list keeps the exact bytes and shows the decoded name.
    void listKeepsTheBytesAndShowsTheName() {
        tavik::components::TCheckListBox list(nullptr);
        const std::string sjis = "/tmp/\x93\xFA\x96\x7B.txt";
        const std::string bad = "/tmp/\xFF.bin";
        list.Add(sjis);
        list.Add(bad);
        QCOMPARE(list.Item(0), sjis);
        QCOMPARE(list.ItemText(0), QString("/tmp/日本.txt"));
        QCOMPARE(list.Item(1), bad);
        QCOMPARE(list.ItemText(1), "/tmp/" + kBad + ".bin");
    }

    void statusBarShowsTheNameAsTheListDoes() {
        tavik::components::TStatusBar bar(nullptr);
        for (int i = 0; i < 3; ++i) {
            bar.AddPanel(50);
        }
        tavik::StatusBarSink sink(bar);
        sink.SetFile("\xC6\xFC\xCB\xDC.euc");
        QCOMPARE(bar.PanelText(2), QString("日本.euc"));
        sink.SetFile("\xFF.bin");
        QCOMPARE(bar.PanelText(2), kBad + ".bin");
    }
};

QTEST_MAIN(DisplayNameTest)
#include "display_name_test.moc"
