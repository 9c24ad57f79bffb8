// The window's command line: the paths argv names, byte for byte, and their arrival in the list
// as a drop of the same names.
#include <memory>
#include <unistd.h>

#include <QTest>

#include "app/command_line.h"
#include "platform/shell/drag_drop.h"
#include "ui_fixture.h"

using namespace tavik;

namespace {

// argv as the Qt application leaves it: the program's name, then what it did not take.
std::vector<std::string> Paths(std::vector<std::string> arguments) {
    // The program's name goes first, so the vector reads as the argv that PathsFromCommandLine
    // expects, and the count below includes that name.
    arguments.insert(arguments.begin(), "tavik");
    // The pointers point into `arguments`, this function's own copy. Nothing is inserted after
    // they are taken, so they stay valid through the call below.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // The terminating null pointer matches argv as main receives it, where argv[argc] is null.
    argv.push_back(nullptr);
    // For {"a", "b"} the count passed is 3, because the program's name is included.
    return PathsFromCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// A '|' follows each item, so {"a", "b"} gives "a|b|" and an empty list gives an empty array. A
// whole list is then checked by one QCOMPARE, which prints both byte arrays when they differ.
QByteArray Joined(const std::vector<std::string>& items) {
    QByteArray joined;
    for (const std::string& item : items) {
        joined += QByteArray::fromStdString(item) + '|';
    }
    return joined;
}

// Gives an empty string when getcwd fails, for example on a path longer than the 4096-byte buffer;
// relativePathsBecomeAbsoluteUnresolved checks for that.
std::string CurrentFolder() {
    char folder[4096];
    return ::getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

// Holds what the list and the status bar show, so two windows can be compared field by field.
struct ListState {
    std::vector<std::string> Entries;
    std::vector<bool> Marks;
    int pxExtent;
    QString CountText;
    QString StateText;
};

// The fields follow the member order: the count text comes from panel 1 and the state text from
// panel 0.
ListState StateOf(const TFormMain& form) {
    ListState state{{},
                    {},
                    form.TargetBox->HorizontalExtent(),
                    form.StatusBar1->PanelText(1),
                    form.StatusBar1->PanelText(0)};
    for (int i = 0; i < form.TargetBox->Count(); ++i) {
        state.Entries.push_back(form.TargetBox->Item(i));
        state.Marks.push_back(form.TargetBox->Checked(i));
    }
    return state;
}

} // namespace

class WindowCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::StartUpOnce(); }
    // Runs after every test function, so a test that leaves a drop open fails here even when its
    // own checks passed.
    void cleanup() { QCOMPARE(shell::OpenDropCount(), 0); }

    void pathsKeepTheirBytesAndOrder() {
        // These bytes are not valid UTF-8; each path must come back byte for byte and in the order
        // given.
        const std::string notUtf8 = "/tmp/\xFF\xFE-\x82\xA0.txt";
        const std::string japanese = "/tmp/\xE3\x83\xA1\xE3\x83\xA2.txt"; // メモ.txt
        const auto paths = Paths({notUtf8, japanese, "/tmp/a b.txt"});
        QCOMPARE(Joined(paths), Joined({notUtf8, japanese, "/tmp/a b.txt"}));
    }

    void relativePathsBecomeAbsoluteUnresolved() {
        const std::string here = CurrentFolder();
        QVERIFY(!here.empty());
        // Relative names are joined to the current folder as written, so "../x/./y.txt" keeps its
        // ".." and ".".
        QCOMPARE(Joined(Paths({"notes.txt", "../x/./y.txt"})),
                 Joined({here + "/notes.txt", here + "/../x/./y.txt"}));
    }

    void doubleDashEndsTheOptions() {
        const std::string here = CurrentFolder();
        // The first "--" is dropped, and every argument after it is a name, even "-notes.txt" and
        // a second "--".
        QCOMPARE(Joined(Paths({"/tmp/a", "--", "-notes.txt", "--"})),
                 Joined({"/tmp/a", here + "/-notes.txt", here + "/--"}));
        // A lone "-" is taken as a file name too.
        QCOMPARE(Joined(Paths({"-"})), Joined({here + "/-"}));
    }

    void noPathsOpenAnEmptyList() {
        QVERIFY(Paths({}).empty());
        auto form = std::make_unique<TFormMain>();
        OpenPathsWhenShown(form.get(), {});
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
        QCOMPARE(form->TargetBox->Count(), 0);
        QCOMPARE(form->StatusBar1->PanelText(1), QString());
    }

    // The list, its marks, count, scroll range and state text are those of a drop of the same
    // names on a second window; the names arrive once the window shows, not before.
    void namesArriveAsADropOfThem() {
        const std::vector<std::string> names = {
            "/tmp/\xE3\x83\xA1\xE3\x83\xA2-a-rather-long-name-for-the-scroll-range.txt",
            "/tmp/\xFF-not-utf8.txt"};
        auto opened = std::make_unique<TFormMain>();
        OpenPathsWhenShown(opened.get(), names);
        // The names are held back until the window shows, so the list is still empty here.
        QCOMPARE(opened->TargetBox->Count(), 0);
        opened->Show();
        QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
        // Polls with events processed until the count reaches 2 or a timeout ends the wait.
        QTRY_COMPARE(opened->TargetBox->Count(), 2);

        auto dropped = std::make_unique<TFormMain>();
        dropped->Show();
        QVERIFY(QTest::qWaitForWindowExposed(dropped.get()));
        shell::DeliverDrop(dropped.get(), names);

        const ListState a = StateOf(*opened);
        const ListState b = StateOf(*dropped);
        QCOMPARE(Joined(a.Entries), Joined(names));
        QCOMPARE(a.Marks, std::vector<bool>({true, true}));
        QCOMPARE(a.CountText, QString("    2 Files"));
        QCOMPARE(a.StateText, QString(" Ready"));
        // The long name pushes the extent past 40 pixels, so the equal-extent check below compares
        // a real scroll range.
        QVERIFY(a.pxExtent > 40);
        QCOMPARE(Joined(a.Entries), Joined(b.Entries));
        QCOMPARE(a.Marks, b.Marks);
        QCOMPARE(a.pxExtent, b.pxExtent);
        QCOMPARE(a.CountText, b.CountText);
        QCOMPARE(a.StateText, b.StateText);
    }
};

// QTEST_MAIN supplies main. The moc include that follows provides the Q_OBJECT code for a class
// declared in this .cpp file.
QTEST_MAIN(WindowCommandLineTest)
#include "window_command_line_test.moc"
