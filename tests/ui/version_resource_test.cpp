// The version resource: its fields reach the Windows script, the Qt application and the
// desktop entry unchanged.
#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include "resources/app_icon.h"
#include "resources/version_info.h"

namespace {

// Reads a file from the build's resource output directory. An absent or unreadable file gives the
// text "<missing>", so each check then fails on content.
QByteArray Generated(const char* name) {
    QFile file(QString(TAVIK_RESOURCES_BINARY_DIR) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class VersionResourceTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is a line expected in tavik.rc. The description keeps its trailing space inside the
    // quotes, and the empty InternalName and LegalTrademarks must still appear as empty strings.
    void windowsScript_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("file-version-numbers") << QByteArray("FILEVERSION 1,2,3,6");
        QTest::newRow("product-version-numbers") << QByteArray("PRODUCTVERSION 1,2,3,6");
        QTest::newRow("no-flags") << QByteArray("FILEFLAGS 0x0L");
        QTest::newRow("32-bit-windows") << QByteArray("FILEOS VOS__WINDOWS32");
        QTest::newRow("an-application") << QByteArray("FILETYPE VFT_APP");
        QTest::newRow("japanese-shift-jis-strings") << QByteArray("BLOCK \"041103A4\"");
        QTest::newRow("file-version") << QByteArray("VALUE \"FileVersion\", \"1.2.3.6\"");
        QTest::newRow("product-version") << QByteArray("VALUE \"ProductVersion\", \"1.0.0.0\"");
        QTest::newRow("description-with-trailing-space")
            << QByteArray("VALUE \"FileDescription\", \"EUC <-> SJIS \"");
        QTest::newRow("product-name") << QByteArray("VALUE \"ProductName\", \"Tavik\"");
        QTest::newRow("original-filename")
            << QByteArray("VALUE \"OriginalFilename\", \"Tavik.exe\"");
        QTest::newRow("comments") << QByteArray(
            "VALUE \"Comments\", \"Drag , Drop and Conversion!\"");
        QTest::newRow("internal-name-empty") << QByteArray("VALUE \"InternalName\", \"\"");
        QTest::newRow("trademarks-empty") << QByteArray("VALUE \"LegalTrademarks\", \"\"");
        QTest::newRow("translation") << QByteArray("VALUE \"Translation\", 0x0411, 932");
    }
    void windowsScript() {
        QFETCH(QByteArray, line);
        const QByteArray script = Generated("tavik.rc");
        // The line must end at a newline and begin after a newline or a space of indentation, so a
        // row cannot match the start of a longer line. A failure reports the line.
        QVERIFY2(script.contains("\n" + line + "\n") || script.contains(" " + line + "\n"),
                 line.constData());
    }

    void qtApplicationIdentity() {
        // The identity must be applied before the name, version and icon are read. The icon must
        // offer a 32x32 size.
        tavik::ApplyAppIdentity();
        QCOMPARE(QCoreApplication::applicationName(), QString("Tavik"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("1.2.3.6"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        QVERIFY(QGuiApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
    }

    void desktopEntry() {
        const QByteArray entry = Generated("tavik.desktop");
        // The entry must begin with its group header; each key is matched as a whole line.
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nName=Tavik\n"));
        QVERIFY(entry.contains("\nExec=tavik %F\n"));
        QVERIFY(entry.contains("\nMimeType=text/plain;\n"));
        QVERIFY(entry.contains("\nIcon=tavik\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
    }

    void headerFields() {
        // The description keeps the trailing space the script row expects. LanguageId and CodePage
        // are the two numbers of the Translation row.
        QCOMPARE(QByteArray(tavik::version::FileDescription), QByteArray("EUC <-> SJIS "));
        QCOMPARE(tavik::version::LanguageId, 0x0411);
        QCOMPARE(tavik::version::CodePage, 932);
    }
};

QTEST_MAIN(VersionResourceTest)
#include "version_resource_test.moc"
