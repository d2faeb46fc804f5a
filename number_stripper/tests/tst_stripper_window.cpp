// SPDX-License-Identifier: GPL-3.0-or-later
// The stripper window on small folders: what the preview and the execution
// show, and what is on disk afterwards.

#include "stripper_window.h"

#include "cut_listings.h"
#include "deep_folder.h"
#include "fuse_mount.h"
#include "real_mounts.h"
#include "test_bytes.h"
#include "test_support.h"

#include "platform/core/errors.h"
#include "platform/core/posix_io.h"
#include "platform/core/process.h"
#include "platform/core/rename.h"
#include "platform/widgets/display.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/memo/memo.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchFolder;

namespace {

const QByteArray kContentOf = "content of ";
const QByteArray kFrom = " <- ";

// Fixture entries: "name" is a file holding "content of name", "name/" a folder.
void Build(const ScratchFolder& dir, const QByteArrayList& entries) {
    for (const QByteArray& entry : entries) {
        if (entry.endsWith('/'))
            dir.AddFolder(entry.chopped(1).toStdString());
        else
            dir.AddFile(entry.toStdString(), (kContentOf + entry).toStdString());
    }
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the folder holds, in the fixture's notation: "name/" for a folder,
// "name" for a file with its own content, "name <- origin" for a file that
// holds what the fixture put into `origin`.
QByteArrayList Disk(const std::string& folder) {
    QByteArrayList out;
    for (const std::string& name : testsupport::FolderNames(folder)) {
        const QByteArray n = QByteArray::fromStdString(name);
        if (IsFolder(folder + "/" + name)) {
            out << n + '/';
            continue;
        }
        const QByteArray content =
            QByteArray::fromStdString(testsupport::ReadFile(folder + "/" + name));
        if (!content.startsWith(kContentOf))
            out << n + " holds " + content;
        else if (content.mid(kContentOf.size()) == n)
            out << n;
        else
            out << n + kFrom + content.mid(kContentOf.size());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The hidden files a run of this program leaves in `folder`.
QByteArrayList RunMarkers(const std::string& folder) {
    QByteArrayList out;
    for (const std::string& name : testsupport::FolderNames(folder)) {
        if (testsupport::OwnHiddenEnding(name) == ".run")
            out << QByteArray::fromStdString(name);
    }
    return out;
}

QByteArrayList Disk(const ScratchFolder& dir) {
    return Disk(dir.path());
}

QByteArrayList Sorted(QByteArrayList list) {
    std::sort(list.begin(), list.end());
    return list;
}

QByteArrayList Lines(const platform::Memo& memo) {
    QByteArrayList out;
    for (int i = 0; i < memo.LineCount(); ++i)
        out << QByteArray(memo.Line(i).data(), qsizetype(memo.Line(i).size()));
    return out;
}

// Expected lines name the folder as "@".
QByteArrayList InFolder(QByteArrayList lines, const std::string& folder) {
    for (QByteArray& line : lines)
        line.replace('@', QByteArray::fromStdString(folder));
    return lines;
}

QString Shown(const QByteArrayList& lines) {
    QStringList shown;
    for (const QByteArray& line : lines)
        shown << platform::ToDisplay(line.toStdString());
    return shown.join(QLatin1Char('\n'));
}

// Lets the memo put the lines it collected on screen.
void Settle() {
    QCoreApplication::processEvents();
}

} // namespace

class TestStripperWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { start_ = platform::CurrentDirectory(); }
    // Entering a folder makes it the working directory; each test starts afresh.
    void cleanup() { platform::ChangeDirectory(start_); }

    void layout_data();
    void layout();
    void controls();
    void tabOrder();
    void keys_data();
    void keys();

    void previewAndExecution_data();
    void previewAndExecution();
    void executionTwiceWithoutRereading();
    void folderRemovedAfterListing();
    void readOnlyFolder();
    void folderWithoutFiles_data();
    void folderWithoutFiles();
    void folderSwappedAfterListing_data();
    void folderSwappedAfterListing();
    void folderReplacedOnTheServerDuringTheRun_data();
    void folderReplacedOnTheServerDuringTheRun();
    void runOnSshfsLeavesNothingOfItsOwn();
    void listCutShort_data();
    void listCutShort();
    void fileWhoseLookFailedStopsTheRun();
    void deepFolder_data();
    void deepFolder();
    void folderIsReadWhenFirstAskedNotWhenMade();
    void newResultsDropTheSelection_data();
    void newResultsDropTheSelection();

private:
    std::string start_;
};

void TestStripperWindow::layout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Dirlist") << "Dirlist" << QRect(5, 5, 161, 276);
    QTest::newRow("Filelist") << "Filelist" << QRect(170, 5, 216, 271);
    QTest::newRow("Drive") << "Drive" << QRect(15, 290, 145, 19);
    QTest::newRow("Button1") << "Button1" << QRect(195, 290, 75, 25);
    QTest::newRow("Memo") << "Memo" << QRect(395, 5, 311, 276);
    QTest::newRow("Button2") << "Button2" << QRect(275, 290, 75, 25);
}

// The designed places hold when the window is shown and when it is resized:
// nothing is laid out or anchored to the window's edges.
void TestStripperWindow::layout() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.pos(), QPoint(221, 177));
    // Frame and title bar included: the offscreen platform draws a thin one.
    QVERIFY(form.frameGeometry().height() > form.height());
    QTRY_COMPARE(form.frameGeometry().size(), QSize(719, 390));

    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget(), &form);
    QCOMPARE(widget->geometry(), geometry);
    form.resize(900, 600);
    QCOMPARE(form.size(), QSize(900, 600));
    QCOMPARE(widget->geometry(), geometry);
    form.resize(400, 200);
    QCOMPARE(widget->geometry(), geometry);
}

void TestStripperWindow::controls() {
    TForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Zahlen löschen!"));

    // The fields are the form's controls, and the browser is linked.
    QCOMPARE(form.Dirlist->objectName(), QStringLiteral("Dirlist"));
    QCOMPARE(form.Filelist->objectName(), QStringLiteral("Filelist"));
    QCOMPARE(form.Drive->objectName(), QStringLiteral("Drive"));
    QCOMPARE(form.Button1->objectName(), QStringLiteral("Button1"));
    QCOMPARE(form.Memo->objectName(), QStringLiteral("Memo"));
    QCOMPARE(form.Button2->objectName(), QStringLiteral("Button2"));
    QCOMPARE(form.Dirlist->FileList(), form.Filelist);
    QCOMPARE(form.Drive->DirList(), form.Dirlist);
    QCOMPARE(form.Dirlist->ItemHeight(), 16);
    QCOMPARE(form.Filelist->ItemHeight(), 13);
    // The browser starts on the working directory.
    QCOMPARE(form.Dirlist->Directory(), platform::CurrentDirectory());

    QCOMPARE(form.Button1->text(), QStringLiteral("Vorschau"));
    QCOMPARE(form.Button2->text(), QStringLiteral("Ausführung"));
    QVERIFY(!form.Button1->isDefault());
    QVERIFY(!form.Button2->isDefault());

    // One line "Memo", scroll bars both ways.
    QCOMPARE(form.Memo->Text(), QStringLiteral("Memo"));
    QCOMPARE(form.Memo->LineCount(), 1);
    QCOMPARE(form.Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Sizeable: no fixed size.
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// Tab walks the controls in the designed order, also out of the memo.
void TestStripperWindow::tabOrder() {
    TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QList<QWidget*> order = {form.Dirlist, form.Filelist, form.Drive,
                                   form.Button1, form.Memo,     form.Button2};
    form.Dirlist->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form.Dirlist);
    for (int step = 1; step <= order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[step % order.size()]);
    }
    QCOMPARE(form.Memo->Text(), QStringLiteral("Memo"));
}

void TestStripperWindow::keys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArrayList>("lines"); // what the memo holds; "@" is the folder
    const QByteArrayList none = {"Memo"};      // its designed line, as no button ran
    const QByteArrayList preview = {"A.mp3"};
    const QByteArrayList execution = {"@/A.mp3"};
    QTest::newRow("Enter on Vorschau") << "Button1" << int(Qt::Key_Enter) << preview;
    QTest::newRow("Return on Vorschau") << "Button1" << int(Qt::Key_Return) << preview;
    QTest::newRow("Space on Vorschau") << "Button1" << int(Qt::Key_Space) << preview;
    QTest::newRow("Return on Ausführung") << "Button2" << int(Qt::Key_Return) << execution;
    QTest::newRow("Esc on Vorschau") << "Button1" << int(Qt::Key_Escape) << none;
    QTest::newRow("Esc on Ausführung") << "Button2" << int(Qt::Key_Escape) << none;
    QTest::newRow("Return on the file list") << "Filelist" << int(Qt::Key_Return) << none;
    QTest::newRow("Return in the memo") << "Memo" << int(Qt::Key_Return) << none;
    QTest::newRow("Esc in the memo") << "Memo" << int(Qt::Key_Escape) << none;
}

// Enter presses a button only while it has the focus; Esc presses neither.
void TestStripperWindow::keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QByteArrayList, lines);
    ScratchFolder dir;
    Build(dir, {"01 A.mp3"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    const std::string folder = form.Dirlist->Directory();
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* target = form.findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCOMPARE(Lines(*form.Memo), InFolder(lines, folder));
}

void TestStripperWindow::previewAndExecution_data() {
    // Fixture entries as in Build; preview lines; execution lines (the folder
    // is "@"); what is on disk afterwards, in Disk's notation.
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArrayList>("preview");
    QTest::addColumn<QByteArrayList>("execution");
    QTest::addColumn<QByteArrayList>("after");

    const QByteArray e = "Fehler bei Konvertierung!";
    const QByteArray refused = "Fehler beim Umbenennen! ";

    QTest::newRow("digits and a blank")
        << QByteArrayList{"01 Title.mp3"} << QByteArrayList{"Title.mp3"}
        << QByteArrayList{"@/Title.mp3"} << QByteArrayList{"Title.mp3 <- 01 Title.mp3"};
    QTest::newRow("digits and a hyphen")
        << QByteArrayList{"02-Song.ogg"} << QByteArrayList{"Song.ogg"}
        << QByteArrayList{"@/Song.ogg"} << QByteArrayList{"Song.ogg <- 02-Song.ogg"};
    QTest::newRow("a separator alone in front")
        << QByteArrayList{" Lead.txt", "-Dash.txt"} << QByteArrayList{"Lead.txt", "Dash.txt"}
        << QByteArrayList{"@/Lead.txt", "@/Dash.txt"}
        << QByteArrayList{"Dash.txt <- -Dash.txt", "Lead.txt <-  Lead.txt"};
    QTest::newRow("only the first separator goes")
        << QByteArrayList{"007 - Bond.avi", "12  Two.mp3"}
        << QByteArrayList{"- Bond.avi", " Two.mp3"} << QByteArrayList{"@/- Bond.avi", "@/ Two.mp3"}
        << QByteArrayList{"- Bond.avi <- 007 - Bond.avi", " Two.mp3 <- 12  Two.mp3"};
    QTest::newRow("digits before anything else stay")
        << QByteArrayList{"01_Title.mp3", "1984.mp3", "2Pac.mp3"}
        << QByteArrayList{"01_Title.mp3", "1984.mp3", "2Pac.mp3"}
        << QByteArrayList{"@/01_Title.mp3", "@/1984.mp3", "@/2Pac.mp3"}
        << QByteArrayList{"01_Title.mp3", "1984.mp3", "2Pac.mp3"};
    QTest::newRow("no number") << QByteArrayList{"Plain.txt"} << QByteArrayList{"Plain.txt"}
                               << QByteArrayList{"@/Plain.txt"} << QByteArrayList{"Plain.txt"};
    QTest::newRow("names that strip to nothing keep theirs")
        << QByteArrayList{"12", "12-", "-"} << QByteArrayList{e + "-", e + "12", e + "12-"}
        << QByteArrayList{e + "@/-", e + "@/12", e + "@/12-"} << QByteArrayList{"-", "12", "12-"};
    QTest::newRow("two names strip to one")
        << QByteArrayList{"02 Intro.mp3", "01 Intro.mp3"}
        << QByteArrayList{"Intro.mp3", "Intro.mp3"}
        << QByteArrayList{"@/Intro.mp3", refused + "@/02 Intro.mp3"}
        << QByteArrayList{"02 Intro.mp3", "Intro.mp3 <- 01 Intro.mp3"};
    QTest::newRow("a folder holds the new name")
        << QByteArrayList{"01 Title.mp3", "Title.mp3/"} << QByteArrayList{"Title.mp3"}
        << QByteArrayList{refused + "@/01 Title.mp3"}
        << QByteArrayList{"01 Title.mp3", "Title.mp3/"};
    QTest::newRow("a hidden file holds the new name")
        << QByteArrayList{"01 .x", ".x"} << QByteArrayList{".x"}
        << QByteArrayList{refused + "@/01 .x"} << QByteArrayList{".x", "01 .x"};
    QTest::newRow("a file later in the list holds the new name")
        << QByteArrayList{"01 02 Song.mp3", "02 Song.mp3"}
        << QByteArrayList{"02 Song.mp3", "Song.mp3"}
        << QByteArrayList{refused + "@/01 02 Song.mp3", "@/Song.mp3"}
        << QByteArrayList{"01 02 Song.mp3", "Song.mp3 <- 02 Song.mp3"};
    QTest::newRow("a name freed earlier in the list is taken")
        << QByteArrayList{"1 X.mp3", "2 1 X.mp3"} << QByteArrayList{"X.mp3", "1 X.mp3"}
        << QByteArrayList{"@/X.mp3", "@/1 X.mp3"}
        << QByteArrayList{"1 X.mp3 <- 2 1 X.mp3", "X.mp3 <- 1 X.mp3"};
    QTest::newRow("folders are not listed")
        << QByteArrayList{"01 Sub/", "02 File.txt"} << QByteArrayList{"File.txt"}
        << QByteArrayList{"@/File.txt"} << QByteArrayList{"01 Sub/", "File.txt <- 02 File.txt"};
    QTest::newRow("not valid UTF-8")
        << QByteArrayList{"07 Caf\xe9.mp3", "08 \xff\xfe", "\xe4 09.mp3"}
        << QByteArrayList{"Caf\xe9.mp3", "\xff\xfe", "\xe4 09.mp3"}
        << QByteArrayList{"@/Caf\xe9.mp3", "@/\xff\xfe", "@/\xe4 09.mp3"}
        << QByteArrayList{"Caf\xe9.mp3 <- 07 Caf\xe9.mp3", "\xe4 09.mp3",
                          "\xff\xfe <- 08 \xff\xfe"};
    QTest::newRow("list order is the file list's, ignoring case")
        << QByteArrayList{"b.txt", "A.txt", "01 c.txt"} << QByteArrayList{"c.txt", "A.txt", "b.txt"}
        << QByteArrayList{"@/c.txt", "@/A.txt", "@/b.txt"}
        << QByteArrayList{"A.txt", "b.txt", "c.txt <- 01 c.txt"};
}

void TestStripperWindow::previewAndExecution() {
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, preview);
    QFETCH(QByteArrayList, execution);
    QFETCH(QByteArrayList, after);

    ScratchFolder dir;
    Build(dir, before);
    const QByteArrayList untouched = Disk(dir);
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    const std::string folder = form.Dirlist->Directory();

    form.Button1->click();
    QCOMPARE(Lines(*form.Memo), preview);
    Settle();
    QCOMPARE(form.Memo->Text(), Shown(preview));
    QCOMPARE(Disk(dir), untouched);

    form.Button2->click();
    const QByteArrayList lines = InFolder(execution, folder);
    QCOMPARE(Lines(*form.Memo), lines);
    Settle();
    QCOMPARE(form.Memo->Text(), Shown(lines));
    QCOMPARE(Disk(dir), Sorted(after));
}

// The file list keeps the old names after an execution: a preview shows what
// it showed before, and a second execution finds the renamed files gone.
void TestStripperWindow::executionTwiceWithoutRereading() {
    ScratchFolder dir;
    Build(dir, {"01 A.mp3", "B.txt", "02 C.mp3"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    const std::string folder = form.Dirlist->Directory();
    const QByteArrayList preview = {"A.mp3", "C.mp3", "B.txt"};
    const QByteArrayList renamed = {"A.mp3 <- 01 A.mp3", "B.txt", "C.mp3 <- 02 C.mp3"};

    form.Button1->click();
    QCOMPARE(Lines(*form.Memo), preview);
    form.Button2->click();
    QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3", "@/C.mp3", "@/B.txt"}, folder));
    QCOMPARE(Disk(dir), renamed);
    QCOMPARE(form.Filelist->Count(), 3);
    QCOMPARE(testsupport::Bytes(form.Filelist->Item(0)), QByteArray("01 A.mp3"));

    form.Button1->click();
    QCOMPARE(Lines(*form.Memo), preview);
    form.Button2->click();
    QCOMPARE(Lines(*form.Memo), InFolder({"Fehler beim Umbenennen! @/01 A.mp3",
                                          "Fehler beim Umbenennen! @/02 C.mp3", "@/B.txt"},
                                         folder));
    QCOMPARE(Disk(dir), renamed);
}

void TestStripperWindow::folderRemovedAfterListing() {
    ScratchFolder dir;
    dir.AddFolder("Album");
    Build(dir, {"Album/01 A.mp3", "Album/02 B.mp3"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir / "Album");
    const std::string album = form.Dirlist->Directory();
    QCOMPARE(form.Filelist->Count(), 2);

    platform::ChangeDirectory(dir.path());
    QCOMPARE(::unlink((album + "/01 A.mp3").c_str()), 0);
    QCOMPARE(::unlink((album + "/02 B.mp3").c_str()), 0);
    QCOMPARE(::rmdir(album.c_str()), 0);

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title,
             platform::ToDisplay(platform::ApplicationTitle(platform::ExecutablePath())));
    QCOMPARE(boxes[0].text, QStringLiteral("Datei nicht gefunden."));
    QCOMPARE(boxes[0].icon, static_cast<int>(QMessageBox::Critical));
    QCOMPARE(boxes[0].buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(form.Memo->LineCount(), 0);
    Settle();
    QCOMPARE(form.Memo->Text(), QString());
    // Nothing was renamed anywhere, and nothing else moved.
    QCOMPARE(Disk(dir), QByteArrayList());
    QCOMPARE(platform::CurrentDirectory(), album.substr(0, album.rfind('/')));
    QCOMPARE(form.Dirlist->Directory(), album);

    form.Button1->click();
    QCOMPARE(Lines(*form.Memo), QByteArrayList({"A.mp3", "B.mp3"}));
}

void TestStripperWindow::readOnlyFolder() {
    if (::geteuid() == 0)
        QSKIP("root may rename in a read-only folder; run as another user to check refusals");
    ScratchFolder dir;
    Build(dir, {"01 A.mp3", "B.txt"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    const std::string folder = form.Dirlist->Directory();
    QCOMPARE(::chmod(dir.path().c_str(), 0555), 0);

    form.Button2->click();
    ::chmod(dir.path().c_str(), 0755);
    QCOMPARE(Lines(*form.Memo),
             InFolder({"Fehler beim Umbenennen! @/01 A.mp3", "@/B.txt"}, folder));
    QCOMPARE(Disk(dir), QByteArrayList({"01 A.mp3", "B.txt"}));
}

void TestStripperWindow::folderWithoutFiles_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<bool>("execute");
    const QByteArrayList nothing;
    const QByteArrayList unlisted = {"01 Sub/", ".01 Hidden"};
    QTest::newRow("empty, Vorschau") << nothing << false;
    QTest::newRow("empty, Ausführung") << nothing << true;
    QTest::newRow("folders and hidden files, Vorschau") << unlisted << false;
    QTest::newRow("folders and hidden files, Ausführung") << unlisted << true;
}

// The first press takes away the initial "Memo" even when it adds nothing.
void TestStripperWindow::folderWithoutFiles() {
    QFETCH(QByteArrayList, entries);
    QFETCH(bool, execute);
    ScratchFolder dir;
    Build(dir, entries);
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    QCOMPARE(form.Memo->Text(), QStringLiteral("Memo"));

    (execute ? form.Button2 : form.Button1)->click();
    Settle();
    QCOMPARE(form.Memo->LineCount(), 0);
    QCOMPARE(form.Memo->Text(), QString());
    QCOMPARE(Disk(dir), Sorted(entries));
}

void TestStripperWindow::folderSwappedAfterListing_data() {
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("refused");
    QTest::newRow("moved away") << "move" << true;
    QTest::newRow("replaced by a link to another folder") << "link-other" << true;
    QTest::newRow("replaced by another folder") << "folder" << true;
    // The same folder, reached through a link: it is still the one listed.
    QTest::newRow("replaced by a link to itself, moved") << "link-self" << false;
}

// The run works in the folder that was listed. When the path leads elsewhere
// now, nothing is renamed anywhere, and the error box says the folder is
// not found.
void TestStripperWindow::folderSwappedAfterListing() {
    QFETCH(QString, swap);
    QFETCH(bool, refused);
    ScratchFolder dir;
    dir.AddFolder("Album");
    dir.AddFolder("Other");
    Build(dir, {"Album/01 A.mp3", "Other/01 A.mp3", "Other/02 X.mp3"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir / "Album");
    const std::string album = form.Dirlist->Directory();
    QCOMPARE(form.Filelist->Count(), 1);

    platform::ChangeDirectory(dir.path());
    QCOMPARE(::rename("Album", "Moved"), 0);
    if (swap == "link-other")
        dir.AddLink("Album", "Other");
    else if (swap == "link-self")
        dir.AddLink("Album", "Moved");
    else if (swap == "folder")
        Build(dir, {"Album/", "Album/01 A.mp3"});

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    if (refused) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Datei nicht gefunden."));
        QCOMPARE(form.Memo->LineCount(), 0);
        QCOMPARE(platform::CurrentDirectory(), dir.path());
    } else {
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3"}, album));
    }
    using Names = std::vector<std::string>;
    QCOMPARE(testsupport::FolderNames(dir / "Moved"), refused ? Names{"01 A.mp3"} : Names{"A.mp3"});
    QCOMPARE(testsupport::FolderNames(dir / "Other"), (Names{"01 A.mp3", "02 X.mp3"}));
}

namespace {

// Another client of the server at work: right after the `g_nth` call of
// the seam `g_when` succeeded, the served folder that held the album gets
// another folder, holding files of the same names, at its path: moved away
// and the other put in its place, or exchanged with it in one step.
enum When { AfterRename, AfterLink, AfterUnlink, BeforeRun };
std::string g_backing;
int g_when = AfterRename;
bool g_exchange = false;
bool g_swapped = false;

void SwapOnTheServer(int call) {
    if (call != g_when || g_swapped)
        return;
    g_swapped = true;
    const std::string album = g_backing + "/Album";
    const std::string other = g_backing + "/Other";
    const bool done = g_exchange ? ::renameat2(AT_FDCWD, album.c_str(), AT_FDCWD, other.c_str(),
                                               RENAME_EXCHANGE) == 0
                                 : ::rename(album.c_str(), (g_backing + "/Old").c_str()) == 0 &&
                                       ::rename(other.c_str(), album.c_str()) == 0;
    if (!done)
        std::perror("swapping the served folder");
}

// The renames' calls as the system makes them, each followed by the swap
// it is to trigger.
class SwapAfterCalls : public platform::testing::SystemCalls {
public:
    int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                  unsigned int flags) override {
        return After(AfterRename,
                     SystemCalls::renameat2(olddirfd, oldpath, newdirfd, newpath, flags));
    }
    int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
               int flags) override {
        return After(AfterLink, SystemCalls::linkat(olddirfd, oldpath, newdirfd, newpath, flags));
    }
    int unlinkat(int dirfd, const char* path, int flags) override {
        return After(AfterUnlink, SystemCalls::unlinkat(dirfd, path, flags));
    }

private:
    static int After(int call, int rc) {
        const int err = errno;
        if (rc == 0)
            SwapOnTheServer(call);
        errno = err;
        return rc;
    }
};

} // namespace

void TestStripperWindow::folderReplacedOnTheServerDuringTheRun_data() {
    QTest::addColumn<bool>("sshfs");      // else the tests' own FUSE file system
    QTest::addColumn<QString>("options"); // the latter's
    QTest::addColumn<int>("when");
    QTest::addColumn<bool>("exchange");
    // The other folder's files show all that the listed ones showed: the
    // same size, mode, owner and times.
    QTest::addColumn<bool>("alike");
    QTest::newRow("no-replace renames") << false << QString() << int(AfterRename) << false << false;
    // Without rename flags and links a rename first puts an empty placeholder
    // at the new name: it must not land in either folder.
    QTest::newRow("renames over a placeholder")
        << false << QStringLiteral("norenameflags,nolinks") << int(AfterRename) << false << false;
    QTest::newRow("exchanged, renames over a placeholder")
        << false << QStringLiteral("norenameflags,nolinks") << int(AfterRename) << true << false;
    // sshfs gives whatever folder stands at the path the same inode, and
    // renames by a link and an unlink.
    // Swapped between the listing and the run, on a file system that shows
    // any folder at the path with the same inode: only what the listing saw
    // of the files tells.
    QTest::newRow("swapped before the run, inodes by path")
        << false << QStringLiteral("pathinodes") << int(BeforeRun) << false << false;
    // Nothing the next files show tells the folders apart: only the new
    // name's look after the link, which missed, stops the run.
    QTest::newRow("swapped between link and unlink, inodes by path, files alike")
        << false << QStringLiteral("pathinodes,norenameflags") << int(AfterLink) << false << true;
    QTest::newRow("sshfs, swapped before the run")
        << true << QString() << int(BeforeRun) << false << false;
    QTest::newRow("sshfs, swapped after a rename")
        << true << QString() << int(AfterUnlink) << false << false;
    QTest::newRow("sshfs, exchanged after a rename")
        << true << QString() << int(AfterUnlink) << true << false;
    // Only the run's own hidden file in the listed folder tells these apart.
    QTest::newRow("sshfs, swapped after a rename, files alike")
        << true << QString() << int(AfterUnlink) << false << true;
    QTest::newRow("sshfs, exchanged after a rename, files alike")
        << true << QString() << int(AfterUnlink) << true << true;
    QTest::newRow("sshfs, swapped between link and unlink")
        << true << QString() << int(AfterLink) << false << false;
    QTest::newRow("sshfs, exchanged between link and unlink")
        << true << QString() << int(AfterLink) << true << false;
}

// On a file system that finds a folder by its path, as a network share does,
// the open folder follows a folder put at its path on the server. The run
// stops there: the remaining files are renamed in neither folder, and
// nothing of the other folder is renamed or removed. Caught between a
// rename's link and its unlink, the file keeps both names.
void TestStripperWindow::folderReplacedOnTheServerDuringTheRun() {
    QFETCH(bool, sshfs);
    QFETCH(QString, options);
    QFETCH(int, when);
    QFETCH(bool, exchange);
    QFETCH(bool, alike);
    ScratchFolder dir;
    std::unique_ptr<testsupport::RealMount> mount;
    if (sshfs) {
        auto ssh = std::make_unique<testsupport::SshfsMount>();
        g_backing = ssh->served();
        mount = std::move(ssh);
    } else {
        mount = std::make_unique<testsupport::FuseMount>(dir.path(), options.toStdString());
        g_backing = dir.path();
    }
    if (!mount->mounted())
        QSKIP(mount->reason().c_str());
    const std::string mounted = mount->path();
    for (const char* folder : {"/Album", "/Other"})
        QCOMPARE(::mkdir((g_backing + folder).c_str(), 0755), 0);
    const timespec saved[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    for (const QByteArray name : {"01 A.mp3", "02 B.mp3", "03 C.mp3"}) {
        const std::string ours = g_backing + "/Album/" + name.toStdString();
        const std::string theirs = g_backing + "/Other/" + name.toStdString();
        QVERIFY(testsupport::WriteNewFile(ours, (kContentOf + "Album/" + name).toStdString()));
        QVERIFY(testsupport::WriteNewFile(
            theirs, alike ? (kContentOf + "Other/" + name).toStdString() : "theirs"));
        if (alike) {
            QCOMPARE(::utimensat(AT_FDCWD, ours.c_str(), saved, 0), 0);
            QCOMPARE(::utimensat(AT_FDCWD, theirs.c_str(), saved, 0), 0);
        }
    }
    const testsupport::KeepWorkingDirectory keep; // the mount cannot go while we are in it
    TForm1 form;
    form.Dirlist->SetDirectory(mounted + "/Album");
    const std::string album = form.Dirlist->Directory();
    QCOMPARE(form.Filelist->Count(), 3);

    g_when = when;
    g_exchange = exchange;
    g_swapped = false;
    SwapOnTheServer(BeforeRun);
    SwapAfterCalls calls;
    platform::testing::UseSystemCalls(&calls);
    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    platform::testing::UseSystemCalls(nullptr);

    QVERIFY(g_swapped);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("Datei nicht gefunden."));
    QByteArrayList first = {"02 B.mp3 <- Album/02 B.mp3", "03 C.mp3 <- Album/03 C.mp3",
                            "A.mp3 <- Album/01 A.mp3"};
    if (when == BeforeRun) {
        QCOMPARE(form.Memo->LineCount(), 0);
        first = {"01 A.mp3 <- Album/01 A.mp3", "02 B.mp3 <- Album/02 B.mp3",
                 "03 C.mp3 <- Album/03 C.mp3"};
    } else if (when == AfterLink) {
        QCOMPARE(Lines(*form.Memo),
                 InFolder({QByteArray(platform::kRenameFailed) + " @/01 A.mp3"}, album));
        first.prepend("01 A.mp3 <- Album/01 A.mp3");
    } else {
        QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3"}, album));
    }
    for (const char* folder : {"/Album", "/Other", "/Old"})
        QVERIFY2(testsupport::AwaitReleases(g_backing + folder),
                 "a removed file's hidden name is still there");
    // The run's hidden file never lands in the folder put at the path.
    QCOMPARE(RunMarkers(g_backing + "/Album"), QByteArrayList());
    // The listed folder went where a folder found by its path cannot be
    // followed: the run's hidden file, if one was made, stays in it.
    const std::string listed = g_backing + (exchange ? "/Other" : "/Old");
    const QByteArrayList markers = RunMarkers(listed);
    QVERIFY(markers.size() <= 1);
    QByteArrayList left = Disk(listed);
    for (const QByteArray& marker : markers)
        left.removeAll(marker + " holds ");
    QCOMPARE(left, first);
    QCOMPARE(Disk(g_backing + "/Album"),
             alike ? QByteArrayList({"01 A.mp3 <- Other/01 A.mp3", "02 B.mp3 <- Other/02 B.mp3",
                                     "03 C.mp3 <- Other/03 C.mp3"})
                   : QByteArrayList({"01 A.mp3 holds theirs", "02 B.mp3 holds theirs",
                                     "03 C.mp3 holds theirs"}));
}

// Where the folder is found by its path the run keeps a hidden file of its
// own in the folder while it lasts: it is gone when the run is done, and no
// list or memo line shows it.
void TestStripperWindow::runOnSshfsLeavesNothingOfItsOwn() {
    testsupport::SshfsMount ssh;
    if (!ssh.mounted())
        QSKIP(ssh.reason().c_str());
    QCOMPARE(::mkdir((ssh.served() + "/Album").c_str(), 0755), 0);
    for (const QByteArray name : {"01 A.mp3", "02 B.mp3"})
        QVERIFY(testsupport::WriteNewFile(ssh.served() + "/Album/" + name.toStdString(),
                                          (kContentOf + name).toStdString()));
    const testsupport::KeepWorkingDirectory keep; // the mount cannot go while we are in it
    TForm1 form;
    form.Dirlist->SetDirectory(ssh.path() + "/Album");
    const std::string album = form.Dirlist->Directory();
    QCOMPARE(form.Filelist->Count(), 2);

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3", "@/B.mp3"}, album));
    QVERIFY2(testsupport::AwaitReleases(ssh.served() + "/Album"),
             "a removed file's hidden name is still there");
    QCOMPARE(Disk(ssh.served() + "/Album"),
             QByteArrayList({"A.mp3 <- 01 A.mp3", "B.mp3 <- 02 B.mp3"}));
}

void TestStripperWindow::listCutShort_data() {
    QTest::addColumn<int>("entriesRead");
    QTest::newRow("nothing read") << 0;
    QTest::newRow("cut partway") << 2;
}

// A list that a failed readdir cut short is not run: the files it missed
// would be left as if the folder had no more.
void TestStripperWindow::listCutShort() {
    QFETCH(int, entriesRead);
    ScratchFolder dir;
    Build(dir, {"01 A.mp3", "02 B.mp3", "03 C.mp3", "04 D.mp3"});
    platform::ChangeDirectory(dir.path());
    TForm1 form;
    {
        const testsupport::CutListingsShort cut(entriesRead, ENOTCONN);
        QCOMPARE(form.Filelist->Count(), entriesRead);
    }

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("E/A-Fehler %1.").arg(ENOTCONN));
    QCOMPARE(form.Memo->LineCount(), 0);
    QCOMPARE(Disk(dir), QByteArrayList({"01 A.mp3", "02 B.mp3", "03 C.mp3", "04 D.mp3"}));
}

// A file whose look the listing missed stops the run, with that error,
// before it is renamed: where the folder is found by its path (as on the
// tests' FUSE file system), such a file cannot be told from another folder's
// file of the same name.
void TestStripperWindow::fileWhoseLookFailedStopsTheRun() {
    ScratchFolder dir;
    Build(dir, {"01 A.mp3", "02 B.mp3", "03 C.mp3", "04 D.mp3"});
    const testsupport::FuseMount fuse(dir.path(), "lookfail=02 B.mp3");
    if (!fuse.mounted())
        QSKIP(fuse.reason().c_str());
    const testsupport::KeepWorkingDirectory keep; // the mount cannot go while we are in it
    platform::ChangeDirectory(fuse.path());
    TForm1 form;
    const std::string folder = form.Dirlist->Directory();
    QCOMPARE(form.Filelist->Count(), 4);

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("E/A-Fehler %1.").arg(EIO));
    QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3"}, folder));
    QCOMPARE(Disk(dir), QByteArrayList({"02 B.mp3", "03 C.mp3", "04 D.mp3", "A.mp3 <- 01 A.mp3"}));
}

void TestStripperWindow::deepFolder_data() {
    QTest::addColumn<bool>("startedThere");
    QTest::newRow("entered") << false;
    QTest::newRow("started there") << true;
}

// A folder whose path is longer than the system takes in one call is listed
// and its files renamed; the memo names them by their full paths.
void TestStripperWindow::deepFolder() {
    QFETCH(bool, startedThere);
    ScratchFolder dir;
    testsupport::DeepFolder deep(dir.path(), 4500);
    deep.AddFile("01 A.mp3", "a");
    deep.AddFile("02 B.mp3");
    deep.AddFile("C.txt");
    if (startedThere)
        platform::ChangeDirectory(deep.path());
    TForm1 form;
    if (!startedThere)
        form.Dirlist->SetDirectory(deep.path());
    QCOMPARE(form.Dirlist->Directory(), deep.path());

    const QList<testsupport::SeenBox> boxes =
        testsupport::RunClosingBoxes([&] { form.Button2->click(); });
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(Lines(*form.Memo), InFolder({"@/A.mp3", "@/B.mp3", "@/C.txt"}, deep.path()));
    QCOMPARE(deep.Names(), std::vector<std::string>({"A.mp3", "B.mp3", "C.txt"}));
    QCOMPARE(deep.Read("A.mp3"), std::string("a"));
}

// Making the window reads nothing: a dead network folder cannot hold it up
// before it shows, and what the lists show is the folder as first asked.
void TestStripperWindow::folderIsReadWhenFirstAskedNotWhenMade() {
    ScratchFolder dir;
    platform::ChangeDirectory(dir.path());
    TForm1 form;
    Build(dir, {"01 Late.mp3", "late/"});
    QCOMPARE(form.Filelist->Count(), 1);
    QCOMPARE(testsupport::Bytes(form.Dirlist->EntryName(form.Dirlist->LevelCount())),
             QByteArray("late"));
    QCOMPARE(form.Drive->count(), 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.Drive->count() >= 1);
}

QTEST_MAIN(TestStripperWindow)
// A new Vorschau or Ausführung leaves nothing of the old lines selected and
// the cursor on the first line: Ctrl+C then copies nothing, also when the
// user had typed into the old lines.
void TestStripperWindow::newResultsDropTheSelection_data() {
    QTest::addColumn<bool>("execute");
    QTest::addColumn<bool>("typed");
    QTest::newRow("Vorschau again") << false << false;
    QTest::newRow("Ausführung after Vorschau") << true << false;
    QTest::newRow("Vorschau after typing") << false << true;
}

void TestStripperWindow::newResultsDropTheSelection() {
    QFETCH(bool, execute);
    QFETCH(bool, typed);
    ScratchFolder dir;
    Build(dir, {"01 A.mp3", "02 B.mp3", "03 C.mp3"});
    TForm1 form;
    form.Dirlist->SetDirectory(dir.path());
    form.Button1->click();
    Settle();
    platform::Memo& memo = *form.Memo;
    if (typed)
        QTest::keyClicks(&memo, QStringLiteral("x"));
    memo.SelectAll();
    memo.SetCursorPosition({1, 2}, true);
    QVERIFY(!memo.SelectedText().isEmpty() || typed);

    (execute ? form.Button2 : form.Button1)->click();
    Settle();
    QCOMPARE(memo.LineCount(), 3);
    QVERIFY(!memo.IsEditing());
    QCOMPARE(memo.SelectedText(), QString());
    QCOMPARE(memo.CursorPosition(), (platform::Memo::Position{0, 0}));
    QCOMPARE(memo.AnchorPosition(), (platform::Memo::Position{0, 0}));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(&memo, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

#include "tst_stripper_window.moc"
