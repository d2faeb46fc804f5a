// SPDX-License-Identifier: GPL-3.0-or-later
#include "cut_listings.h"
#include "deep_folder.h"
#include "hard_names.h"
#include "platform/core/errors.h"
#include "platform/core/posix_io.h"
#include "platform/widgets/folder_browser.h"
#include "test_support.h"
#include "test_bytes.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using platform::DirectoryListBox;
using platform::DriveComboBox;
using platform::FileListBox;
using testsupport::Bytes;
using testsupport::DeepFolder;
using testsupport::Join;
using testsupport::KeepWorkingDirectory;
using testsupport::ScratchFolder;
using testsupport::WorkingDirectory;

namespace {

// Path levels and subfolders together, in row order. Join puts a bar after each name, so two whole
// listings can be compared as one byte string.
QByteArray Entries(const DirectoryListBox& dirs) {
    std::vector<std::string> names;
    for (int i = 0; i < dirs.EntryCount(); ++i)
        names.emplace_back(dirs.EntryName(i));
    return Join(names);
}

// Looks among the subfolders alone, since a level of the path may bear the same name. Gives -1 if
// there is none; a model index made from that is invalid.
int EntryRow(const DirectoryListBox& dirs, const std::string& name) {
    for (int i = dirs.LevelCount(); i < dirs.EntryCount(); ++i) {
        if (dirs.EntryName(i) == name)
            return i;
    }
    return -1;
}

// Closes every modal dialog that comes up (the error box of a user action)
// and keeps its text, so that a test can see what the user would have seen.
// The boxes it closes are expected ones.
class BoxCloser : public QObject {
public:
    // The code that opens a modal box does not return until the box is closed, so the test cannot
    // close it in its next line. The timer fires inside the box's own event loop. A closer
    // therefore has to exist before the click or key that brings up the box.
    BoxCloser() {
        connect(&timer_, &QTimer::timeout, this, &BoxCloser::Poll);
        timer_.start(10);
    }
    QStringList texts;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // QMessageBox is itself a QDialog, so it has to be tried first or its text would be lost.
        // Any other dialog leaves a marker in texts, which makes a comparison with the expected
        // messages fail.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts << box->text();
            box->done(0);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            texts << QStringLiteral("<dialog>");
            dialog->done(0);
        }
    }
    // Held as a member so that boxes count as expected for exactly as long as something here
    // closes them.
    testsupport::ExpectBoxes expected_;
    QTimer timer_;
};

// The three controls as a window links them.
struct Browser {
    // Parent and owner of the three controls, which are plain pointers for that reason. It has to
    // be declared first, because their initializers pass its address.
    QWidget window;
    DriveComboBox* drive = new DriveComboBox(&window);
    DirectoryListBox* dirs = new DirectoryListBox(&window);
    FileListBox* files = new FileListBox(&window);

    Browser() {
        dirs->setGeometry(0, 20, 200, 300);
        files->setGeometry(210, 20, 200, 300);
        drive->setGeometry(0, 0, 200, 20);
        // The folder list passes its folder on to the file list, and the drive box works on the
        // folder list. Linking reads no folder yet: folderListIsReadWhenFirstAsked adds entries
        // after this constructor and expects to find them.
        dirs->SetFileList(files);
        drive->SetDirList(dirs);
    }
    void Show() {
        window.resize(420, 330);
        window.show();
        // QVERIFY leaves the function with a plain return, so this helper has to be void.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// What happens to the three controls in one case, in the scratch folder.
using BrowserSteps = std::function<void(Browser&, const ScratchFolder&)>;

} // namespace

// Lets a lambda be a data column, so that a row of listModelsPassTheTester carries its own steps.
// It stands outside the anonymous namespace because it specializes a Qt template.
Q_DECLARE_METATYPE(BrowserSteps)

class TestFolderBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<KeepWorkingDirectory> keep_;

private slots:
    // The working directory belongs to the whole process, and nearly every test moves it into a
    // scratch folder of its own. A fresh guard for each test and each data row keeps one from
    // starting where another left off; Qt Test calls cleanup() after a failed test too.
    void init() { keep_ = std::make_unique<KeepWorkingDirectory>(); }
    void cleanup() { keep_.reset(); }

    // ---- start and listing -------------------------------------------------

    void startsOnWorkingDirectoryWithoutChangeEvent() {
        ScratchFolder s;
        browsertest::FillHardNames(s);
        QCOMPARE(chdir(s.path().c_str()), 0);

        Browser b;
        // Attached before the window is shown, so a change event sent by the first reading would
        // be counted.
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        b.Show();
        QCoreApplication::processEvents();

        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s.path()));
        QCOMPARE(Bytes(b.files->Directory()), Bytes(s.path()));
        // The path from the root down, then the subfolders.
        std::vector<std::string> expected{"/"};
        std::string levels = s.path();
        // Splits the path after its leading slash: "/tmp/x" gives "tmp" and "x" behind the "/"
        // already there. At the last part find() gives npos, end becomes the length, and at = end
        // + 1 ends the loop.
        for (std::size_t at = 1, end; at < levels.size(); at = end + 1) {
            end = levels.find('/', at);
            if (end == std::string::npos)
                end = levels.size();
            expected.push_back(levels.substr(at, end - at));
        }
        // Taken before the subfolders are appended, so it counts the levels alone. The row before
        // it is the current folder, which must be both current and selected.
        const int levelCount = static_cast<int>(expected.size());
        for (const std::string& f : browsertest::HardFolders())
            expected.push_back(f);
        QCOMPARE(Entries(*b.dirs), Join(expected));
        QCOMPARE(b.dirs->LevelCount(), levelCount);
        QCOMPARE(b.dirs->currentIndex().row(), levelCount - 1);
        QVERIFY(b.dirs->selectionModel()->isSelected(b.dirs->currentIndex()));
        QCOMPARE(Join(b.files->Items()), Join(browsertest::HardFiles()));
    }

    void entryPaths() {
        ScratchFolder s;
        s.AddFolder("a");
        s.AddFolder("a/b");
        s.AddFolder("a/b/\xE9t\xE9");
        s.AddFolder("a/b/-x");
        QCOMPARE(chdir((s / "a/b").c_str()), 0);
        DirectoryListBox dirs;
        const int levels = dirs.LevelCount();
        // A level's path is the path down to it, so the last level is the current folder and the
        // one before it the parent. A subfolder's path is the current folder plus its name, byte
        // for byte, whether the name is no valid UTF-8 or begins with a dash.
        QCOMPARE(dirs.EntryPath(0), std::string("/"));
        QCOMPARE(Bytes(dirs.EntryPath(levels - 1)), Bytes(s / "a/b"));
        QCOMPARE(Bytes(dirs.EntryPath(levels - 2)), Bytes(s / "a"));
        QCOMPARE(Bytes(dirs.EntryPath(EntryRow(dirs, "\xE9t\xE9"))), Bytes(s / "a/b/\xE9t\xE9"));
        QCOMPARE(Bytes(dirs.EntryPath(EntryRow(dirs, "-x"))), Bytes(s / "a/b/-x"));
    }

    // At the root the path is one level, and the subfolders' paths get no "//".
    void rootFolder() {
        DirectoryListBox dirs;
        dirs.SetDirectory("/");
        QCOMPARE(dirs.LevelCount(), 1);
        QCOMPARE(Bytes(dirs.EntryName(0)), QByteArray("/"));
        QCOMPARE(dirs.EntryPath(0), std::string("/"));
        // Needs at least one folder in the machine's real root, or the loop below would check
        // nothing.
        QVERIFY(dirs.EntryCount() > 1);
        // Putting a slash between folder and name without a special case for the root would give
        // "//tmp" instead of "/tmp".
        for (int i = 1; i < dirs.EntryCount(); ++i)
            QCOMPARE(Bytes(dirs.EntryPath(i)), Bytes("/" + std::string(dirs.EntryName(i))));
        QCOMPARE(dirs.currentIndex().row(), 0);
    }

    void namesAreShownDecoded() {
        ScratchFolder s;
        s.AddFolder("\xE9t\xE9");
        s.AddFile("Caf\xE9.mp3");
        s.AddFile("Caf\xC3\xA9.mp3");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        const QModelIndex folder = b.dirs->model()->index(EntryRow(*b.dirs, "\xE9t\xE9"), 0);
        QCOMPARE(folder.data().toString(), QStringLiteral("\\xE9t\\xE9"));
        // Two files whose names look like the same word: one spells the "é" as C3 A9, the other as
        // the single byte E9. C3 sorts below E9, so the valid name is row 0.
        QCOMPARE(b.files->Count(), 2);
        QCOMPARE(b.files->model()->index(0, 0).data().toString(),
                 QString::fromUtf8("Caf\xC3\xA9.mp3"));
        QCOMPARE(b.files->model()->index(1, 0).data().toString(), QStringLiteral("Caf\\xE9.mp3"));
        // Display only: the names handed out are still the bytes.
        QCOMPARE(Bytes(b.files->Item(1)), Bytes("Caf\xE9.mp3"));
    }

    void manyFiles() {
        ScratchFolder s;
        // Adding 10000 gives every number five digits, so the order by name is also the order by
        // number: row 0 is file10000 and row 1999 is file11999. The folder made afterwards must
        // not appear among the files.
        for (int i = 0; i < 2000; ++i)
            s.AddFile("file" + std::to_string(10000 + i));
        s.AddFolder("sub");
        Browser b;
        b.Show();
        b.dirs->SetDirectory(s.path());
        QCOMPARE(b.files->Count(), 2000);
        QCOMPARE(Bytes(b.files->Item(0)), QByteArray("file10000"));
        QCOMPARE(Bytes(b.files->Item(1999)), QByteArray("file11999"));
        QCOMPARE(b.files->model()->rowCount(), 2000);
        // The view lays out every entry: the last one has a place below the first.
        b.files->scrollToBottom();
        const QModelIndex last = b.files->model()->index(1999, 0);
        QVERIFY(b.files->visualRect(last).isValid());
        QCOMPARE(b.files->indexAt(b.files->visualRect(last).center()), last);
        // No index past the last entry, nor beside it, nor below one.
        QVERIFY(!b.files->model()->index(2000, 0).isValid());
        QVERIFY(!b.files->model()->index(-1, 0).isValid());
        QVERIFY(!b.files->model()->index(0, 1).isValid());
        // The list is flat: an entry has no children, so a valid parent gives no index.
        QVERIFY(!b.files->model()->index(0, 0, last).isValid());
    }

    // Asking for a row's index is asking for the rows: a list not yet read
    // reads its folder then.
    void askingForAnIndexReads() {
        ScratchFolder s;
        s.AddFile("only");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        // Neither the count nor the rows have been asked for before this. A model that checked the
        // row against an unread, empty list would give an invalid index here.
        const QModelIndex first = b.files->model()->index(0, 0);
        QVERIFY(first.isValid());
        QCOMPARE(first.data().toString(), QStringLiteral("only"));
    }

    // ---- changing folders --------------------------------------------------

    // chdir, folder list, file list, change event: each step sees the ones
    // before it done, and the event comes once.
    void changeOrder() {
        ScratchFolder s;
        s.AddFolder("from");
        s.AddFolder("to");
        s.AddFolder("to/inner");
        s.AddFile("to/file");
        QCOMPARE(chdir((s / "from").c_str()), 0);
        Browser b;
        // Has the file list read the empty start folder now, so a row seen later can come from
        // "to" alone.
        QCOMPARE(b.files->Count(), 0);

        QStringList log;
        // Records what can be seen at the moment of a signal: whether the working directory has
        // moved, whether the folder list knows "inner", and whether the file list has its one row.
        // "dirs:cwd+dirs" thus means that the file list still showed the old folder.
        const auto note = [&](const char* what) {
            log << QString::fromLatin1(what) + ":" +
                       QString::fromStdString(WorkingDirectory() == s / "to" ? "cwd" : "old-cwd") +
                       (b.dirs->EntryCount() > 0 && EntryRow(*b.dirs, "inner") >= 0 ? "+dirs"
                                                                                    : "") +
                       (b.files->model()->rowCount() == 1 ? "+files" : "");
        };
        connect(b.dirs->model(), &QAbstractItemModel::modelReset, [&] { note("dirs"); });
        connect(b.files->model(), &QAbstractItemModel::modelReset, [&] { note("files"); });
        connect(b.dirs, &DirectoryListBox::changed, [&] { note("changed"); });

        b.dirs->SetDirectory(s / "to");
        // The list must match as a whole, so a step done twice or a second change event fails as
        // surely as a wrong order.
        QCOMPARE(log,
                 QStringList({"dirs:cwd+dirs", "files:cwd+dirs+files", "changed:cwd+dirs+files"}));
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / "to"));
        QCOMPARE(Bytes(b.files->Directory()), Bytes(s / "to"));
        QCOMPARE(Bytes(b.files->Item(0)), QByteArray("file"));
        QCOMPARE(b.dirs->currentIndex().row(), b.dirs->LevelCount() - 1);
        QCOMPARE(Bytes(b.dirs->EntryName(b.dirs->currentIndex().row())), QByteArray("to"));
    }

    // The current folder is what getcwd says, whatever the spelling entered.
    void directoryIsTheSystemsSpelling_data() {
        QTest::addColumn<std::string>("entered"); // relative to the scratch folder
        QTest::addColumn<std::string>("current");
        // The three spellings are resolved differently: a slash too many is dropped, a link gives
        // way to its target, and "sub/../other" is reduced to "other". Each is still one change.
        QTest::newRow("closing slash") << std::string("sub/") << std::string("sub");
        QTest::newRow("link") << std::string("link") << std::string("sub");
        QTest::newRow("dot-dot") << std::string("sub/../other") << std::string("other");
    }
    void directoryIsTheSystemsSpelling() {
        QFETCH(std::string, entered);
        QFETCH(std::string, current);
        ScratchFolder s;
        s.AddFolder("sub");
        s.AddFolder("other");
        s.AddLink("link", "sub");
        DirectoryListBox dirs;
        QSignalSpy changed(&dirs, &DirectoryListBox::changed);
        dirs.SetDirectory(s / entered);
        QCOMPARE(Bytes(dirs.Directory()), Bytes(s / current));
        QCOMPARE(changed.count(), 1);
    }

    void relativeFolderFromTheCurrentOne() {
        ScratchFolder s;
        s.AddFolder("sub");
        QCOMPARE(chdir(s.path().c_str()), 0);
        DirectoryListBox dirs;
        dirs.SetDirectory("sub");
        QCOMPARE(Bytes(dirs.Directory()), Bytes(s / "sub"));
        // Relative names count from the process's working directory, which the call before has
        // moved into "sub"; that is why ".." leads back to the scratch folder.
        dirs.SetDirectory("..");
        QCOMPARE(Bytes(dirs.Directory()), Bytes(s.path()));
    }

    void nothingChanges_data() {
        QTest::addColumn<std::string>("target"); // "@" stands for the scratch folder
        QTest::addColumn<int>("code");           // 0: no error, silently nothing
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("empty") << std::string() << 0 << false;
        QTest::newRow("the current folder") << std::string("@/cur") << 0 << false;
        // The codes expected in InOutError: 2 if nothing is there, also for a link whose target is
        // missing, 3 if the path is a file, and 5 if the folder may not be entered.
        QTest::newRow("missing") << std::string("@/missing") << 2 << false;
        QTest::newRow("a file") << std::string("@/cur/file") << 3 << false;
        QTest::newRow("a dangling link") << std::string("@/cur/dangling") << 2 << false;
        QTest::newRow("no search right") << std::string("@/locked") << 5 << true;
    }
    void nothingChanges() {
        QFETCH(std::string, target);
        QFETCH(int, code);
        QFETCH(bool, needsNonRoot);
        // The permission bits do not stop root from entering a folder, so the expected error would
        // not come.
        if (needsNonRoot && geteuid() == 0)
            QSKIP("root may enter any folder");
        ScratchFolder s;
        s.AddFolder("cur");
        s.AddFolder("cur/sub");
        s.AddFile("cur/file");
        s.AddLink("cur/dangling", "nowhere");
        s.AddFolder("locked");
        // 0600 leaves reading and writing but takes away the search bit, without which chdir is
        // refused.
        QCOMPARE(chmod((s / "locked").c_str(), 0600), 0);
        // The table is built before the scratch folder exists, so its path is filled in here:
        // "@/cur" becomes the scratch path followed by "/cur". The empty target has no first
        // character and must be ruled out first.
        if (!target.empty() && target[0] == '@')
            target = s.path() + target.substr(1);
        QCOMPARE(chdir((s / "cur").c_str()), 0);

        Browser b;
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        // Asking for the entries and the files also makes both lists read their folder now, so the
        // comparison at the end is between two finished listings.
        const QByteArray entries = Entries(*b.dirs);
        const QByteArray files = Join(b.files->Items());
        const int drive = b.drive->currentIndex();
        try {
            b.dirs->SetDirectory(target);
            // A row that expects an error fails if it gets this far. A row with code 0 that throws
            // fails in the handler, since the code it carries is not 0.
            QVERIFY2(code == 0, "no error raised");
        } catch (const platform::InOutError& e) {
            QCOMPARE(e.code(), code);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / "cur"));
        // Checked apart from Directory(): a failed change must leave the process's own working
        // directory in place too, or relative paths would count from a folder that is not shown.
        QCOMPARE(Bytes(WorkingDirectory()), Bytes(s / "cur"));
        QCOMPARE(Entries(*b.dirs), entries);
        QCOMPARE(Join(b.files->Items()), files);
        QCOMPARE(b.drive->currentIndex(), drive);
    }

    // ---- the file list is read lazily ------------------------------------

    void fileListIsReadWhenFirstNeeded() {
        ScratchFolder s;
        s.AddFile("before");
        QCOMPARE(chdir(s.path().c_str()), 0);
        FileListBox files;
        // Added between construction and the first question, so it is listed only if the
        // constructor did not read the folder already.
        s.AddFile("after-construction");
        QCOMPARE(Join(files.Items()), QByteArray("after-construction|before|"));
    }

    void fileListIsReadWhenFirstShown() {
        ScratchFolder s;
        QCOMPARE(chdir(s.path().c_str()), 0);
        FileListBox files;
        // The folder was empty when the box was made, so the one row must come from a reading
        // after this point.
        s.AddFile("late");
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        QCOMPARE(files.model()->rowCount(), 1);
    }

    void fileListIsNotReadAgainOnItsOwn() {
        ScratchFolder s;
        s.AddFolder("a");
        s.AddFolder("b");
        s.AddFile("a/one");
        QCOMPARE(chdir((s / "a").c_str()), 0);
        Browser b;
        b.Show();
        QCOMPARE(b.files->Count(), 1);
        // The names handed out stay where they are until the next read.
        const std::span<const std::string_view> shown = b.files->Items();
        s.AddFile("a/two");
        // Runs the event loop for a while, so a re-read started by a timer or a folder watch would
        // have its chance to show.
        QTest::qWait(50);
        QCOMPARE(b.files->Count(), 1);
        QCOMPARE(b.files->model()->rowCount(), 1);
        QCOMPARE(b.files->ReadError(), 0);
        QCOMPARE(Bytes(b.files->Item(0)), QByteArray("one"));
        // With one entry, row 0 is the only valid one. Both neighbours have to throw instead of
        // reading outside the list.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, b.files->Item(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, b.files->Item(-1));
        // The same address, not merely equal names: the list was not rebuilt behind the views
        // handed out. They end with the next read, so shown must not be used after the folder
        // change below.
        QCOMPARE(b.files->Items().data(), shown.data());
        QCOMPARE(Join(shown), QByteArray("one|"));
        // Entering the folder again reads it again.
        b.dirs->SetDirectory(s / "b");
        // The way through "b" is needed, since setting the folder that is already current does
        // nothing, as nothingChanges shows.
        b.dirs->SetDirectory(s / "a");
        QCOMPARE(Join(b.files->Items()), QByteArray("one|two|"));
        // As does an explicit re-read.
        s.AddFile("a/three");
        b.files->Reread();
        QCOMPARE(Join(b.files->Items()), QByteArray("one|three|two|"));
    }

    // The windows create the file list before linking it; it must then list
    // the folder list's folder, not the one it started with.
    void linkedAfterConstruction() {
        ScratchFolder s;
        s.AddFolder("a");
        s.AddFolder("b");
        s.AddFile("b/inside-b");
        QCOMPARE(chdir((s / "a").c_str()), 0);
        FileListBox files;
        // Makes the file list read "a" first, so linking has to replace a listing that is already
        // there.
        QCOMPARE(files.Count(), 0);
        DirectoryListBox dirs;
        dirs.SetDirectory(s / "b");
        dirs.SetFileList(&files);
        QCOMPARE(Bytes(files.Directory()), Bytes(s / "b"));
        QCOMPARE(Join(files.Items()), QByteArray("inside-b|"));
    }

    // ---- user actions ------------------------------------------------------

    void userEnters_data() {
        QTest::addColumn<int>("key"); // 0: a double click
        QTest::newRow("double click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void userEnters() {
        QFETCH(int, key);
        ScratchFolder s;
        s.AddFolder("sub");
        s.AddFolder("sub/deeper");
        s.AddFolder("zzz");
        s.AddFile("sub/inner");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        // An index of the listing as it is now. Entering a folder rebuilds the list, which is why
        // the way back up below asks for a new one.
        const QModelIndex entry = b.dirs->model()->index(EntryRow(*b.dirs, "sub"), 0);
        if (key == 0) {
            QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {},
                               b.dirs->visualRect(entry).center());
        } else {
            b.dirs->setFocus();
            b.dirs->setCurrentIndex(entry);
            QTest::keyClick(b.dirs, Qt::Key(key));
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / "sub"));
        QCOMPARE(Join(b.files->Items()), QByteArray("inner|"));
        // "sub" was a subfolder's row and is now the last level of the path, still current. The
        // first row behind the levels is its own subfolder, and "zzz" has gone.
        QCOMPARE(Bytes(b.dirs->EntryName(b.dirs->currentIndex().row())), QByteArray("sub"));
        QCOMPARE(Bytes(b.dirs->EntryName(b.dirs->LevelCount())), QByteArray("deeper"));

        // A level entry goes back up.
        const QModelIndex up = b.dirs->model()->index(b.dirs->LevelCount() - 2, 0);
        if (key == 0) {
            QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {},
                               b.dirs->visualRect(up).center());
        } else {
            b.dirs->setCurrentIndex(up);
            QTest::keyClick(b.dirs, Qt::Key(key));
        }
        QCOMPARE(changed.count(), 2);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s.path()));
    }

    // A whole double click, with the releases that follow it, leaves the
    // entered folder as the current entry.
    void doubleClickSequence() {
        ScratchFolder s;
        s.AddFolder("a");
        s.AddFolder("b");
        s.AddFolder("b/x");
        s.AddFolder("b/y");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        // The point is fixed before the folder changes. With L levels, "b" is row L+1, behind "a".
        // After entering, "b" is level row L and its subfolder "x" takes row L+1, so the last
        // release falls on another entry and must not make that one current.
        const QPoint at =
            b.dirs->visualRect(b.dirs->model()->index(EntryRow(*b.dirs, "b"), 0)).center();
        QTest::mousePress(b.dirs->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(b.dirs->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(changed.count(), 0); // a single click only selects
        QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(b.dirs->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / "b"));
        QCOMPARE(b.dirs->currentIndex().row(), b.dirs->LevelCount() - 1);
        QVERIFY(b.dirs->selectionModel()->isSelected(b.dirs->currentIndex()));
    }

    void otherClicksDoNotEnter() {
        ScratchFolder s;
        s.AddFolder("sub");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        const QPoint at =
            b.dirs->visualRect(b.dirs->model()->index(EntryRow(*b.dirs, "sub"), 0)).center();
        QTest::mouseClick(b.dirs->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(b.dirs->viewport(), Qt::RightButton, {}, at);
        // Below the last entry there is nothing to enter.
        QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {},
                           QPoint(10, b.dirs->viewport()->height() - 3));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s.path()));
    }

    // An entry that went away since the listing: the user gets the error box,
    // the browser stays where it was, and nothing is thrown into Qt.
    void userErrorIsShownNotThrown_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("double click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void userErrorIsShownNotThrown() {
        QFETCH(int, key);
        ScratchFolder s;
        s.AddFolder("gone");
        s.AddFile("stays");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        const QModelIndex entry = b.dirs->model()->index(EntryRow(*b.dirs, "gone"), 0);
        // Removed after the listing was read. The list does not follow the disk on its own, so the
        // entry and its index remain, and the error comes only on trying to enter.
        s.Remove("gone");
        // Has to exist before the click or key: the error box would otherwise wait for an answer
        // and the test would hang.
        BoxCloser closer;
        if (key == 0) {
            QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {},
                               b.dirs->visualRect(entry).center());
        } else {
            b.dirs->setCurrentIndex(entry);
            QTest::keyClick(b.dirs, Qt::Key(key));
        }
        QCOMPARE(closer.texts, QStringList{"Datei nicht gefunden."});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s.path()));
        // The failed attempt must not have moved the process either; the file list below has to go
        // on showing the folder that stayed.
        QCOMPARE(Bytes(WorkingDirectory()), Bytes(s.path()));
        QCOMPARE(Join(b.files->Items()), QByteArray("stays|"));
    }

    void itemHeights() {
        ScratchFolder s;
        s.AddFolder("sub");
        s.AddFile("file");
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.dirs->SetItemHeight(16);
        b.files->SetItemHeight(13);
        b.Show();
        QCOMPARE(b.dirs->visualRect(b.dirs->model()->index(0, 0)).height(), 16);
        QCOMPARE(b.files->visualRect(b.files->model()->index(0, 0)).height(), 13);
        // Set after showing, it takes effect too.
        b.files->SetItemHeight(20);
        // A view may put off its new layout to the event loop, so the changed height can be
        // measured only after the events have run.
        QCoreApplication::processEvents();
        QCOMPARE(b.files->visualRect(b.files->model()->index(0, 0)).height(), 20);
    }

    // ---- the drive box -----------------------------------------------------

    // The drive box on this machine: "/" is always offered, as text
    // "/ [label]".
    void driveBoxShowsTheMachinesVolumes() {
        DriveComboBox drive;
        // Made, it has read nothing yet: the mount table is read when shown.
        QCOMPARE(drive.count(), 0);
        // show() delivers the show event before it returns, so the box has to be filled at once,
        // with no waiting for the window.
        drive.show();
        // Also guards the element access below, which must not be reached with an empty list.
        QVERIFY(drive.count() >= 1);
        QCOMPARE(drive.count(), static_cast<int>(drive.Volumes().size()));
        QCOMPARE(drive.Volumes()[0].mountPath, std::string("/"));
        QVERIFY(drive.itemText(0).startsWith(QStringLiteral("/ [")));
        QVERIFY(drive.itemText(0).endsWith(QLatin1Char(']')));
        // Though linked to no folder list, the box still has a volume selected.
        QVERIFY(drive.currentIndex() >= 0);
    }

    void driveSelectionFollowsTheFolder_data() {
        QTest::addColumn<std::string>("folder"); // relative to the scratch folder
        QTest::addColumn<int>("selected");
        QTest::newRow("the volume's own folder") << std::string("vol") << 2;
        QTest::newRow("below a volume") << std::string("vol/deep") << 2;
        // The path of "vol2" begins with the text of the volume "vol" without lying below it, so a
        // plain prefix test would choose 2. A volume matches only at a whole path part, and of
        // those that match the deepest wins.
        QTest::newRow("a name that only starts alike") << std::string("vol2") << 1;
        QTest::newRow("the outer volume") << std::string("other") << 1;
        QTest::newRow("the root volume") << std::string("..") << 0;
    }
    void driveSelectionFollowsTheFolder() {
        QFETCH(std::string, folder);
        QFETCH(int, selected);
        ScratchFolder s;
        s.AddFolder("vol");
        s.AddFolder("vol/deep");
        s.AddFolder("vol2");
        s.AddFolder("other");
        QCOMPARE(chdir((s / "vol").c_str()), 0);
        Browser b;
        // Given volumes take the place of the machine's, so the test needs no real mounts. Each is
        // a path and a label, and they overlap on purpose: "/" holds the scratch folder, which
        // holds "vol". The box selects the right one at once, before any folder change.
        b.drive->SetVolumes({{"/", ""}, {s.path(), "Scratch"}, {s / "vol", ""}});
        QCOMPARE(b.drive->currentIndex(), 2);
        QCOMPARE(b.drive->itemText(1), QString::fromStdString(s.path()) + " [Scratch]");
        QCOMPARE(b.drive->itemText(2), QString::fromStdString(s / "vol") + " []");
        b.dirs->SetDirectory(s / folder);
        QCOMPARE(b.drive->currentIndex(), selected);
    }

    void choosingADriveEntersIt() {
        ScratchFolder s;
        s.AddFolder("vol");
        s.AddFolder("vol/deep");
        s.AddFile("top-file");
        QCOMPARE(chdir((s / "vol/deep").c_str()), 0);
        Browser b;
        b.drive->SetVolumes({{"/", ""}, {s.path(), ""}, {s / "vol", ""}});
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        QCOMPARE(b.drive->currentIndex(), 2);
        b.drive->setFocus();
        // On a closed combo box an arrow key moves the choice and reports it as the user's, so
        // this goes from volume 2 to volume 1 and enters it.
        QTest::keyClick(b.drive, Qt::Key_Up);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s.path()));
        QCOMPARE(Bytes(WorkingDirectory()), Bytes(s.path()));
        QCOMPARE(Join(b.files->Items()), QByteArray("top-file|"));
        QCOMPARE(b.drive->currentIndex(), 1);
    }

    // A volume that cannot be entered: the error box, the folder stays, and
    // the box keeps showing what the user chose.
    void failedDriveChoiceKeepsTheChoice() {
        ScratchFolder s;
        s.AddFolder("here");
        QCOMPARE(chdir((s / "here").c_str()), 0);
        Browser b;
        // The third path was not created in the scratch folder, so entering it must fail like a
        // volume that has gone away.
        b.drive->SetVolumes({{"/", ""}, {s.path(), ""}, {s / "unplugged", ""}});
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        QCOMPARE(b.drive->currentIndex(), 1);
        BoxCloser closer;
        b.drive->setFocus();
        QTest::keyClick(b.drive, Qt::Key_Down);
        QCOMPARE(closer.texts, QStringList{"Datei nicht gefunden."});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / "here"));
        // The folder shown still belongs to volume 1. Only a folder change makes the box follow
        // the folder, and none took place.
        QCOMPARE(b.drive->currentIndex(), 2);
    }

    // Choosing the volume that holds the current folder changes nothing;
    // another one goes back to the folder last shown on it, else its root.
    void driveChoice_data() {
        QTest::addColumn<QStringList>(
            "shown"); // folders entered in turn, relative to the scratch folder
        QTest::addColumn<QString>("removed"); // removed before the choice ("" none)
        QTest::addColumn<int>("chosen");      // 0 "/", 1 the scratch folder, 2 "a", 3 "b"
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("changes");
        // The box already stands on this volume. Taking the choice as "go to its root" would lead
        // from "a/deep" to "a", so it has to be left without any change event.
        QTest::newRow("the current volume again, below its root")
            << QStringList{"a/deep"} << "" << 2 << "a/deep" << 0;
        QTest::newRow("the current volume again, at its root")
            << QStringList{"a"} << "" << 2 << "a" << 0;
        QTest::newRow("another volume never shown: its root")
            << QStringList{"a/deep"} << "" << 3 << "b" << 1;
        QTest::newRow("another volume: the folder last shown there")
            << QStringList{"b/x/y", "a/deep"} << "" << 3 << "b/x/y" << 1;
        QTest::newRow("the latest of several folders shown there")
            << QStringList{"b/x/y", "b/x", "a"} << "" << 3 << "b/x" << 1;
        // The last visit decides, not the first: remembering "b/x" at its first place in the order
        // would bring up "b/x/y", visited after it.
        QTest::newRow("a folder shown again counts as the latest")
            << QStringList{"b/x", "b/x/y", "b/x", "a"} << "" << 3 << "b/x" << 1;
        // Each folder counts for its innermost volume: "c" belongs to the scratch folder's volume,
        // "a/deep" to "a". Choosing the outer one therefore gives "c", although "a/deep" also lies
        // below it.
        QTest::newRow("an outer volume, from a folder on an inner one")
            << QStringList{"c", "a/deep"} << "" << 1 << "c" << 1;
        // Removing "b/x" takes "y" with it. The remembered folder is dropped in favour of the
        // volume's root without an error box, and the user sees one change.
        QTest::newRow("the folder last shown there is gone: its root")
            << QStringList{"b/x/y", "a"} << "b/x" << 3 << "b" << 1;
    }
    void driveChoice() {
        QFETCH(QStringList, shown);
        QFETCH(QString, removed);
        QFETCH(int, chosen);
        QFETCH(QString, expected);
        QFETCH(int, changes);
        ScratchFolder s;
        for (const char* folder : {"a", "a/deep", "b", "b/x", "b/x/y", "c"})
            s.AddFolder(folder);
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        b.drive->SetVolumes({{"/", ""}, {s.path(), ""}, {s / "a", ""}, {s / "b", ""}});
        b.Show();
        for (const QString& folder : shown)
            b.dirs->SetDirectory(s / folder.toStdString());
        if (!removed.isEmpty())
            s.Remove(removed.toStdString());
        // Attached after the folders have been entered, so it counts only what the choice itself
        // brings about.
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        BoxCloser closer;
        // What the box does on a user's choice: select, then report it.
        b.drive->setCurrentIndex(chosen);
        // setCurrentIndex called by program does not emit activated, which QComboBox keeps for the
        // user's choices, so the signal is sent by hand.
        emit b.drive->activated(chosen);
        QCOMPARE(closer.texts, QStringList());
        QCOMPARE(changed.count(), changes);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(s / expected.toStdString()));
        QCOMPARE(Bytes(WorkingDirectory()), Bytes(s / expected.toStdString()));
        QCOMPARE(b.drive->currentIndex(), chosen);
    }

    // What the lists' models tell their views stays consistent: the first
    // read (when the tester itself first asks for the rows), a folder
    // change, a re-read, a new link.
    void listModelsPassTheTester_data() {
        QTest::addColumn<BrowserSteps>("steps");
        QTest::newRow("first asked") << BrowserSteps([](Browser&, const ScratchFolder&) {});
        QTest::newRow("shown") << BrowserSteps([](Browser& b, const ScratchFolder&) { b.Show(); });
        QTest::newRow("folder change") << BrowserSteps([](Browser& b, const ScratchFolder& s) {
            b.Show();
            b.dirs->SetDirectory(s / "b");
            b.dirs->SetDirectory("/");
            b.dirs->SetDirectory(s / "a");
        });
        QTest::newRow("entered by the user") << BrowserSteps([](Browser& b, const ScratchFolder&) {
            b.Show();
            b.dirs->setCurrentIndex(b.dirs->model()->index(b.dirs->LevelCount() - 2, 0));
            QTest::keyClick(b.dirs, Qt::Key_Return);
        });
        // The files appear without the model's knowledge. Each re-read has to announce the new
        // row, or the tester finds a row count that changed unannounced.
        QTest::newRow("re-read") << BrowserSteps([](Browser& b, const ScratchFolder& s) {
            s.AddFile("a/two");
            b.files->Reread();
            s.AddFile("a/three");
            b.files->Reread();
        });
        QTest::newRow("linked anew") << BrowserSteps([](Browser& b, const ScratchFolder& s) {
            // Without a link the file list stays on "a" while the folder list goes to "b". Linking
            // it again has to bring it to "b" and announce that to the views.
            b.dirs->SetFileList(nullptr);
            b.dirs->SetDirectory(s / "b");
            b.dirs->SetFileList(b.files);
        });
    }

    void listModelsPassTheTester() {
        QFETCH(BrowserSteps, steps);
        ScratchFolder s;
        s.AddFolder("a");
        s.AddFolder("a/sub");
        s.AddFolder("b");
        s.AddFile("a/one");
        s.AddFile("b/inside-b");
        QCOMPARE(chdir((s / "a").c_str()), 0);

        Browser b;
        // Makes a broken model rule a failure of this test; other modes of the tester just log it
        // or abort the program. Both testers are declared after the browser, so they are gone
        // before its models.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        const QAbstractItemModelTester dirs(b.dirs->model(), mode);
        const QAbstractItemModelTester files(b.files->model(), mode);
        steps(b, s);
    }

    // The folder list reads the working folder when first asked, not when made.
    void folderListIsReadWhenFirstAsked() {
        ScratchFolder s;
        QCOMPARE(chdir(s.path().c_str()), 0);
        Browser b;
        // Made after all three controls were built and linked. Both lists must contain the new
        // entry, so neither building nor linking may read the folder.
        s.AddFolder("late");
        s.AddFile("late-file");
        QCOMPARE(Bytes(b.dirs->EntryName(b.dirs->LevelCount())), QByteArray("late"));
        QCOMPARE(Join(b.files->Items()), QByteArray("late-file|"));
    }

    // A folder deeper than the system names in one call is shown, entered and
    // listed like any other, and so is one just as deep as it takes
    // (PATH_MAX counts the closing NUL).
    void deepFolder_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::size_t>("length");
        constexpr std::size_t limit = PATH_MAX;
        // Where PATH_MAX is 4096, the lengths are 4095, the longest that still fits with its
        // closing NUL, then 4096 and 4097 just past it, and 4500 well beyond. An error by one at
        // the limit shows in one of the first three.
        for (const std::size_t length : {limit - 1, limit, limit + 1, std::size_t(4500)}) {
            QTest::addRow("started in it, %zu bytes", length) << "start" << length;
            QTest::addRow("entered by its path, %zu bytes", length) << "path" << length;
            QTest::addRow("entered from its parent's entry, %zu bytes", length) << "entry" << length;
        }
    }
    void deepFolder() {
        QFETCH(QString, how);
        QFETCH(std::size_t, length);
        ScratchFolder s;
        DeepFolder deep(s.path(), length);
        deep.AddFolder("inner");
        deep.AddFile("01 A.mp3");
        const std::size_t slash = deep.path().rfind('/');
        const std::string parent = deep.path().substr(0, slash);
        // Makes sure that the helper hit the length exactly; one byte off, and the rows around the
        // limit would test something else.
        QCOMPARE(deep.path().size(), length);
        if (how == "start")
            platform::ChangeDirectory(deep.path());
        else if (how == "entry")
            platform::ChangeDirectory(parent);
        Browser b;
        b.Show();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        if (how == "path") {
            b.dirs->SetDirectory(deep.path());
        } else if (how == "entry") {
            // The first row behind the levels is the parent's first subfolder, here the deep
            // folder itself.
            const QModelIndex entry = b.dirs->model()->index(b.dirs->LevelCount(), 0);
            b.dirs->setCurrentIndex(entry);
            QTest::keyClick(b.dirs, Qt::Key_Return);
        }
        // Starting in a folder is no change, as in startsOnWorkingDirectoryWithoutChangeEvent; the
        // two other ways are one change each.
        QCOMPARE(changed.count(), how == "start" ? 0 : 1);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(deep.path()));
        QCOMPARE(Bytes(platform::CurrentDirectory()), Bytes(deep.path()));
        // The last level must be the last part of the path, so a path that was cut at some length
        // would show here.
        QCOMPARE(b.dirs->EntryName(b.dirs->LevelCount() - 1), deep.path().substr(slash + 1));
        QCOMPARE(Bytes(b.dirs->EntryName(b.dirs->LevelCount())), QByteArray("inner"));
        QCOMPARE(Join(b.files->Items()), QByteArray("01 A.mp3|"));
        QCOMPARE(b.files->ReadError(), 0);
    }

    // A listing that fails partway is never shown as a whole one: entering
    // such a folder is refused, and a start folder cut short says so.
    void listingCutShort_data() {
        QTest::addColumn<QString>("how");
        // How many entries the folder gives before the reading fails. With 0 nothing was read, and
        // an unreported error would look like an empty folder; with 2 the list would look complete
        // though two of the four files are missing.
        QTest::addColumn<int>("entriesRead");
        QTest::newRow("entering it, at once") << "enter" << 0;
        QTest::newRow("entering it, partway") << "enter" << 2;
        QTest::newRow("double-clicking it") << "click" << 2;
        QTest::newRow("the start folder, at once") << "start" << 0;
        QTest::newRow("the start folder, partway") << "start" << 2;
    }
    void listingCutShort() {
        QFETCH(QString, how);
        QFETCH(int, entriesRead);
        ScratchFolder s;
        s.AddFolder("here");
        s.AddFile("here/stays");
        s.AddFolder("flaky");
        for (const char* name : {"one", "two", "three", "four"})
            s.AddFile(std::string("flaky/") + name);
        QCOMPARE(chdir((s / (how == "start" ? "flaky" : "here")).c_str()), 0);
        Browser b;
        BoxCloser closer;
        // The message carries the number of the system error, so it is built from the constant and
        // does not depend on the value the platform gives it.
        const QString box = QStringLiteral("E/A-Fehler %1.").arg(ENOTCONN);
        // Empty until cutShort() fills it, so each case chooses when readings begin to fail, and
        // reset() ends it. Whatever is read before that is whole.
        std::optional<testsupport::CutListingsShort> cut;
        const auto cutShort = [&] { cut.emplace(entriesRead, ENOTCONN); };
        if (how == "start") {
            // Before Show(), because the lists read on being shown; set any later, the start
            // folder would already have been read whole.
            cutShort();
            b.Show();
            // The box may come up from the event loop after Show() has returned, so this waits for
            // it.
            QTRY_COMPARE(closer.texts, QStringList{box});
            QCOMPARE(b.files->ReadError(), ENOTCONN);
            // A start folder cannot be refused, since there is no earlier one to stay in. The
            // entries read so far are kept, and ReadError() tells that they are not all.
            QCOMPARE(b.files->Count(), entriesRead);
            QCOMPARE(b.files->model()->rowCount(), entriesRead);
            // Said once, not at every look.
            QTest::qWait(30);
            QCOMPARE(closer.texts.size(), 1);
            return;
        }
        b.Show();
        // "flaky" has to be a row before it can be clicked, so the browser goes up from "here"
        // while readings still succeed.
        if (how == "click")
            b.dirs->SetDirectory(s.path()); // the parent, read whole
        const std::string stayed = b.dirs->Directory();
        QSignalSpy changed(b.dirs, &DirectoryListBox::changed);
        cutShort();
        if (how == "enter") {
            try {
                b.dirs->SetDirectory(s / "flaky");
                // Reached only if SetDirectory returned normally, which would mean that a partial
                // listing was accepted.
                QFAIL("no error raised");
            } catch (const platform::InOutError& e) {
                QCOMPARE(e.code(), ENOTCONN);
            }
        } else {
            const QModelIndex flaky = b.dirs->model()->index(EntryRow(*b.dirs, "flaky"), 0);
            QTest::mouseDClick(b.dirs->viewport(), Qt::LeftButton, {},
                               b.dirs->visualRect(flaky).center());
            // The same failure by way of a click must end in the error box: the exception stops
            // inside the control and does not pass through Qt's event handling.
            QCOMPARE(closer.texts, QStringList{box});
        }
        // Readings work again from here, so the checks below see the state the failed attempt left
        // and not a fresh failure of their own.
        cut.reset();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Bytes(b.dirs->Directory()), Bytes(stayed));
        QCOMPARE(Bytes(WorkingDirectory()), Bytes(stayed));
        // The error belongs to the refused folder. The list that stayed was read whole and must
        // not take it over.
        QCOMPARE(b.files->ReadError(), 0);
    }
};

QTEST_MAIN(TestFolderBrowser)
#include "tst_folder_browser.moc"
