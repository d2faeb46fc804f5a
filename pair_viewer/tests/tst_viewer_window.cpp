// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer window on the offscreen platform: the rebuild of the pair table,
// the grid clicks, the copies, the cut, the start folder in the INI file and
// the file-manager button.

#include "test_bytes.h"
#include "viewer_window.h"

#include "platform/core/ini_file.h"
#include "platform/core/process.h"
#include "platform/core/text.h"
#include "platform/widgets/edit_box.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/string_grid.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::Bytes;
using testsupport::RunClosingBoxes;
using testsupport::ScratchFolder;
using Rows = std::vector<std::pair<std::string, std::string>>;
// Registers the alias with the meta-type system, so that addColumn and QFETCH can carry a whole
// expected table in a test row. The alias also matters to the macro itself: the type written out
// has a comma in it, which the preprocessor would take for a second argument.
Q_DECLARE_METATYPE(Rows)

namespace {

void Enter(const std::string& folder) {
    // The working directory belongs to the whole process, so a later form would start from the
    // wrong folder if this failed unnoticed. qFatal ends the run; a QVERIFY here would merely
    // leave this helper and let the test go on.
    if (::chdir(folder.c_str()) != 0)
        qFatal("cannot enter %s", folder.c_str());
}

// The window as the program opens it: from a working directory, with the
// settings file the test chose.
std::unique_ptr<TForm1> OpenForm(const std::string& workingDirectory) {
    // The folder has to be entered before the form is built: the constructor takes the working
    // directory as the folder browser's first folder and reads the settings file, so neither can
    // be supplied afterwards.
    Enter(workingDirectory);
    return std::make_unique<TForm1>();
}

// Tests that click, type or measure the frame call this first. Clicks are aimed at cell
// rectangles, which need a laid-out view, and the frame's size is not known before the window is
// on the screen. Like Enter, it ends the run on failure, because a QVERIFY would not stop the
// calling test.
void ShowAndWait(TForm1& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("window not exposed");
}

// Frame included: the offscreen platform gives a shown window a small frame.
int OuterWidth(const TForm1& form) {
    // Before the window is shown it has no frame yet, so this equals width(), and the same
    // expected number holds for hidden and shown windows.
    return form.frameGeometry().width();
}

// Copies both columns into strings, so the result is a snapshot that can still be compared after
// the grid has changed. A grid without pairs keeps one empty row, which is why tests expect one
// pair of empty strings there and not an empty list.
Rows GridRows(const TForm1& form) {
    Rows rows;
    for (int r = 0; r < form.gitter->RowCount(); ++r)
        rows.emplace_back(form.gitter->Cell(0, r), form.gitter->Cell(1, r));
    return rows;
}

// Each name becomes an empty file in a new subfolder `name` of `root`.
std::string MakeFolder(const ScratchFolder& root, const std::string& name,
                       const std::vector<std::string>& files) {
    // The folder has to exist before files can be put into it. The result is the full path, ready
    // for SetDirectory or the INI file. An empty list of files gives an empty folder.
    root.AddFolder(name);
    for (const std::string& file : files)
        root.AddFile(name + "/" + file);
    return root / name;
}

QPoint CellCentre(const TForm1& form, int col, int row) {
    // The model's index takes the row first, this helper the column first. The point is in the
    // coordinates of the grid's viewport, the ones ClickAt uses. The row must exist: a missing one
    // has no valid index and so no rectangle to take the centre of, which is why gridClicks works
    // out its own point below the rows.
    return form.gitter->visualRect(form.gitter->model()->index(row, col)).center();
}

// Listens to what the grid's model tells its view, so that a cell whose text
// changed but was never announced (the screen keeps the old text until
// something else repaints it) is caught.
class ViewNotices {
public:
    // The spies record from here on. Create the object after the test's preparing clicks and
    // folder changes and just before the step to be checked; otherwise an earlier notice could
    // hide a missing one.
    explicit ViewNotices(const QAbstractItemModel* model)
        : changed_(model, &QAbstractItemModel::dataChanged),
          reset_(model, &QAbstractItemModel::modelReset),
          layout_(model, &QAbstractItemModel::layoutChanged) {}

    // Call this between two checked steps. Without it the notice of the first step would also
    // count for the second, and a silent second change would pass.
    void Clear() {
        changed_.clear();
        reset_.clear();
        layout_.clear();
    }

    /// Whether the view heard that the text of the cell may have changed.
    bool Told(int col, int row) const {
        // After a reset or a layout change a view reads its contents anew, so one such signal
        // covers the whole table, whichever cell is asked about.
        if (!reset_.isEmpty() || !layout_.isEmpty())
            return true;
        // A dataChanged notice carries the first index, the last index and the roles. Both corners
        // are inclusive, as they are in a QRect built from two points: a notice from row 0, column
        // 0 to row 1, column 0 covers (0,0) and (0,1) but not (1,1).
        for (const QList<QVariant>& notice : changed_) {
            const auto first = notice[0].value<QModelIndex>();
            const auto last = notice[1].value<QModelIndex>();
            const auto roles = notice[2].value<QList<int>>();
            const QRect cells(QPoint(first.column(), first.row()),
                              QPoint(last.column(), last.row()));
            // An empty list of roles means that everything about the cells may have changed, so it
            // counts as news of the text. A notice that names other roles, such as a colour, does
            // not.
            if (cells.contains(col, row) && (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                return true;
        }
        return false;
    }

private:
    QSignalSpy changed_, reset_, layout_;
};

// The cells whose text differs between `before` and the grid but whose
// change the view never heard of, or whose text the view reads otherwise
// than the grid holds it; empty when the screen is up to date.
QStringList StaleOnScreen(const TForm1& form, const ViewNotices& notices, const Rows& before) {
    // The rows of `before` decide what is compared, so the step in between must not add or remove
    // rows; the cut meets this, since it rewrites cells in place. Entries read "column,row": "0,1"
    // is the left cell of the second row.
    const QAbstractItemModel* model = form.gitter->model();
    QStringList stale;
    for (int r = 0; r < static_cast<int>(before.size()); ++r) {
        const std::string was[] = {before[r].first, before[r].second};
        for (int c = 0; c < 2; ++c) {
            const std::string_view now = form.gitter->Cell(c, r);
            // A cell whose text stayed the same needs no notice, so a text that does not occur in
            // the left column passes without a signal.
            const bool unannounced = now != was[c] && !notices.Told(c, r);
            // The second condition compares what the model hands to the view with the bytes in the
            // grid read as UTF-8. It suits plain text; a cell that the grid shows with escapes,
            // such as one with a byte that is not UTF-8, would be listed as stale.
            if (unannounced ||
                model->data(model->index(r, c)).toString() != QString::fromUtf8(now))
                stale << QStringLiteral("%1,%2").arg(c).arg(r);
        }
    }
    return stale;
}

void ClickAt(const TForm1& form, QPoint where) {
    // An item view receives its mouse events through its viewport. Sent to the grid itself, the
    // click would miss the cells and the point would refer to another origin.
    QTest::mouseClick(form.gitter->viewport(), Qt::LeftButton, Qt::NoModifier, where);
}

// The window's settings file as the program finds it, for an executable at
// `exe` ("" for one the system does not tell) and the user's configuration
// folder `config`; everything back as it was at the end.
class RealSettingsFile {
public:
    // The three overrides are static state shared by the whole program, so the object must exist
    // before the form is opened and outlive the last use of the settings path. `ini` is the path
    // that the other tests rely on and that the destructor puts back.
    RealSettingsFile(const std::string& exe, const std::string& config, const std::string& ini)
        : ini_(ini) {
        platform::testing::SetConfigHome(config);
        platform::testing::SetExecutablePath(exe);
        TForm1::SetIniPathForTesting("");
    }
    // Done in a destructor because a failing QCOMPARE or QVERIFY returns from the test function at
    // once; the following tests still find their own settings path.
    ~RealSettingsFile() {
        TForm1::SetIniPathForTesting(ini_);
        platform::testing::SetExecutablePath(std::nullopt);
        platform::testing::SetConfigHome(std::nullopt);
    }

private:
    std::string ini_;
};

} // namespace

// Qt Test runs initTestCase once and init and cleanup around each test function and data row. The
// tests share the settings folder and the process-wide overrides; the folder tree and the form are
// local to a test. The scratch folder is declared before the form, so the form is destroyed first,
// while its folder still exists.
class TestViewerWindow : public QObject {
    Q_OBJECT
private:
    ScratchFolder settings_; // the INI file's folder
    // Full path of the INI file that the forms use during the run, set in initTestCase. A test
    // that points the program elsewhere has to set this path again before it ends.
    std::string ini_;

    // A file that does not exist reads as the text "<missing>", so comparing two readings also
    // shows whether a file has appeared in between.
    std::string ReadIni() const { return settings_.Read("pairscope.ini"); }
    // Replaces the whole file: the old one is removed first, so nothing of an earlier content can
    // remain. Call it before OpenForm, since the start folder is read while the form is being
    // built.
    void WriteIni(const std::string& content) {
        ::unlink(ini_.c_str());
        settings_.AddFile("pairscope.ini", content);
    }

private slots:
    void initTestCase() {
        // Closing a test's window must not end the application.
        QApplication::setQuitOnLastWindowClosed(false);
        ini_ = settings_ / "pairscope.ini";
        // Has to be set before the first form exists. Closing a form writes its folder to this
        // path, and without the override the tests would write to the settings file of the program
        // itself.
        TForm1::SetIniPathForTesting(ini_);
    }
    // A form closed in an earlier test leaves a stored folder behind, which the next form would
    // open as its start folder. A file that is not there is no error here, so the result of unlink
    // is not looked at.
    void init() { ::unlink(ini_.c_str()); }
    void cleanup() {
        // Scratch folders vanish with each test; never stay inside one.
        Enter(settings_.path());
    }

    void designStateBeforeAnyFolderChange() {
        // The file in the working directory would make a pair. Without it the empty table checked
        // below would prove nothing, because a rebuild would have left it empty as well.
        ScratchFolder root;
        root.AddFile("Artist - Title.mp3");
        auto form = OpenForm(root.path());

        QCOMPARE(form->windowTitle(), QStringLiteral("Verzeichnis anzeigen"));
        QCOMPARE(form->Dirlist->Directory(), root.path());
        // The working directory's pairs wait for the first folder change.
        QCOMPARE(OuterWidth(*form), 713);
        // height() leaves the frame out, but this window has not been shown and has none, so 378
        // is the outer height too. Once shown, the inner height is smaller, as
        // firstWindowHasItsOuterSize checks.
        QCOMPARE(form->height(), 378);
        QVERIFY(!form->Panel1->isHidden());
        QCOMPARE(GridRows(*form), (Rows{{"", ""}}));
        // Both columns start at 150. A rebuild sets the left one to 120, so the width of column 0
        // tells other tests whether a rebuild has taken place.
        QCOMPARE(form->gitter->ColWidth(0), 150);
        QCOMPARE(form->gitter->ColWidth(1), 150);
        QCOMPARE(form->verz->Bytes(), std::string());
        QVERIFY(!form->Edit1->isEnabled());
        QCOMPARE(form->SpeedButton1->focusPolicy(), Qt::NoFocus);
        // The form's own focusWidget() names the child that will get the keyboard once the window
        // is active, so it can be checked without showing the window. QApplication::focusWidget()
        // could not.
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->Dirlist));
    }

    // Each picture button shows its own picture at its designed size, and a
    // scaled screen gets the picture drawn at twice the size, not the small
    // one blown up. The two copy buttons share the clipboard.
    void buttonsShowTheirPictures() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        const std::vector<QAbstractButton*> buttons = {form->BitBtn1, form->BitBtn2, form->BitBtn3,
                                                       form->SpeedButton1};
        std::vector<QImage> pictures;
        for (QAbstractButton* button : buttons) {
            const QSize size = button->iconSize();
            const QPixmap small = button->icon().pixmap(size, 1.0);
            QCOMPARE(small.size(), size);
            // The second argument is the device pixel ratio, and the size of the pixmap counts
            // device pixels: an icon of 16 by 16 must come back as 32 by 32. QIcon does not
            // enlarge a small pixmap to fill the request, so a button with nothing but the small
            // picture fails here.
            QCOMPARE(button->icon().pixmap(size, 2.0).size(), 2 * size);
            pictures.push_back(small.toImage());
        }
        // The indexes follow the list of buttons above: 1 and 2 are the copy buttons, 0 is
        // Explorer and 3 the scissors. As 1 equals 2, comparing 0 and 3 with 1 covers picture 2 as
        // well.
        QCOMPARE(pictures[1], pictures[2]);
        QVERIFY(pictures[0] != pictures[1]);
        QVERIFY(pictures[0] != pictures[3]);
        QVERIFY(pictures[1] != pictures[3]);
    }

    void tabOrderSkipsDisabledEdit1() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        // The application has a focus widget only while one of its windows is active. Without this
        // step the keys below would have no target.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Dirlist));

        // One full round that starts and ends at Dirlist. Edit1 is left out because it is disabled
        // and SpeedButton1 because its focus policy is NoFocus. A control added to the window has
        // to be added here at its place.
        const std::vector<QWidget*> expected = {form->Filelist, form->Drive,   form->verz,
                                                form->BitBtn1,  form->BitBtn2, form->gitter,
                                                form->BitBtn3,  form->cut,     form->Dirlist};
        for (QWidget* next : expected) {
            // The key goes to whichever control has the focus now, so a wrong step shows at once.
            // The step from gitter to BitBtn3 also proves that Tab leaves the grid rather than
            // moving from cell to cell.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
        }
    }

    void altXPressesExplorer() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QSignalSpy pressed(form->BitBtn1, &QPushButton::clicked);
        // The file manager must not really start from a test.
        platform::testing::SetFileManagerCommand("true");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
        // A mnemonic presses the button visibly and releases it a moment later.
        QTRY_COMPARE(pressed.count(), 1);
        // The replaced command has to stay until the click has arrived: clicked comes with the
        // delayed release, not with the key, so resetting it straight after keyClick would be too
        // early.
        platform::testing::SetFileManagerCommand("");
    }

    // Enter and Space press the button that has the focus, and only it;
    // Enter in a box or a list presses none, nor does Esc.
    void keys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed"); // "" for none
        const auto row = [](const char* tag, const char* focus, Qt::Key key, const char* pressed) {
            QTest::newRow(tag) << QString::fromLatin1(focus) << int(key)
                               << QString::fromLatin1(pressed);
        };
        // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter. They are
        // separate codes, so a button that handles one of them need not handle the other.
        row("Enter on Explorer", "BitBtn1", Qt::Key_Enter, "BitBtn1");
        row("Return on Explorer", "BitBtn1", Qt::Key_Return, "BitBtn1");
        row("Return on the folder's copy", "BitBtn2", Qt::Key_Return, "BitBtn2");
        row("Enter on the cell's copy", "BitBtn3", Qt::Key_Enter, "BitBtn3");
        row("Space on the folder's copy", "BitBtn2", Qt::Key_Space, "BitBtn2");
        row("Esc on the folder's copy", "BitBtn2", Qt::Key_Escape, "");
        row("Return in verz", "verz", Qt::Key_Return, "");
        row("Return in cut", "cut", Qt::Key_Return, "");
        row("Return in the grid", "gitter", Qt::Key_Return, "");
    }

    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        ScratchFolder root;
        // The folder needs a pair. Without one the rebuild hides Panel1, and the controls for the
        // grid and its cells could not take the focus.
        const std::string pairs = MakeFolder(root, "pairs", {"a - 1"});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QString seen;
        // Names are appended in the order of the clicks, so a button pressed twice or a second
        // button pressed along with the first makes the text differ from the expected name.
        for (QPushButton* button : {form->BitBtn1, form->BitBtn2, form->BitBtn3})
            connect(button, &QPushButton::clicked, form.get(),
                    [&seen, button] { seen += button->objectName(); });
        auto* target = form->findChild<QWidget*>(focus);
        QVERIFY(target != nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);

        // The file manager must not really start from a test.
        platform::testing::SetFileManagerCommand("true");
        // The comparison below does not wait, so the press has to be complete when keyClick
        // returns. This differs from the mnemonic in altXPressesExplorer, which clicks a moment
        // later.
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        // Reset before the comparison, because a failing QCOMPARE leaves the function and the
        // command would stay in force for the tests that follow.
        platform::testing::SetFileManagerCommand("");
        QCOMPARE(seen, pressed);
    }

    void rebuild_data() {
        QTest::addColumn<std::vector<std::string>>("files");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panelShown");

        // A name is split at the first " - ", blanks included, so "C - x - y.ogg" becomes "C" and
        // "x - y.ogg", while "c-3.mp3" is no pair. The rows come in the order of the file list,
        // which ignores case here: A, b, C. The names left out leave no empty rows between them.
        QTest::newRow("pairs among other names, in list order, no gaps")
            << std::vector<std::string>{"b - 2.mp3", "plain.txt", "A - 1.mp3", "c-3.mp3",
                                        "C - x - y.ogg"}
            << Rows{{"A", "1.mp3"}, {"b", "2.mp3"}, {"C", "x - y.ogg"}} << 713 << true;
        QTest::newRow("one pair among many names")
            << std::vector<std::string>{"a.txt", "b.txt", "one - pair", "z.txt"}
            << Rows{{"one", "pair"}} << 713 << true;
        // A hyphen with a blank on one side only does not separate. With no pair the window
        // narrows from 713 to 400 and the panel with the table is hidden.
        QTest::newRow("no name holds the separator")
            << std::vector<std::string>{"A-B.mp3", "A -B.mp3", "A- B.mp3"} << Rows{{"", ""}} << 400
            << false;
        QTest::newRow("no files at all")
            << std::vector<std::string>{} << Rows{{"", ""}} << 400 << false;
        // The grid keeps the bytes of the file name as they are; escapes belong to what is shown.
        // The comparison is therefore made on raw bytes, not on a QString.
        QTest::newRow("names that are not UTF-8")
            << std::vector<std::string>{"Caf\xE9 - M\xFCller.mp3"}
            << Rows{{"Caf\xE9", "M\xFCller.mp3"}} << 713 << true;
    }
    void rebuild() {
        QFETCH(std::vector<std::string>, files);
        QFETCH(Rows, rows);
        QFETCH(int, width);
        QFETCH(bool, panelShown);

        ScratchFolder root;
        const std::string folder = MakeFolder(root, "shown", files);
        auto form = OpenForm(root.path());
        // The checks follow without waiting: SetDirectory has to finish the rebuild, the new width
        // and the name in verz before it returns.
        form->Dirlist->SetDirectory(folder);

        QCOMPARE(GridRows(*form), rows);
        QCOMPARE(form->gitter->ColWidth(0), 120);
        QCOMPARE(form->gitter->ColWidth(1), 150);
        QCOMPARE(OuterWidth(*form), width);
        QCOMPARE(form->height(), 378);
        QCOMPARE(!form->Panel1->isHidden(), panelShown);
        QCOMPARE(form->verz->Bytes(), std::string("shown"));
        // The name is selected as a whole, so typing in verz replaces it.
        QCOMPARE(form->verz->selectedText(), QStringLiteral("shown"));
    }

    // Many rows, then fewer, then none, then some again: only the latest
    // rows, the current cell back in row 0 of its column, no click reported,
    // Edit1 and cut as they were.
    void rebuildAfterRebuild() {
        ScratchFolder root;
        const std::string many = MakeFolder(
            root, "many", {"a - 1", "b - 2", "c - 3", "d - 4", "e - 5", "f - 6", "g - 7"});
        const std::string few = MakeFolder(root, "few", {"x - 8", "y - 9"});
        const std::string none = MakeFolder(root, "none", {"nothing.txt"});
        auto form = OpenForm(root.path());
        ShowAndWait(*form);

        form->Dirlist->SetDirectory(many);
        QCOMPARE(form->gitter->RowCount(), 7);
        // Row 5, column 1 is the right half of "f - 6". This puts "6" into Edit1 and the current
        // cell into a row that the shorter tables below do not have.
        ClickAt(*form, CellCentre(*form, 1, 5));
        QCOMPARE(form->Edit1->Bytes(), std::string("6"));
        form->cut->SetBytes("weg");

        // Created after the deliberate click, so the count of 0 at the end speaks of the rebuilds
        // alone. A rebuild that moved the current cell and reported it as a click would also
        // overwrite Edit1.
        QSignalSpy clicks(form->gitter, &platform::StringGrid::cellClick);
        form->Dirlist->SetDirectory(few);
        QCOMPARE(GridRows(*form), (Rows{{"x", "8"}, {"y", "9"}}));
        // Row 2 lies beyond the two new rows. It has to read as empty, not as the "c" left from
        // the longer table.
        QCOMPARE(form->gitter->Cell(0, 2), std::string());
        // The current cell was at row 5, column 1. The row goes back to 0, the column stays 1.
        QCOMPARE(form->gitter->CurrentRow(), 0);
        QCOMPARE(form->gitter->CurrentCol(), 1);
        QCOMPARE(form->Edit1->Bytes(), std::string("6"));

        form->Dirlist->SetDirectory(none);
        QCOMPARE(OuterWidth(*form), 400);
        QVERIFY(form->Panel1->isHidden());
        QCOMPARE(form->gitter->RowCount(), 1);

        form->Dirlist->SetDirectory(many);
        QCOMPARE(form->gitter->RowCount(), 7);
        QCOMPARE(form->gitter->Cell(0, 6), std::string("g"));
        QCOMPARE(OuterWidth(*form), 713);
        QVERIFY(form->Panel1->isVisible());
        QCOMPARE(form->Edit1->Bytes(), std::string("6"));
        QCOMPARE(form->cut->Bytes(), std::string("weg"));
        QCOMPARE(clicks.count(), 0);
    }

    // The designed size is the outer one, frame and title bar included; the
    // start folder's rebuild, done before the window has a frame, sets the
    // width and keeps the height.
    void firstWindowHasItsOuterSize_data() {
        QTest::addColumn<std::vector<std::string>>("files"); // of the start folder
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QSize>("outer");
        // The first two rows end at the same size for different reasons: without a stored folder
        // the designed size stands, with one the rebuild sets 713 again. The third shows that the
        // narrow width also survives the first show.
        QTest::newRow("no start folder")
            << std::vector<std::string>{"a - 1"} << false << QSize(713, 378);
        QTest::newRow("start folder with pairs")
            << std::vector<std::string>{"a - 1"} << true << QSize(713, 378);
        QTest::newRow("start folder without pairs")
            << std::vector<std::string>{"a"} << true << QSize(400, 378);
    }

    void firstWindowHasItsOuterSize() {
        QFETCH(std::vector<std::string>, files);
        QFETCH(bool, stored);
        QFETCH(QSize, outer);
        ScratchFolder root;
        const std::string start = MakeFolder(root, "start", files);
        if (stored)
            WriteIni("[Start]\nPath=" + start + "\n");
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        QVERIFY(form->frameGeometry().height() > form->height());
        // Tried repeatedly, because the frame's size may become known, and the window be adjusted
        // to it, somewhat after the window is exposed.
        QTRY_COMPARE(form->frameGeometry().size(), outer);
    }

    void rebuildSetsWidthTheUserChanged() {
        ScratchFolder root;
        const std::string pairs = MakeFolder(root, "pairs", {"a - b"});
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        // resize() sets the inner size. The rebuild then has to bring the outer width to 713 and
        // leave the inner height at 300, so the two checks below measure different things on
        // purpose.
        form->resize(555, 300);
        form->Dirlist->SetDirectory(pairs);
        QCOMPARE(OuterWidth(*form), 713);
        QCOMPARE(form->height(), 300);
        // Controls are not anchored to the window's edges.
        QCOMPARE(form->Panel1->geometry(), QRect(390, 0, 314, 351));
    }

    void rootShowsNoName() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory("/");
        QCOMPARE(form->Dirlist->Directory(), std::string("/"));
        QCOMPARE(form->verz->Bytes(), std::string());
    }

    void gridClicks_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<std::string>("shown");
        QTest::newRow("left text") << 0 << 1 << std::string("Second");
        QTest::newRow("right text") << 1 << 1 << std::string("Two.mp3");
        QTest::newRow("below the rows: nothing") << 0 << 3 << std::string("before");
    }
    void gridClicks() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(std::string, shown);

        ScratchFolder root;
        const std::string pairs =
            MakeFolder(root, "pairs", {"First - One.mp3", "Second - Two.mp3"});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        // A known text makes the three outcomes distinct: a click on a cell replaces it, a click
        // below the rows leaves it, and a box that was wrongly cleared would be noticed too.
        form->Edit1->SetBytes("before");

        // Row 3 is not there: its place lies in the empty area below the rows.
        const QPoint where =
            row < form->gitter->RowCount()
                ? CellCentre(*form, col, row)
                : QPoint(CellCentre(*form, col, 0).x(), platform::StringGrid::kRowHeight * row + 5);
        ClickAt(*form, where);
        QCOMPARE(form->Edit1->Bytes(), shown);
    }

    void arrowKeysShowEveryStep() {
        ScratchFolder root;
        const std::string pairs = MakeFolder(root, "pairs", {"a - 1", "b - 2"});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        // The current cell starts at row 0, column 0. Down leads to the left text of the second
        // row, "b", and Right from there to "2"; moving by key fills Edit1 just as a click does.
        QTest::keyClick(form->gitter, Qt::Key_Down);
        QCOMPARE(form->Edit1->Bytes(), std::string("b"));
        QTest::keyClick(form->gitter, Qt::Key_Right);
        QCOMPARE(form->Edit1->Bytes(), std::string("2"));
    }

    void copies_data() {
        QTest::addColumn<bool>("fromEdit1");
        QTest::addColumn<std::string>("folder"); // "" for the root
        QTest::addColumn<QString>("typed");      // typed over verz, if any
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("verz: the folder's name")
            << false << std::string("Alben 2020") << QString() << QStringLiteral("Alben 2020");
        QTest::newRow("verz: what the user typed")
            << false << std::string("Alben") << QStringLiteral("getippt")
            << QStringLiteral("getippt");
        QTest::newRow("verz empty at the root keeps the clipboard")
            << false << std::string() << QString() << QStringLiteral("vorher");
        QTest::newRow("Edit1 although disabled")
            << true << std::string("Alben") << QString() << QStringLiteral("Titel.mp3");
    }
    void copies() {
        QFETCH(bool, fromEdit1);
        QFETCH(std::string, folder);
        QFETCH(QString, typed);
        QFETCH(QString, clipboard);

        ScratchFolder root;
        // The root is chosen for the case without a name: verz is empty there, so the button has
        // nothing to copy.
        const std::string target =
            folder.empty() ? std::string("/") : MakeFolder(root, folder, {"Band - Titel.mp3"});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(target);
        ShowAndWait(*form);
        // Gives the clipboard a known text. The row for the root expects exactly this one
        // afterwards, and in the other rows it cannot be mistaken for a copy that worked.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        if (!typed.isEmpty()) {
            // The folder change has put the folder's name into the box. It is cleared first, so
            // that the keys give the typed text alone.
            form->verz->clear();
            QTest::keyClicks(form->verz, typed);
        }
        if (fromEdit1) {
            ClickAt(*form, CellCentre(*form, 1, 0));
            QVERIFY(!form->Edit1->isEnabled());
            form->BitBtn3->click();
        } else {
            form->BitBtn2->click();
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void cut_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<Rows>("afterOnePress");
        QTest::addColumn<Rows>("afterTwoPresses");

        const Rows original{{"Banana", "Banana.mp3"}, {"The Band", "a.mp3"}};
        // A press removes the first match in each left cell: "Banana" becomes "Bnana" and then
        // "Bnna". "The Band" loses its one small a at the first press and stays "The Bnd" at the
        // second. The right column, with its many a's, is not touched.
        QTest::newRow("one occurrence per row and press")
            << std::string("a") << Rows{{"Bnana", "Banana.mp3"}, {"The Bnd", "a.mp3"}}
            << Rows{{"Bnna", "Banana.mp3"}, {"The Bnd", "a.mp3"}};
        // Cutting "The" from "The Band" leaves " Band" with its leading blank, and the second
        // press finds nothing more to cut.
        QTest::newRow("nothing trimmed afterwards")
            << std::string("The") << Rows{{"Banana", "Banana.mp3"}, {" Band", "a.mp3"}}
            << Rows{{"Banana", "Banana.mp3"}, {" Band", "a.mp3"}};
        QTest::newRow("case-sensitive") << std::string("the ") << original << original;
        QTest::newRow("only in the right column") << std::string(".mp3") << original << original;
        QTest::newRow("empty text") << std::string() << original << original;
    }
    void cut() {
        const Rows original{{"Banana", "Banana.mp3"}, {"The Band", "a.mp3"}};
        QFETCH(std::string, text);
        QFETCH(Rows, afterOnePress);
        QFETCH(Rows, afterTwoPresses);

        ScratchFolder root;
        const std::string pairs =
            MakeFolder(root, "pairs", {"Banana - Banana.mp3", "The Band - a.mp3"});
        // A second folder to go to and come back from. Setting the folder that is already shown is
        // not a change and would not rebuild the table, as startFolderIsWorkingDirectory shows.
        const std::string other = MakeFolder(root, "other", {});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        ClickAt(*form, CellCentre(*form, 1, 1));
        QCOMPARE(form->Edit1->Bytes(), std::string("a.mp3"));

        const int width = OuterWidth(*form);
        form->cut->SetBytes(text);
        // Created after the folder change and the click, whose signals must not count as news of
        // the cut.
        ViewNotices notices(form->gitter->model());
        form->SpeedButton1->click();
        QCOMPARE(GridRows(*form), afterOnePress);
        QCOMPARE(StaleOnScreen(*form, notices, original), QStringList());
        // From here on the state to compare with is afterOnePress, and the second press has to
        // announce its own changes.
        notices.Clear();
        form->SpeedButton1->click();
        QCOMPARE(GridRows(*form), afterTwoPresses);
        QCOMPARE(StaleOnScreen(*form, notices, afterOnePress), QStringList());
        QCOMPARE(form->Edit1->Bytes(), std::string("a.mp3"));
        // The click set row 1, column 1. The cut rewrites texts without moving the current cell,
        // without refilling Edit1 and without changing the window's width.
        QCOMPARE(form->gitter->CurrentRow(), 1);
        QCOMPARE(form->gitter->CurrentCol(), 1);
        QCOMPARE(OuterWidth(*form), width);

        // The names on disk never changed: back in the folder, they rule again.
        form->Dirlist->SetDirectory(other);
        form->Dirlist->SetDirectory(pairs);
        QCOMPARE(GridRows(*form), original);
    }

    // The scissors never take the focus, so a keyboard cuts from the box:
    // Return and Enter there press them, and their description says so.
    void returnInCutBoxCuts_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
    }
    void returnInCutBoxCuts() {
        QFETCH(int, key);
        ScratchFolder root;
        const std::string pairs =
            MakeFolder(root, "pairs", {"Banana - Banana.mp3", "Abba - a.mp3"});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->cut->setFocus();
        QTest::keyClicks(form->cut, QStringLiteral("a"));
        // Only the key cuts, not the focus leaving the box.
        form->gitter->setFocus();
        // The list is sorted, so "Abba" comes before "Banana" although it was created second. Both
        // rows are still whole: typing and leaving the box cut nothing.
        QCOMPARE(GridRows(*form), (Rows{{"Abba", "a.mp3"}, {"Banana", "Banana.mp3"}}));
        form->cut->setFocus();
        QTest::keyClick(form->cut, static_cast<Qt::Key>(key));
        // Case counts: the capital A of "Abba" does not match, so its last letter goes and "Abb"
        // remains. The box keeps its "a", so the next press can cut again and turns "Bnana" into
        // "Bnna".
        QCOMPARE(GridRows(*form), (Rows{{"Abb", "a.mp3"}, {"Bnana", "Banana.mp3"}}));
        QCOMPARE(form->cut->text(), QStringLiteral("a"));
        QTest::keyClick(form->cut, static_cast<Qt::Key>(key));
        QCOMPARE(GridRows(*form), (Rows{{"Abb", "a.mp3"}, {"Bnna", "Banana.mp3"}}));

        QCOMPARE(form->SpeedButton1->focusPolicy(), Qt::NoFocus);
        QVERIFY2(
            form->SpeedButton1->accessibleDescription().contains(QStringLiteral("Eingabetaste")),
            qPrintable(form->SpeedButton1->accessibleDescription()));
    }

    // The cell box shows a cell as the grid does, one line with its breaks
    // and control characters escaped, and its button copies just that.
    void cellBoxShowsAndCopiesTheGridsForm_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line separator U+2028") << std::string("Band - Eins\xE2\x80\xA8Zwei.mp3")
                                               << QStringLiteral("Eins\\u2028Zwei.mp3");
        // The control character is added as a separate char. Written in one literal, "\x01B" would
        // be read as a single hexadecimal escape, since B is a hexadecimal digit.
        QTest::newRow("control character")
            << std::string("Band - A") + '\x01' + "B.mp3" << QStringLiteral("A\\x01B.mp3");
        QTest::newRow("not UTF-8")
            << std::string("Band - Caf\xE9.mp3") << QStringLiteral("Caf\\xE9.mp3");
        QTest::newRow("plain") << std::string("Band - Titel.mp3") << QStringLiteral("Titel.mp3");
    }
    void cellBoxShowsAndCopiesTheGridsForm() {
        QFETCH(std::string, name);
        QFETCH(QString, shown);
        ScratchFolder root;
        const std::string pairs = MakeFolder(root, "pairs", {name});
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(pairs);
        ShowAndWait(*form);
        const QModelIndex cell = form->gitter->model()->index(0, 1);
        // data() without a role asks for the displayed text. The same expected string is then used
        // for the cell box and the clipboard, so what is copied is the escaped form, not the raw
        // bytes of the name.
        QCOMPARE(form->gitter->model()->data(cell).toString(), shown);

        ClickAt(*form, CellCentre(*form, 1, 0));
        QCOMPARE(form->Edit1->text(), shown);
        form->BitBtn3->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    }

    // What the grid's model tells its views stays consistent through what the
    // window does to it: a folder's rows filled in one batch, then more rows,
    // fewer, none, and the cut rewriting cells in place.
    void gridModelPassesTheTester() {
        ScratchFolder root;
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back("Band " + std::to_string(i) + " - Lied.mp3");
        const std::string many = MakeFolder(root, "many", names);
        const std::string few =
            MakeFolder(root, "few", {"Banana - Banana.mp3", "The Band - a.mp3"});
        const std::string none = MakeFolder(root, "none", {"plain.txt"});
        auto form = OpenForm(root.path());
        // Attached before the first folder change, so it sees the change from the empty design
        // state too. In QtTest mode a broken rule of the model protocol, such as rows that change
        // without notice, is reported as a failure of this test.
        const QAbstractItemModelTester tester(
            form->gitter->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        ShowAndWait(*form);

        for (const std::string& folder : {many, few, none, many})
            form->Dirlist->SetDirectory(folder);
        QCOMPARE(form->gitter->RowCount(), 300);
        // Puts the current cell into the last of 300 rows. The later change to a folder of two
        // rows then has to deal with a current cell whose row disappears.
        form->gitter->SetCurrentCell(0, 299);
        // Two cuts in a row over the full table: "Band 17" becomes "17" with the first text and
        // "7" with the second. A name without a 1, such as "Band 20", is changed by the first cut
        // alone.
        for (const char* text : {"Band ", "1"}) {
            form->cut->SetBytes(text);
            form->SpeedButton1->click();
        }
        for (const auto& [left, right] : GridRows(*form))
            QVERIFY2(left.find("Band") == std::string::npos, left.c_str());
        form->Dirlist->SetDirectory(few);
        form->cut->SetBytes("a");
        form->SpeedButton1->click();
        QCOMPARE(GridRows(*form), (Rows{{"Bnana", "Banana.mp3"}, {"The Bnd", "a.mp3"}}));
    }

    void startFolderRead_data() {
        QTest::addColumn<std::string>("ini"); // "%F" stands for the folder of pairs
        QTest::addColumn<bool>("entered");
        QTest::newRow("no file") << std::string("<none>") << false;
        // A stored "*" means the same as no stored folder. It is also the default that the tests
        // pass to ReadString, so a missing key and this value look alike there.
        QTest::newRow("no folder stored") << std::string("[Start]\nPath=*\n") << false;
        QTest::newRow("empty value") << std::string("[Start]\nPath=\n") << false;
        QTest::newRow("key in another section") << std::string("[Other]\nPath=%F\n") << false;
        QTest::newRow("a folder") << std::string("[Start]\nPath=%F\n") << true;
        QTest::newRow("a folder, names matched ignoring case")
            << std::string("; mine\n[start]\npath = %F\n") << true;
    }
    void startFolderRead() {
        QFETCH(std::string, ini);
        QFETCH(bool, entered);

        ScratchFolder root;
        const std::string pairs = MakeFolder(root, "pairs", {"a - 1", "b - 2"});
        if (ini != "<none>") {
            // The path is known only when the test runs, so the two characters of "%F" are
            // replaced here. Rows without the mark are written as they stand.
            const std::size_t at = ini.find("%F");
            if (at != std::string::npos)
                ini.replace(at, 2, pairs);
            WriteIni(ini);
        }
        // With no file written this holds the text for a missing file, so the comparison after the
        // start also shows that opening the window does not create one.
        const std::string before = ReadIni();
        QList<testsupport::SeenBox> boxes;
        std::unique_ptr<TForm1> form;
        // The form is built inside the call because a message box would open during construction
        // and block it. Here none may appear, not even for a missing or empty value.
        boxes = RunClosingBoxes([&] { form = OpenForm(root.path()); });
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(ReadIni(), before);
        if (entered) {
            QCOMPARE(form->Dirlist->Directory(), pairs);
            QCOMPARE(form->verz->Bytes(), std::string("pairs"));
            QCOMPARE(GridRows(*form), (Rows{{"a", "1"}, {"b", "2"}}));
            QCOMPARE(form->gitter->ColWidth(0), 120);
        } else {
            // Without a usable stored folder the form stays in the working directory and in its
            // design state: no name in verz and a left column of 150, the sign that no rebuild
            // took place.
            QCOMPARE(form->Dirlist->Directory(), root.path());
            QCOMPARE(form->verz->Bytes(), std::string());
            QCOMPARE(form->gitter->ColWidth(0), 150);
        }
        QCOMPARE(OuterWidth(*form), 713);
    }

    void startFolderWithoutPairsNarrowsBeforeShow() {
        ScratchFolder root;
        const std::string empty = MakeFolder(root, "leer", {});
        WriteIni("[Start]\nPath=" + empty + "\n");
        auto form = OpenForm(root.path());
        QCOMPARE(form->Dirlist->Directory(), empty);
        // Measured before the window is shown: the narrow width has to be set while the form is
        // built, not as a visible jump afterwards.
        QCOMPARE(OuterWidth(*form), 400);
        QVERIFY(form->Panel1->isHidden());
    }

    // The working directory itself is no change: the table waits.
    void startFolderIsWorkingDirectory() {
        ScratchFolder root;
        root.AddFile("a - 1");
        WriteIni("[Start]\nPath=" + root.path() + "\n");
        auto form = OpenForm(root.path());
        QCOMPARE(form->Dirlist->Directory(), root.path());
        QCOMPARE(form->verz->Bytes(), std::string());
        QCOMPARE(GridRows(*form), (Rows{{"", ""}}));
    }

    void startFolderGone() {
        ScratchFolder root;
        // The folder "weg" is not created, so the stored path leads nowhere. The form has to say
        // so once, stay in the working directory and still be usable.
        WriteIni("[Start]\nPath=" + (root / "weg") + "\n");
        std::unique_ptr<TForm1> form;
        const QList<testsupport::SeenBox> boxes =
            RunClosingBoxes([&] { form = OpenForm(root.path()); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Datei nicht gefunden."));
        QCOMPARE(boxes[0].icon, static_cast<int>(QMessageBox::Critical));
        QVERIFY(form != nullptr);
        QCOMPARE(form->Dirlist->Directory(), root.path());
        ShowAndWait(*form);
        QVERIFY(form->isVisible());
    }

    void firstCloseCreatesTheFile() {
        ScratchFolder root;
        const std::string pairs = MakeFolder(root, "pairs", {"a - 1"});
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        form->Dirlist->SetDirectory(pairs);
        QVERIFY(form->close());
        // The default "*" cannot be mistaken for the folder's path, so a file or key that was not
        // written makes this comparison fail.
        QCOMPARE(platform::IniFile(ini_).ReadString("Start", "Path", "*"), pairs);
    }

    // Closing writes even when the folder did not change, and a second run
    // starts where the first one closed.
    void closeWritesTheFolderShown() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        QVERIFY(form->close());
        QCOMPARE(platform::IniFile(ini_).ReadString("Start", "Path", "*"), root.path());

        const std::string pairs = MakeFolder(root, "pairs", {"a - 1"});
        platform::IniFile(ini_).WriteString("Start", "Path", pairs);
        // Opened from another working directory on purpose: the folder shown can then come from
        // the stored value alone, not from where the program was started.
        form = OpenForm(settings_.path());
        QCOMPARE(form->Dirlist->Directory(), pairs);
        form->Dirlist->SetDirectory("/");
        QVERIFY(form->close());
        QCOMPARE(platform::IniFile(ini_).ReadString("Start", "Path", "*"), std::string("/"));
    }

    void closeKeepsTheRestOfTheFile() {
        ScratchFolder root;
        const std::string first = MakeFolder(root, "first", {});
        const std::string second = MakeFolder(root, "second", {});
        // The text around the value is irregular on purpose: a CRLF, a blank at the end of a line,
        // empty lines, comments, and a second Path in another section. The comparison of the whole
        // file shows that closing replaces the value in [Start] and leaves the other bytes alone.
        const std::string head = "; von Hand\r\n[Other]\nKey = Value \n\n[Start]\n";
        const std::string tail = "\n# Ende\n[More]\nPath=x\n";
        WriteIni(head + "Path=" + first + tail);
        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(second);
        QVERIFY(form->close());
        QCOMPARE(Bytes(ReadIni()), Bytes(head + "Path=" + second + tail));
    }

    void closeAfterFailedWrite() {
        ScratchFolder root;
        // The folder "missing" does not exist, so the file cannot be created there. Unlike a
        // folder without write permission, this also fails for root.
        const std::string unwritable = root / "missing/pairscope.ini";
        TForm1::SetIniPathForTesting(unwritable);
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        bool closed = false;
        const QList<testsupport::SeenBox> boxes = RunClosingBoxes([&] { closed = form->close(); });
        // Put back before the comparisons, since a failing one returns from the function and would
        // leave the path set for the next tests.
        TForm1::SetIniPathForTesting(ini_);

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text,
                 QString::fromStdString("nach " + unwritable + " kann nicht geschrieben werden."));
        // A failed write is reported in one box but must not keep the window open; otherwise the
        // user could not leave the program.
        QVERIFY(closed);
        QVERIFY(!form->isVisible());
    }

    // Where the folder beside the executable cannot take the file (installed
    // for all users), the user's own settings file is written without a word
    // and read at the next start; a file beside it is still used.
    void settingsFileWhereItCanBeWritten_data() {
        QTest::addColumn<std::string>("exe");     // in the scratch folder; "" unknown
        QTest::addColumn<bool>("besideFile");     // app/pairscope.ini exists
        QTest::addColumn<bool>("readOnlyFolder"); // app/ cannot be written
        QTest::addColumn<std::string>("stored");  // where the folder ends up
        QTest::newRow("beside the executable")
            << std::string("app/pairscope") << false << false << std::string("app/pairscope.ini");
        QTest::newRow("a file beside it in a read-only folder is still used")
            << std::string("app/pairscope") << true << true << std::string("app/pairscope.ini");
        QTest::newRow("read-only folder, no file beside it")
            << std::string("app/pairscope") << false << true
            << std::string("config/tidy/pairscope.ini");
        QTest::newRow("folder of the executable gone")
            << std::string("gone/pairscope") << false << false
            << std::string("config/tidy/pairscope.ini");
        QTest::newRow("user's file named after the executable")
            << std::string("gone/viewer.bin") << false << false
            << std::string("config/tidy/viewer.ini");
        QTest::newRow("executable's path unknown")
            << std::string() << false << false << std::string("config/tidy/pairscope.ini");
    }

    void settingsFileWhereItCanBeWritten() {
        QFETCH(std::string, exe);
        QFETCH(bool, besideFile);
        QFETCH(bool, readOnlyFolder);
        QFETCH(std::string, stored);
        // Permission bits do not stop root, so the file would be created beside the executable and
        // the expected place would be wrong. The row with an existing file needs no skip, because
        // its result is the same for root.
        if (readOnlyFolder && !besideFile && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        ScratchFolder root;
        root.AddFolder("app");
        if (besideFile)
            root.AddFile("app/pairscope.ini", "[Start]\nPath=*\n");
        const std::string pairs = MakeFolder(root, "pairs", {"a - 1"});
        // Mode 0555 forbids creating or renaming entries in the folder, while an existing file in
        // it keeps its own permissions. The stored folder can therefore still be written into that
        // file in place. The file has to be added before this line.
        if (readOnlyFolder)
            QCOMPARE(::chmod((root / "app").c_str(), 0555), 0);
        // Declared after the scratch folder and so run before its destructor, which could not
        // empty a read-only folder. It also runs when a comparison fails and the function returns
        // early.
        const auto writable = qScopeGuard([&] { ::chmod((root / "app").c_str(), 0755); });
        // The configuration folder does not exist yet, nor its parent.
        const RealSettingsFile settings(exe.empty() ? exe : root / exe, root / "config/tidy", ini_);

        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        form->Dirlist->SetDirectory(pairs);
        bool closed = false;
        const QList<testsupport::SeenBox> boxes = RunClosingBoxes([&] { closed = form->close(); });
        QCOMPARE(boxes.size(), 0);
        QVERIFY(closed);

        QCOMPARE(platform::IniFile(root / stored).ReadString("Start", "Path", "*"), pairs);
        // Checks the file beside the executable in both directions: where it is the one in use, it
        // holds exactly the section and the new path; where the user's file is used, none may have
        // been created there.
        QCOMPARE(Bytes(root.Read("app/pairscope.ini")), besideFile || stored == "app/pairscope.ini"
                                                            ? Bytes("[Start]\nPath=" + pairs + "\n")
                                                            : Bytes("<missing>"));
        // No hidden file in the folder shown or the working folder.
        QCOMPARE(Bytes(root.Read("pairs/.ini")), Bytes("<missing>"));
        QCOMPARE(Bytes(root.Read(".ini")), Bytes("<missing>"));

        // A second start from a working directory other than the stored folder, so finding that
        // folder shows that reading picks the same file as writing did.
        form = OpenForm(root.path());
        QCOMPARE(form->Dirlist->Directory(), pairs);
    }

    // A value is one line: a folder whose path holds a line break is not
    // stored, the stored one stays, and the box says why.
    void folderWithALineBreakIsNotStored_data() {
        QTest::addColumn<std::string>("name");
        QTest::newRow("LF") << std::string("two\nlines");
        QTest::newRow("CR") << std::string("two\rlines");
    }

    void folderWithALineBreakIsNotStored() {
        QFETCH(std::string, name);
        ScratchFolder root;
        const std::string odd = MakeFolder(root, name, {});
        // The old value is the working directory itself, so the form opens without a rebuild and
        // without a box. The whole file is compared at the end, which would show a cut-off path or
        // a stray second line.
        const std::string old = "[Start]\nPath=" + root.path() + "\n";
        WriteIni(old);
        auto form = OpenForm(root.path());
        ShowAndWait(*form);
        form->Dirlist->SetDirectory(odd);
        bool closed = false;
        const QList<testsupport::SeenBox> boxes = RunClosingBoxes([&] { closed = form->close(); });

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text,
                 QString::fromUtf8("Der Startordner bleibt, wie er war: der Pfad dieses Ordners "
                                   "enthält einen Zeilenumbruch und passt nicht in die "
                                   "Einstellungsdatei."));
        QVERIFY(closed);
        QCOMPARE(Bytes(ReadIni()), Bytes(old));
    }

    // Beside the executable or in the user's folder, as the folder allows:
    // named after the executable either way.
    void iniPathNamedAfterTheExecutable() {
        TForm1::SetIniPathForTesting("");
        // Asked for while the override is lifted, which is put back at once so that a failing
        // comparison cannot leave the tests without their own file.
        const std::string path = TForm1::IniPath();
        TForm1::SetIniPathForTesting(ini_);
        QCOMPARE(platform::LastComponent(path), std::string("tst_viewer_window.ini"));
        // Where this test program's folder takes a file, the file lies beside
        // it; its name has no extension, so ".ini" is appended.
        const QString folder = QCoreApplication::applicationDirPath();
        // The exact place can be told only if the folder of the test program is writable. Where it
        // is not, the check of the name above is all that holds.
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            QCOMPARE(path, QCoreApplication::applicationFilePath().toStdString() + ".ini");
    }

    void explorerGetsTheFolderAsOneArgument() {
        ScratchFolder root;
        const std::string folder = MakeFolder(root, "mit  Leer zeichen", {"a - 1"});
        const std::string record = root / "args";
        const std::string script = root / "filemanager";
        // The script writes the number of its arguments and then each argument on a line of its
        // own. It writes to a second name and renames it when done, so the test, which reads again
        // and again, sees no half-written record.
        root.AddFile("filemanager", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record +
                                        ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
        QCOMPARE(::chmod(script.c_str(), 0755), 0);

        auto form = OpenForm(root.path());
        form->Dirlist->SetDirectory(folder);
        platform::testing::SetFileManagerCommand(script);
        form->BitBtn1->click();
        platform::testing::SetFileManagerCommand("");

        // The file manager is a process of its own, so its record appears some time after the
        // click. The two blanks in a row and the third blank test the passing of the path: split
        // at blanks it would arrive as 3 arguments, and rejoined it would lose a blank.
        QTRY_COMPARE_WITH_TIMEOUT(Bytes(root.Read("args")), Bytes("1\n" + folder + "\n"), 10000);
        QCOMPARE(form->Dirlist->Directory(), folder);
        QCOMPARE(form->verz->Bytes(), std::string("mit  Leer zeichen"));
    }

    void failedFileManagerStartIsSilent() {
        ScratchFolder root;
        auto form = OpenForm(root.path());
        // A path inside the scratch folder that was not created, so the start fails reliably on
        // any system. The click has to return without a box and leave the folder as it was.
        platform::testing::SetFileManagerCommand(root / "no-such-program");
        const QList<testsupport::SeenBox> boxes = RunClosingBoxes([&] { form->BitBtn1->click(); });
        platform::testing::SetFileManagerCommand("");
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(form->Dirlist->Directory(), root.path());
    }
};

// Supplies main() with a QApplication, which the widgets and the clipboard need. The include after
// it brings in the meta-object code for the class with Q_OBJECT, which has to follow the class
// because it is defined in a source file.
QTEST_MAIN(TestViewerWindow)
#include "tst_viewer_window.moc"
