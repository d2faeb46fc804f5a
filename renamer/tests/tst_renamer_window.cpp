// SPDX-License-Identifier: GPL-3.0-or-later
// The renamer window in-process: both runs, with the command line set through
// the process seam, on a scratch folder that is also the working directory.

#include "renamer_window.h"
#include "test_bytes.h"

#include "platform/core/process.h"
#include "platform/widgets/edit_box.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using Tree = std::vector<std::pair<std::string, std::string>>;
using Args = std::vector<std::string>; // a data column through test_bytes.h
// QTest::addColumn and QFETCH carry their values through Qt's meta-type system, so Tree has to be
// registered before it can be a data column.
Q_DECLARE_METATYPE(Tree)

namespace {

// The box caption is the application title of this test executable.
const QString kOwnTitle = QStringLiteral("tst_renamer_window");
const QString kFailure = QStringLiteral("Fehler beim Umbenennen!");

// "@" at the start of a path stands for the scratch folder.
std::string Expand(const std::string& text, const testsupport::ScratchFolder& scratch) {
    // Searching backwards from position 0 can match only there, so this is a "starts with" test.
    // "@/a.txt" becomes the scratch path plus "/a.txt"; "b.txt" stays as it is and is resolved
    // against the working directory.
    return text.rfind('@', 0) == 0 ? scratch.path() + text.substr(1) : text;
}

// Entries are made in the order given: "d" a folder, "f:<content>" a file,
// "l:<target>" a symbolic link.
void Build(const testsupport::ScratchFolder& scratch, const Tree& tree) {
    // Since nothing is sorted here, a fixture has to list a folder before what lies in it: "Band -
    // Album" comes before "Band - Album/01.ogg".
    for (const auto& [name, what] : tree) {
        if (what == "d")
            scratch.AddFolder(name);
        else if (what.rfind("f:", 0) == 0)
            scratch.AddFile(name, what.substr(2));
        else if (what.rfind("l:", 0) == 0)
            scratch.AddLink(name, what.substr(2));
        else
            QFAIL(("bad fixture entry " + what).c_str());
    }
}

// Everything under `folder` in the notation of Build, links not followed:
// what the disk holds, to compare before and after.
void Collect(const std::string& folder, const std::string& prefix,
             std::map<std::string, std::string>& out) {
    // Walks the folder depth first. Each level hands its own key plus "/" down as the prefix, so
    // the file 01.ogg in the folder Album ends up under "Album/01.ogg", the same relative name a
    // fixture uses.
    for (const std::string& name : testsupport::FolderNames(folder)) {
        const std::string path = folder + "/" + name;
        const std::string key = prefix + name;
        // lstat describes a link itself, where stat would describe what it points to. That way a
        // dangling link still gets its entry, and a link to a folder is not walked into.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            // The folder gets an entry of its own before its content is added, so an empty folder
            // shows in the snapshot too.
            out[key] = "d";
            Collect(path, key + "/", out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            // readlink writes no terminating zero, so the string is built from the returned
            // length. A failed call returns -1 and is recorded as an empty link target.
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            out[key] = "l:" + std::string(target, n < 0 ? 0 : std::size_t(n));
        } else {
            out[key] = "f:" + testsupport::ReadFile(path);
        }
    }
}

// The state of the disk as text, one line per entry, such as "Titel.mp3 = f:audio". The map sorts
// by name, so the order in which the folder is listed does not matter. The bytes are kept as they
// are, which lets names that are not UTF-8 be compared.
QByteArray Snapshot(const testsupport::ScratchFolder& scratch) {
    std::map<std::string, std::string> entries;
    Collect(scratch.path(), "", entries);
    QByteArray text;
    for (const auto& [name, what] : entries)
        text += QByteArray::fromStdString(name + " = " + what + "\n");
    return text;
}

// The expected side of the comparison. Going through the same kind of map gives the same order and
// line format as the disk snapshot, so a fixture may list its entries in whatever order Build
// needs. Of two entries with the same name the map keeps the first.
QByteArray Snapshot(const Tree& tree) {
    const std::map<std::string, std::string> entries(tree.begin(), tree.end());
    QByteArray text;
    for (const auto& [name, what] : entries)
        text += QByteArray::fromStdString(name + " = " + what + "\n");
    return text;
}

// Counts what reaches the form: a Show event means it was mapped.
class FormEvents : public QObject {
public:
    // Events are counted from the moment of installation, so the object has to exist before
    // show(): a command line run is over by the time that call returns.
    explicit FormEvents(QWidget* form) { form->installEventFilter(this); }
    int shows = 0;
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::Close)
            ++closes;
        // Returning false passes the event on to the form. If it were swallowed here,
        // TForm1::closeEvent would not run and setVisible would not learn that the run has ended.
        return false;
    }
};

// The command line the window will read: the program name, then `args`.
void SetArguments(Args args, const testsupport::ScratchFolder* scratch = nullptr) {
    // Without a scratch folder the arguments are taken literally, and a leading "@" stays. The
    // list is a copy, so the caller's data row is not changed by the expansion.
    if (scratch != nullptr) {
        for (std::string& arg : args)
            arg = Expand(arg, *scratch);
    }
    // As in argv, the program name holds the first place. An empty `args` therefore still gives a
    // list with one element.
    args.insert(args.begin(), "prefixdrop");
    platform::testing::SetCommandLineArguments(args);
}

// The manual run: no argument, the user types both paths and presses OK.
struct ManualRun {
    QList<testsupport::SeenBox> boxes; ///< the boxes shown, closed as they came
    int closes = 0;
    // Starts as the value that the tests reject, so only the reading taken after the click can
    // report a closed window.
    bool visibleAfter = true;
};

// Plays a whole manual run on a form that lives only in this function; whatever the tests check is
// copied into the result before the form is destroyed. Both paths go through
// QString::fromStdString, which decodes UTF-8, so they have to be valid UTF-8.
ManualRun TypeAndPressOk(const std::string& from, const std::string& to) {
    // Has to come before show(), because FormShow reads the command line during the first show.
    // With no argument it leaves both boxes to the typing below.
    SetArguments({});
    TForm1 form;
    const FormEvents events(&form);
    form.show();
    QTest::keyClicks(form.von, QString::fromStdString(from));
    QTest::keyClicks(form.nach, QString::fromStdString(to));
    ManualRun run;
    // On a refusal the click does not return until the message box is closed, so it has to run
    // inside the helper that closes the boxes and records them.
    run.boxes =
        testsupport::RunClosingBoxes([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
    run.closes = events.closes;
    run.visibleAfter = form.isVisible();
    return run;
}

} // namespace

// QTest calls each slot once per row of the slot with the same name plus "_data". What a test can
// do depends on the command line it sets before show(): with a non-empty first argument the whole
// run happens inside that call, otherwise the window stays open and the test drives it by keys and
// clicks. Results are judged by comparing the whole scratch folder, so a stray change to a file
// the row is not about fails as well.
class TestRenamerWindow : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this after every test function and every data row, failed ones included, so the
    // command line of one row does not carry over to the next.
    void cleanup() { platform::testing::SetCommandLineArguments(std::nullopt); }

    void commandLineRunRenames_data() {
        QTest::addColumn<Tree>("before");
        QTest::addColumn<Args>("args");
        // `after` is the complete content of the scratch folder, not just the difference: entries
        // that must stay untouched have to be listed again.
        QTest::addColumn<Tree>("after");
        // The separator is at 6 and three bytes long, so the new name starts at 9: "Titel.mp3".
        QTest::newRow("file") << Tree{{"Artist - Titel.mp3", "f:audio"}}
                              << Args{"@/Artist - Titel.mp3"} << Tree{{"Titel.mp3", "f:audio"}};
        QTest::newRow("folder, content kept")
            << Tree{{"Band - Album", "d"}, {"Band - Album/01.ogg", "f:x"}} << Args{"@/Band - Album"}
            << Tree{{"Album", "d"}, {"Album/01.ogg", "f:x"}};
        QTest::newRow("blanks in the folder path")
            << Tree{{"My Music", "d"}, {"My Music/A - B c.mp3", "f:1"}}
            << Args{"@/My Music/A - B c.mp3"}
            << Tree{{"My Music", "d"}, {"My Music/B c.mp3", "f:1"}};
        // The byte 0xFF cannot occur in UTF-8, so the row fails if the path is converted to text
        // and back on its way. The escape \xFF ends before the x, which is no hexadecimal digit.
        QTest::newRow("not UTF-8") << Tree{{"caf\xE9 - \xFFx.mp3", "f:2"}}
                                   << Args{"@/caf\xE9 - \xFFx.mp3"} << Tree{{"\xFFx.mp3", "f:2"}};
        // The hyphen at 0 has no blank before it and is no separator; the first one is at 2. The
        // path has no folder part, so the target is the bare "Titel" in the working directory.
        QTest::newRow("relative, leading hyphen")
            << Tree{{"-v - Titel", "f:3"}} << Args{"-v - Titel"} << Tree{{"Titel", "f:3"}};
        QTest::newRow("further arguments ignored")
            << Tree{{"A - a", "f:a"}, {"B - b", "f:b"}} << Args{"@/A - a", "@/B - b", "x"}
            << Tree{{"a", "f:a"}, {"B - b", "f:b"}};
        // Both names are checked: the link keeps pointing to "real", and "real" keeps its name.
        QTest::newRow("a link is renamed, not its target")
            << Tree{{"real", "f:r"}, {"L - ink", "l:real"}} << Args{"@/L - ink"}
            << Tree{{"real", "f:r"}, {"ink", "l:real"}};
    }

    // The whole run happens inside show(): renamed, nothing shown, closed.
    void commandLineRunRenames() {
        QFETCH(Tree, before);
        QFETCH(Args, args);
        QFETCH(Tree, after);
        const testsupport::ScratchFolder scratch;
        // Rows whose paths have no "@" depend on this: they are looked up in the working
        // directory.
        const testsupport::EnterFolder cwd(scratch.path());
        QVERIFY(cwd.entered());
        Build(scratch, before);
        SetArguments(args, &scratch);

        TForm1 form;
        const FormEvents events(&form);
        // An unexpected message box would block show() for good. Here it is closed and recorded,
        // and the test fails on the count below instead of hanging.
        const QList<testsupport::SeenBox> boxes =
            testsupport::RunClosingBoxes([&] { form.show(); });

        QCOMPARE(boxes.size(), 0);
        QCOMPARE(Snapshot(scratch), Snapshot(after));
        QCOMPARE(events.closes, 1);
        // FormShow has closed the form by the time setVisible would pass the call on to QWidget,
        // so no Show event is ever sent.
        QCOMPARE(events.shows, 0);
        QVERIFY(!form.isVisible());
        // Nothing deferred changes the outcome.
        QTest::qWait(50);
        QVERIFY(!form.isVisible());
    }

    // There is no `after` column, because a refused run has to leave the disk as it was. The rows
    // cover a target that exists, a source that is missing, and targets that turn out to be the
    // source itself or its folder.
    void commandLineRunRefused_data() {
        QTest::addColumn<Tree>("before");
        QTest::addColumn<Args>("args");
        QTest::newRow("target file exists")
            << Tree{{"A - T.mp3", "f:new"}, {"T.mp3", "f:old"}} << Args{"@/A - T.mp3"};
        QTest::newRow("target folder exists")
            << Tree{{"A - T", "f:new"}, {"T", "d"}} << Args{"@/A - T"};
        // A plain POSIX rename replaces an empty folder by another folder without complaint, so
        // this row shows whether the rename really refuses every existing target.
        QTest::newRow("target empty folder, source a folder")
            << Tree{{"A - T", "d"}, {"T", "d"}} << Args{"@/A - T"};
        QTest::newRow("target is a link")
            << Tree{{"A - T", "f:new"}, {"other", "f:o"}, {"T", "l:other"}} << Args{"@/A - T"};
        // A check that follows links would find nothing at "T" and go ahead. The link itself has
        // to count as an existing target.
        QTest::newRow("target is a dangling link")
            << Tree{{"A - T", "f:new"}, {"T", "l:nowhere"}} << Args{"@/A - T"};
        QTest::newRow("source missing") << Tree{{"T", "f:t"}} << Args{"@/A - T"};
        QTest::newRow("no separator: target is the source")
            << Tree{{"Titel.mp3", "f:t"}} << Args{"@/Titel.mp3"};
        // Only the part after the last delimiter is searched. That is "x", which has no separator,
        // so the target equals the source and the rename is refused.
        QTest::newRow("separator only in the folder")
            << Tree{{"A - B", "d"}, {"A - B/x", "f:x"}} << Args{"@/A - B/x"};
        // The separator at 1 ends at 4, the length of the name, so the remainder is empty. The
        // target is then the folder part alone, which exists.
        QTest::newRow("nothing after the separator") << Tree{{"A - ", "f:a"}} << Args{"@/A - "};
    }

    // One box, as the plain message box looks, and the disk as it was.
    void commandLineRunRefused() {
        QFETCH(Tree, before);
        QFETCH(Args, args);
        const testsupport::ScratchFolder scratch;
        const testsupport::EnterFolder cwd(scratch.path());
        QVERIFY(cwd.entered());
        Build(scratch, before);
        const QByteArray disk = Snapshot(scratch);
        SetArguments(args, &scratch);

        TForm1 form;
        const FormEvents events(&form);
        const QList<testsupport::SeenBox> boxes =
            testsupport::RunClosingBoxes([&] { form.show(); });

        // A failed QCOMPARE leaves the test, so front() below is reached only when there is a box
        // to look at.
        QCOMPARE(boxes.size(), 1);
        const testsupport::SeenBox& box = boxes.front();
        QCOMPARE(box.title, kOwnTitle);
        QCOMPARE(box.text, kFailure);
        QCOMPARE(box.icon, 0); // QMessageBox::NoIcon
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(box.defaultButton, QStringLiteral("OK"));
        QCOMPARE(box.escapeButton, QStringLiteral("OK"));
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The distance is the sum of both offsets. It leaves room for rounding when sizes are
        // halved: one pixel off in each direction passes, two in one and one in the other does
        // not.
        QVERIFY2((box.geometry.center() - centre).manhattanLength() <= 2, "box not centred");

        QCOMPARE(Snapshot(scratch), disk);
        // A refusal closes the form just like a success: Button1Click calls close() after the box,
        // whatever the rename returned.
        QCOMPARE(events.closes, 1);
        QCOMPARE(events.shows, 0);
        QVERIFY(!form.isVisible());
    }

    void manualRunStarts_data() {
        QTest::addColumn<Args>("args");
        QTest::newRow("no argument") << Args{};
        QTest::newRow("an empty argument") << Args{""};
        // The file made below would become "T" if the second argument were used, so the unchanged
        // disk proves that it is not.
        QTest::newRow("counting stops at the empty one") << Args{"", "@/A - T"};
    }

    // The window waits for the user with both boxes empty.
    void manualRunStarts() {
        QFETCH(Args, args);
        const testsupport::ScratchFolder scratch;
        scratch.AddFile("A - T", "a");
        const QByteArray disk = Snapshot(scratch);
        SetArguments(args, &scratch);

        TForm1 form;
        const QList<testsupport::SeenBox> boxes =
            testsupport::RunClosingBoxes([&] { form.show(); });
        QCOMPARE(boxes.size(), 0);
        QVERIFY(form.isVisible());
        QVERIFY(form.von->Bytes().empty());
        QVERIFY(form.nach->Bytes().empty());
        QCOMPARE(Snapshot(scratch), disk);
    }

    // `from` and `to` are typed into the boxes after "@" has been expanded.
    void manualRunRenamesWhatIsTyped_data() {
        QTest::addColumn<Tree>("before");
        QTest::addColumn<std::string>("from");
        QTest::addColumn<std::string>("to");
        QTest::addColumn<Tree>("after");
        QTest::newRow("full paths") << Tree{{"a.txt", "f:a"}} << std::string("@/a.txt")
                                    << std::string("@/b.txt") << Tree{{"b.txt", "f:a"}};
        // The OK action takes the text as it stands. Only the derived target of a command line run
        // is trimmed.
        QTest::newRow("trailing blank in nach kept")
            << Tree{{"a.txt", "f:a"}} << std::string("@/a.txt") << std::string("@/b.txt ")
            << Tree{{"b.txt ", "f:a"}};
        // Both files exist, so trimming the name would not cause a refusal but would move the
        // wrong file. The contents "a" and "other" tell the two apart.
        QTest::newRow("leading blank of a name in von kept")
            << Tree{{" a.txt", "f:a"}, {"a.txt", "f:other"}} << std::string("@/ a.txt")
            << std::string("@/c.txt") << Tree{{"c.txt", "f:a"}, {"a.txt", "f:other"}};
        QTest::newRow("no derivation: the prefix stays")
            << Tree{{"A - B", "f:a"}} << std::string("@/A - B") << std::string("@/C - D")
            << Tree{{"C - D", "f:a"}};
        // The target does not inherit the folder of the source: "b.txt" ends up beside "sub", not
        // in it.
        QTest::newRow("target without folder: the working directory")
            << Tree{{"sub", "d"}, {"sub/a.txt", "f:a"}} << std::string("@/sub/a.txt")
            << std::string("b.txt") << Tree{{"sub", "d"}, {"b.txt", "f:a"}};
        QTest::newRow("target in another folder: moved")
            << Tree{{"sub", "d"}, {"a.txt", "f:a"}} << std::string("a.txt")
            << std::string("sub/a.txt") << Tree{{"sub", "d"}, {"sub/a.txt", "f:a"}};
        QTest::newRow("a folder") << Tree{{"x", "d"}, {"x/in", "f:i"}} << std::string("@/x")
                                  << std::string("@/y") << Tree{{"y", "d"}, {"y/in", "f:i"}};
    }

    void manualRunRenamesWhatIsTyped() {
        QFETCH(Tree, before);
        QFETCH(std::string, from);
        QFETCH(std::string, to);
        QFETCH(Tree, after);
        const testsupport::ScratchFolder scratch;
        const testsupport::EnterFolder cwd(scratch.path());
        QVERIFY(cwd.entered());
        Build(scratch, before);
        const ManualRun run = TypeAndPressOk(Expand(from, scratch), Expand(to, scratch));
        const QList<testsupport::SeenBox>& boxes = run.boxes;

        QCOMPARE(boxes.size(), 0);
        QCOMPARE(Snapshot(scratch), Snapshot(after));
        QCOMPARE(run.closes, 1);
        QVERIFY(!run.visibleAfter);
    }

    void manualRunRefused_data() {
        QTest::addColumn<std::string>("from");
        QTest::addColumn<std::string>("to");
        QTest::newRow("both boxes empty") << std::string() << std::string();
        QTest::newRow("nach empty") << std::string("@/a.txt") << std::string();
        QTest::newRow("von empty") << std::string() << std::string("@/c.txt");
        QTest::newRow("target exists") << std::string("@/a.txt") << std::string("@/b.txt");
        QTest::newRow("source missing") << std::string("@/none") << std::string("@/c.txt");
        // No file has this name with the blank at its end. If the text were trimmed, a.txt would
        // be found and renamed to c.txt, and the run would not be refused.
        QTest::newRow("blank added to the source")
            << std::string("@/a.txt ") << std::string("@/c.txt");
    }

    void manualRunRefused() {
        QFETCH(std::string, from);
        QFETCH(std::string, to);
        const testsupport::ScratchFolder scratch;
        const testsupport::EnterFolder cwd(scratch.path());
        QVERIFY(cwd.entered());
        // All rows share these two files: a.txt is the source that exists, b.txt the target that
        // is taken.
        Build(scratch, {{"a.txt", "f:a"}, {"b.txt", "f:b"}});
        const QByteArray disk = Snapshot(scratch);
        const ManualRun run = TypeAndPressOk(Expand(from, scratch), Expand(to, scratch));
        const QList<testsupport::SeenBox>& boxes = run.boxes;

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front().text, kFailure);
        QCOMPARE(boxes.front().title, kOwnTitle);
        QCOMPARE(Snapshot(scratch), disk);
        QCOMPARE(run.closes, 1);
        QVERIFY(!run.visibleAfter);
    }

    // Enter in a box does not press OK, Esc does not close, and closing the
    // window renames nothing and shows nothing.
    void manualRunWithoutOk() {
        const testsupport::ScratchFolder scratch;
        scratch.AddFile("a.txt", "a");
        const QByteArray disk = Snapshot(scratch);
        SetArguments({});

        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QList<testsupport::SeenBox> boxes = testsupport::RunClosingBoxes([&] {
            QTest::keyClicks(form.von, QString::fromStdString(scratch / "a.txt"));
            QTest::keyClick(form.von, Qt::Key_Return);
            QTest::keyClicks(form.nach, QString::fromStdString(scratch / "b.txt"));
            // By now both boxes hold paths that would work, so if Enter pressed OK here, a.txt
            // would be renamed and the snapshot below would differ.
            QTest::keyClick(form.nach, Qt::Key_Enter);
            QTest::keyClick(form.nach, Qt::Key_Escape);
            // Lets events that the keys may have queued run before the window and the disk are
            // checked.
            QTest::qWait(50);
            QVERIFY(form.isVisible());
            QCOMPARE(Snapshot(scratch), disk);
            QVERIFY(form.close());
        });
        QCOMPARE(boxes.size(), 0);
        QVERIFY(!form.isVisible());
        QCOMPARE(Snapshot(scratch), disk);
    }

    // Enter, like Space, presses OK while it has the focus; Esc does not.
    void keysOnOk_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("renames");
        // Qt tells the two keys apart: Key_Enter is the one on the keypad, Key_Return the one on
        // the main block. Both have to work.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    }

    void keysOnOk() {
        QFETCH(int, key);
        QFETCH(bool, renames);
        const testsupport::ScratchFolder scratch;
        scratch.AddFile("a.txt", "a");
        SetArguments({});
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.von->SetBytes(scratch / "a.txt");
        form.nach->SetBytes(scratch / "b.txt");
        form.Button1->setFocus(Qt::TabFocusReason);
        // Focus moves only in an active window and may arrive late, so this polls until the button
        // has it. The key below is meant for a focused OK.
        QTRY_COMPARE(QApplication::focusWidget(), form.Button1);

        const QList<testsupport::SeenBox> boxes = testsupport::RunClosingBoxes([&] {
            QTest::keyClick(form.Button1, static_cast<Qt::Key>(key));
            QTest::qWait(50);
        });
        QCOMPARE(boxes.size(), 0);
        // The one file keeps its content either way; only its name tells whether OK was pressed.
        QCOMPARE(Snapshot(scratch), Snapshot(Tree{{renames ? "b.txt" : "a.txt", "f:a"}}));
        // Pressing OK also closes the window, so it stays visible only in the row that renames
        // nothing.
        QCOMPARE(form.isVisible(), !renames);
        form.close();
    }

    // What the form shows and how keys move in it.
    void formFacts() {
        SetArguments({});
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Umbennenen"));
        QCOMPARE(form.minimumSize(), QSize(365, 107));
        QCOMPARE(form.maximumSize(), QSize(365, 107));
        // The position is already set by the constructor, before the first show.
        QCOMPARE(form.pos(), QPoint(285, 229));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The masked value is non-zero as soon as one of the two flags is set, so its negation
        // proves that both are absent.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(form.Label1->text(), QStringLiteral("von"));
        QCOMPARE(form.Label2->text(), QStringLiteral("nach"));
        QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
        // A default button would be pressed by Enter from the boxes as well, which
        // manualRunWithoutOk rules out.
        QVERIFY(!form.Button1->isDefault());
        QCOMPARE(form.von->geometry(), QRect(40, 15, 321, 21));
        QCOMPARE(form.nach->geometry(), QRect(40, 40, 321, 21));
        QCOMPARE(form.Button1->geometry(), QRect(280, 70, 75, 25));
        // Labels are sized to their text, left of the boxes.
        QVERIFY(form.Label1->geometry().right() < form.von->x());
        // QRect::right() is the last column inside the rectangle. The box starts at 40, so the
        // label may reach up to column 39.
        QVERIFY(form.Label2->geometry().right() < form.nach->x());
        QVERIFY(form.Label1->width() >= form.Label1->sizeHint().width());

        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.size(), QSize(365, 107));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.von));
        // Focus starts in `von`, so the list begins with the box after it and ends back at `von`:
        // three steps prove the full circle.
        const QList<QWidget*> order = {form.nach, form.Button1, form.von};
        for (QWidget* next : order) {
            // The key goes to whatever has the focus now, so each step starts where the one before
            // it ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        form.close();
    }
};

// Creates the QApplication that widgets need before running the tests.
QTEST_MAIN(TestRenamerWindow)
#include "tst_renamer_window.moc"
