// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/widgets/string_grid.h"
#include "test_bytes.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

using platform::StringGrid;
using testsupport::Bytes;
using namespace std::string_view_literals;

// What the user does to the grid in one case.
using Gesture = std::function<void(StringGrid*)>;
// Lets a test table hold a callable: userActions_data() puts a Gesture into each row and
// userActions() fetches it by type. Gesture takes a pointer and Steps a reference, so the two are
// different types; with the same signature, this declaration and the one for Steps would
// specialise the same Qt template twice and not compile.
Q_DECLARE_METATYPE(Gesture)

// What a program does to the grid in one case.
using Steps = std::function<void(StringGrid&)>;
// Stands outside the anonymous namespace below because the macro specialises a Qt template, which
// has to happen at global scope.
Q_DECLARE_METATYPE(Steps)

namespace {

// Window sizes its grid to make this number true, and expected results are derived from it: page
// down from row 0 lands on row 10, and row 9 is the last one in view before any scrolling.
constexpr int kVisibleRows = 10;

// Takes column before row, as the grid's own methods do, while the model's index() wants row
// before column. The result is in viewport coordinates and depends on the scroll position at the
// moment of the call, so ask again after anything that may scroll.
QPoint CellCentre(StringGrid* grid, int col, int row) {
    return grid->visualRect(grid->model()->index(row, col)).center();
}

// Hands back an action instead of clicking, because the table rows are built before the window of
// a case exists. The cell's position is therefore looked up when the action runs; the captures are
// by value since the arguments are gone by then.
Gesture Click(int col, int row, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = {}) {
    return [=](StringGrid* g) {
        QTest::mouseClick(g->viewport(), button, mods, CellCentre(g, col, row));
    };
}

// For points that belong to no cell: `where` is asked when the gesture runs, once the grid has its
// rows and its size.
Gesture ClickAt(QPoint (*where)(StringGrid*), Qt::MouseButton button = Qt::LeftButton) {
    return [=](StringGrid* g) { QTest::mouseClick(g->viewport(), button, {}, where(g)); };
}

// The left button goes down on one cell, the pointer passes the others, and
// the button comes up on the last.
Gesture Drag(std::vector<QPoint> cells) {
    return [=](StringGrid* g) {
        QWidget* vp = g->viewport();
        const QPoint first = CellCentre(g, cells.front().x(), cells.front().y());
        QTest::mousePress(vp, Qt::LeftButton, {}, first);
        QPoint at = first;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            at = CellCentre(g, cells[i].x(), cells[i].y());
            QTest::mouseMove(vp, at);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    };
}

// The left button goes down on a cell and comes up at a point off the cells
// (beside or below them, still inside the view).
Gesture DragOff(int col, int row, QPoint (*where)(StringGrid*, int col, int row)) {
    return [=](StringGrid* g) {
        QWidget* vp = g->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(g, col, row));
        const QPoint off = where(g, col, row);
        // These two checks keep the case honest. A point outside the viewport would test scrolling
        // during a drag, which dragBelowTheViewScrolls() does, and a point on a cell would be an
        // ordinary drag.
        QVERIFY(vp->rect().contains(off));
        QVERIFY(!g->indexAt(off).isValid());
        QTest::mouseMove(vp, off);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, off);
    };
}

// What the toolkit delivers for a double click: press, release, then the
// second press followed by the double-click event, then the release.
Gesture DoubleClick(int col, int row, int secondCol, int secondRow) {
    return [=](StringGrid* g) {
        QWidget* vp = g->viewport();
        const QPoint first = CellCentre(g, col, row);
        const QPoint second = CellCentre(g, secondCol, secondRow);
        QTest::mouseClick(vp, Qt::LeftButton, {}, first);
        QTest::mousePress(vp, Qt::LeftButton, {}, second);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, second);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, second);
    };
}

// Keys go to the grid itself, whereas the mouse and wheel helpers address its viewport, the widget
// that receives those events in a Qt scroll area. The keys are sent one after the other, so a
// later one acts on the state the earlier ones left.
Gesture Keys(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    return [=](StringGrid* g) {
        for (const auto& [key, mods] : keys)
            QTest::keyClick(g, key, mods);
    };
}

Gesture Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    return Keys({{key, mods}});
}

// Builds the event by hand to control the exact angle: `delta` is the vertical part, and the pixel
// delta stays empty as with a plain notched wheel. sendEvent() delivers it before returning, so
// callers can check the outcome on the next line.
void SendWheel(StringGrid* g, int delta) {
    const QPoint pos = g->viewport()->rect().center();
    QWheelEvent event(pos, g->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g->viewport(), &event);
}

// Each delta is an event of its own, which matters for the cases with half notches: {-60, -60} is
// two events that together make one notch, not one event of -120.
Gesture Wheel(std::vector<int> deltas) {
    return [=](StringGrid* g) {
        for (int d : deltas)
            SendWheel(g, d);
    };
}

// Inside the view only if the rows end above its lower edge; the cases that use this point have 3
// rows in a view 10 rows high.
QPoint BelowLastRow(StringGrid* g) {
    const QRect last = g->visualRect(g->model()->index(g->RowCount() - 1, 0));
    return QPoint(last.center().x(), last.bottom() + 20);
}

// The two columns start out 150 wide each, and Window makes the grid 420 wide, so 20 pixels past
// the last column is still inside the view.
QPoint RightOfLastColumn(StringGrid* g) {
    const QRect last = g->visualRect(g->model()->index(0, StringGrid::kColumns - 1));
    return QPoint(last.right() + 20, last.center().y());
}

// Points off the cells of a grid whose rows and columns end inside its view,
// level with a cell's column or row, or beyond both ends.
QPoint BelowLastRowIn(StringGrid* g, int col, int) {
    const QRect last = g->visualRect(g->model()->index(g->RowCount() - 1, col));
    return QPoint(last.center().x(), last.bottom() + 20);
}

// The counterpart for leaving sideways: the point keeps the row of the pressed cell, so the range
// should grow by columns alone.
QPoint RightOfLastColumnIn(StringGrid* g, int, int row) {
    const QRect last = g->visualRect(g->model()->index(row, StringGrid::kColumns - 1));
    return QPoint(last.right() + 20, last.center().y());
}

// Diagonally off the last cell, past both the rows and the columns, so neither coordinate of the
// point matches a cell; the pressed cell plays no part.
QPoint BeyondLastCell(StringGrid* g, int, int) {
    const QRect last =
        g->visualRect(g->model()->index(g->RowCount() - 1, StringGrid::kColumns - 1));
    return last.bottomRight() + QPoint(20, 20);
}

// The highlighted cells as one rectangle (x: columns, y: rows); an empty
// rectangle when they do not form one.
QRect Range(const StringGrid* g) {
    const QModelIndexList cells = g->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return {};
    QRect box(cells.front().column(), cells.front().row(), 1, 1);
    for (const QModelIndex& c : cells)
        box |= QRect(c.column(), c.row(), 1, 1);
    if (box.width() * box.height() != cells.size())
        return {};
    return box;
}

// A window with the grid above a second focusable control; the grid's view
// shows exactly kVisibleRows rows and is wider than both columns.
struct Window {
    QWidget top;
    StringGrid* grid;
    QLineEdit* other;

    // Sizes the grid in two passes, since the space its frame takes up is known only once it has
    // been shown and laid out. The grid is created before the line edit, which also puts the line
    // edit after it in the tab order.
    explicit Window(int rows) : grid(new StringGrid(&top)), other(new QLineEdit(&top)) {
        grid->SetRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            // The texts start with "r" on purpose: the case that types R would jump to another row
            // if the view's keyboard search were active.
            grid->SetCell(0, r, "r" + std::to_string(r) + "c0");
            grid->SetCell(1, r, "r" + std::to_string(r) + "c1");
        }
        top.resize(460, 300);
        grid->setGeometry(10, 10, 420, 200);
        top.show();
        // Size the grid so that its view holds exactly kVisibleRows rows.
        QApplication::processEvents();
        // What the grid needs around its viewport. If the grid were 200 high and its viewport 198,
        // `extra` would be 2, and the grid would then be set to ten row heights plus 2, leaving
        // exactly ten rows for the viewport.
        const int extra = grid->height() - grid->viewport()->height();
        grid->setGeometry(10, 10, 420, kVisibleRows * StringGrid::kRowHeight + extra);
        // Placed from the grid's new lower edge, so that the two controls do not overlap whatever
        // the row height is.
        other->setGeometry(10, grid->geometry().bottom() + 10, 200, 24);
        QApplication::processEvents();
    }
};

// `rows` rows of "a<row>" and "b<row>", with `current` the current cell.
void Fill(StringGrid& g, int rows, QPoint current) {
    g.SetRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        g.SetCell(0, r, "a" + std::to_string(r));
        g.SetCell(1, r, "b" + std::to_string(r));
    }
    // Comes after the row count has been set, because SetCurrentCell() throws for a row the grid
    // does not have.
    g.SetCurrentCell(current.x(), current.y());
}

// Everything the grid shows and reports, for comparing two grids.
QStringList State(const StringGrid& g) {
    QStringList state;
    state << QStringLiteral("rows %1, view rows %2").arg(g.RowCount()).arg(g.model()->rowCount());
    state << QStringLiteral("current %1,%2, view current %3,%4")
                 .arg(g.CurrentCol())
                 .arg(g.CurrentRow())
                 .arg(g.selectionModel()->currentIndex().column())
                 .arg(g.selectionModel()->currentIndex().row());
    const QRect range = Range(&g);
    state << QStringLiteral("range %1,%2 %3x%4")
                 .arg(range.x())
                 .arg(range.y())
                 .arg(range.width())
                 .arg(range.height());
    // Looks three rows past the end, to catch text that waits there unseen. With 6 rows it reads
    // rows 0 to 8, so a text in row 8 that an earlier shrink should have cut off would show up.
    for (int r = 0; r < g.RowCount() + 3; ++r) {
        for (int c = 0; c < StringGrid::kColumns; ++c) {
            state << QStringLiteral("%1,%2: %3 / %4")
                         .arg(c)
                         .arg(r)
                         .arg(QString::fromUtf8(g.Cell(c, r)))
                         .arg(g.model()->data(g.model()->index(r, c)).toString());
        }
    }
    return state;
}

// True only when the whole cell lies within the viewport; a row half cut off at the edge does not
// pass.
bool CurrentCellFullyVisible(StringGrid* g) {
    const QRect cell = g->visualRect(g->model()->index(g->CurrentRow(), g->CurrentCol()));
    return g->viewport()->rect().contains(cell);
}

} // namespace

// Qt Test runs each private slot as a test, and where a slot with the same name plus "_data"
// exists, calls that first and then repeats the test for each row it added. Tests that need focus,
// mouse or scrolling build a Window and wait for it to be active or exposed; those about contents
// and model notices use a bare StringGrid that is never shown.
class TestStringGrid : public QObject {
    Q_OBJECT
private slots:
    // One row per thing a user can do. `clicks` is how many cellClick signals the gesture should
    // send, `current` the cell it should end on, and `range` the highlighted cells afterwards with
    // x and width counting columns, y and height counting rows. The column names must match the
    // QFETCH names in userActions().
    void userActions_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QPoint>("start"); // current cell before: x column, y row
        QTest::addColumn<bool>("focused");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<QRect>("range");

        const auto cell = [](int c, int r) { return QRect(c, r, 1, 1); };
        // Gives the arguments their types, so a case can write {1, 3} for a point, which the
        // streaming operator would not accept. The values must be streamed in the order the
        // columns were added.
        const auto row = [](const char* tag, int rows, QPoint start, bool focused, Gesture g,
                            int clicks, QPoint current, QRect range) {
            QTest::newRow(tag) << rows << start << focused << g << clicks << current << range;
        };
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

        // Mouse.
        row("left click on another cell", 20, {0, 0}, false, Click(1, 3), 1, {1, 3}, cell(1, 3));
        // A click on the cell that is already current still counts, although nothing moves. The
        // key cases differ here: a key that cannot move the current cell sends nothing.
        row("left click on the current cell", 20, {1, 3}, true, Click(1, 3), 1, {1, 3}, cell(1, 3));
        row("ctrl+click is a plain click", 20, {0, 0}, true,
            Click(1, 4, Qt::LeftButton, Qt::ControlModifier), 1, {1, 4}, cell(1, 4));
        // From row 2 to row 5 is four rows, and both columns are covered: QRect(0, 2, 2, 4). The
        // current cell stays at the start of the range; with shift and an arrow key, below, it
        // travels with the moving end instead.
        row("shift+click grows the range, current stays", 20, {0, 2}, true,
            Click(1, 5, Qt::LeftButton, Qt::ShiftModifier), 1, {0, 2}, QRect(0, 2, 2, 4));
        row("shift+click above the current cell", 20, {1, 6}, true,
            Click(0, 1, Qt::LeftButton, Qt::ShiftModifier), 1, {1, 6}, QRect(0, 1, 2, 6));
        row("drag widens the range, current is the pressed cell", 20, {0, 0}, false,
            Drag({{0, 1}, {1, 2}, {1, 4}}), 1, {0, 1}, QRect(0, 1, 2, 4));
        // The range has to be put in order whichever way the drag goes: pressed at (1, 6) and
        // released at (0, 2), it starts at column 0, row 2 and is 2 wide and 5 high.
        row("drag upwards", 20, {0, 0}, false, Drag({{1, 6}, {1, 4}, {0, 2}}), 1, {1, 6},
            QRect(0, 2, 2, 5));
        row("drag back onto the pressed cell", 20, {0, 0}, false, Drag({{0, 1}, {1, 4}, {0, 1}}), 1,
            {0, 1}, cell(0, 1));
        // With few rows and narrow columns the view has room beside and below
        // the cells: a drag out there reaches the last row or column.
        row("drag below the last row", 4, {1, 3}, false, DragOff(0, 1, BelowLastRowIn), 1, {0, 1},
            QRect(0, 1, 1, 3));
        // Row 2 is pressed in column 0 and the pointer leaves past column 1, so the range takes in
        // both columns of that one row.
        row("drag right of the last column", 4, {0, 0}, false, DragOff(0, 2, RightOfLastColumnIn),
            1, {0, 2}, QRect(0, 2, 2, 1));
        // Leaving past both ends from the first cell highlights the whole grid of 2 columns and 4
        // rows. The current cell is still the pressed one, not the last one.
        row("drag beyond the last cell", 4, {1, 3}, false, DragOff(0, 0, BeyondLastCell), 1, {0, 0},
            QRect(0, 0, 2, 4));
        // The pressed cell is already in the last row, so clamping the pointer to that row gives
        // the same cell, and the range stays a single cell.
        row("drag below from the last row", 4, {0, 0}, false, DragOff(1, 3, BelowLastRowIn), 1,
            {1, 3}, cell(1, 3));
        row("right button", 20, {0, 0}, true, Click(1, 3, Qt::RightButton), 0, {0, 0}, cell(0, 0));
        row("middle button", 20, {0, 2}, true, Click(1, 3, Qt::MiddleButton), 0, {0, 2},
            cell(0, 2));
        // The left button is released over row 5 with no move event in between. Neither that
        // release nor the right button's press and release there may change the cell, stretch the
        // range or add a second click.
        row(
            "right press while the left is down", 20, {0, 0}, true,
            [](StringGrid* g) {
                QWidget* vp = g->viewport();
                QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(g, 1, 2));
                QTest::mousePress(vp, Qt::RightButton, {}, CellCentre(g, 0, 5));
                QTest::mouseRelease(vp, Qt::RightButton, {}, CellCentre(g, 0, 5));
                QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(g, 0, 5));
            },
            1, {1, 2}, cell(1, 2));
        row("press below the last row", 3, {1, 1}, true, ClickAt(BelowLastRow), 0, {1, 1},
            cell(1, 1));
        row("press right of the last column", 3, {1, 1}, true, ClickAt(RightOfLastColumn), 0,
            {1, 1}, cell(1, 1));
        row("double click counts once", 20, {0, 0}, true, DoubleClick(1, 3, 1, 3), 1, {1, 3},
            cell(1, 3));
        // The second press of a double click is ignored even when it lands on a different cell:
        // current cell, range and click count stay as the first press left them.
        row("second press of a double click on the next cell", 20, {0, 0}, true,
            DoubleClick(1, 3, 1, 4), 1, {1, 3}, cell(1, 3));
        // The press decides: it has chosen the cell and counts as the click, wherever the button
        // comes up. The case after this one is the reverse, where a release on a cell counts for
        // nothing without a press on one.
        row(
            "press on a cell, release outside the view", 20, {0, 0}, true,
            [](StringGrid* g) {
                QWidget* vp = g->viewport();
                QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(g, 0, 2));
                QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(-30, -30));
            },
            1, {0, 2}, cell(0, 2));
        row(
            "press outside, release on a cell", 3, {0, 0}, true,
            [](StringGrid* g) {
                QWidget* vp = g->viewport();
                QTest::mousePress(vp, Qt::LeftButton, {}, BelowLastRow(g));
                QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(g, 1, 1));
            },
            0, {0, 0}, cell(0, 0));

        // Keys.
        row("down", 20, {0, 0}, true, Key(Qt::Key_Down), 1, {0, 1}, cell(0, 1));
        // At an edge the key has nowhere to go, and then no click is sent. The same holds for the
        // other key cases with 0 clicks, among them home in the first column and page down on the
        // last row.
        row("up at the first row", 20, {1, 0}, true, Key(Qt::Key_Up), 0, {1, 0}, cell(1, 0));
        row("down at the last row", 20, {0, 19}, true, Key(Qt::Key_Down), 0, {0, 19}, cell(0, 19));
        row("right", 20, {0, 4}, true, Key(Qt::Key_Right), 1, {1, 4}, cell(1, 4));
        row("right at the last column", 20, {1, 4}, true, Key(Qt::Key_Right), 0, {1, 4},
            cell(1, 4));
        row("left at the first column", 20, {0, 4}, true, Key(Qt::Key_Left), 0, {0, 4}, cell(0, 4));
        // The keypad sends its arrows with a modifier of their own, which must not be taken for a
        // reason to ignore the key.
        row("keypad down", 20, {0, 0}, true, Key(Qt::Key_Down, Qt::KeypadModifier), 1, {0, 1},
            cell(0, 1));
        row("down, down, up", 20, {1, 5}, true,
            Keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Up, none}}), 3, {1, 6},
            cell(1, 6));
        row("shift+down twice grows the range", 20, {1, 2}, true,
            Keys({{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}), 2, {1, 4}, QRect(1, 2, 1, 3));
        // The range is stretched from where the first shifted key began. (1, 2) goes down to (1,
        // 3) and left to (0, 3), so it covers columns 0 to 1 and rows 2 to 3.
        row("shift+left after shift+down", 20, {1, 2}, true,
            Keys({{Qt::Key_Down, shift}, {Qt::Key_Left, shift}}), 2, {0, 3}, QRect(0, 2, 2, 2));
        row("plain key after a range collapses it", 20, {1, 2}, true,
            Keys({{Qt::Key_Down, shift}, {Qt::Key_Down, none}}), 2, {1, 4}, cell(1, 4));
        row("shift+up at the first row", 20, {0, 0}, true, Key(Qt::Key_Up, shift), 0, {0, 0},
            cell(0, 0));
        // Home and end move within the row; with ctrl they go to the first and the last cell of
        // the grid.
        row("home", 20, {1, 5}, true, Key(Qt::Key_Home), 1, {0, 5}, cell(0, 5));
        row("home in the first column", 20, {0, 5}, true, Key(Qt::Key_Home), 0, {0, 5}, cell(0, 5));
        row("end", 20, {0, 5}, true, Key(Qt::Key_End), 1, {1, 5}, cell(1, 5));
        row("shift+end", 20, {0, 3}, true, Key(Qt::Key_End, shift), 1, {1, 3}, QRect(0, 3, 2, 1));
        row("ctrl+home", 20, {1, 5}, true, Key(Qt::Key_Home, ctrl), 1, {0, 0}, cell(0, 0));
        row("ctrl+end", 20, {0, 0}, true, Key(Qt::Key_End, ctrl), 1, {1, 19}, cell(1, 19));
        row("ctrl+end on the last cell", 20, {1, 19}, true, Key(Qt::Key_End, ctrl), 0, {1, 19},
            cell(1, 19));
        row("ctrl+shift+end", 20, {0, 17}, true, Key(Qt::Key_End, ctrl | shift), 1, {1, 19},
            QRect(0, 17, 2, 3));
        // With ctrl an arrow goes all the way to the edge in its direction and keeps the other
        // coordinate, still as a single step with a single click.
        row("ctrl+down", 20, {1, 3}, true, Key(Qt::Key_Down, ctrl), 1, {1, 19}, cell(1, 19));
        row("ctrl+up", 20, {1, 3}, true, Key(Qt::Key_Up, ctrl), 1, {1, 0}, cell(1, 0));
        row("ctrl+left", 20, {1, 3}, true, Key(Qt::Key_Left, ctrl), 1, {0, 3}, cell(0, 3));
        row("page down moves a view's height", 50, {0, 0}, true, Key(Qt::Key_PageDown), 1,
            {0, kVisibleRows}, cell(0, kVisibleRows));
        // Ten rows on from 45 would be 55; the move stops at row 49, the last of 50, and still
        // counts because the row changed.
        row("page down near the end stops at the last row", 50, {1, 45}, true,
            Key(Qt::Key_PageDown), 1, {1, 49}, cell(1, 49));
        row("page down on the last row", 50, {1, 49}, true, Key(Qt::Key_PageDown), 0, {1, 49},
            cell(1, 49));
        row("page up", 50, {0, 25}, true, Key(Qt::Key_PageUp), 1, {0, 25 - kVisibleRows},
            cell(0, 25 - kVisibleRows));
        row("page up on the first row", 50, {1, 0}, true, Key(Qt::Key_PageUp), 0, {1, 0},
            cell(1, 0));
        // Moving 10 rows from row 2 reaches row 12, and a range includes both its ends, so it is
        // 11 rows high.
        row("shift+page down", 50, {1, 2}, true, Key(Qt::Key_PageDown, shift), 1,
            {1, 2 + kVisibleRows}, QRect(1, 2, 1, kVisibleRows + 1));
        row("ctrl+page down", 50, {0, 3}, true, Key(Qt::Key_PageDown, ctrl), 1, {0, 49},
            cell(0, 49));
        row("ctrl+page up", 50, {0, 30}, true, Key(Qt::Key_PageUp, ctrl), 1, {0, 0}, cell(0, 0));
        row("alt+down is no navigation", 20, {0, 0}, true, Key(Qt::Key_Down, Qt::AltModifier), 0,
            {0, 0}, cell(0, 0));
        // The view would otherwise jump to the next item starting with "r".
        row("typing does not search", 20, {0, 0}, true, Key(Qt::Key_R), 0, {0, 0}, cell(0, 0));
        row("enter", 20, {0, 3}, true, Key(Qt::Key_Return), 0, {0, 3}, cell(0, 3));

        // Wheel: 120 is one notch; positive turns away from the user (up).
        row("wheel down with focus", 20, {1, 2}, true, Wheel({-120}), 1, {1, 3}, cell(1, 3));
        row("wheel up with focus", 20, {1, 2}, true, Wheel({120}), 1, {1, 1}, cell(1, 1));
        row("wheel down on the last row", 20, {0, 19}, true, Wheel({-120}), 0, {0, 19},
            cell(0, 19));
        row("wheel up on the first row", 20, {0, 0}, true, Wheel({120}), 0, {0, 0}, cell(0, 0));
        // Shift+down stretches the range over rows 2 and 3 with row 3 current; the wheel then
        // steps to row 4 and leaves just that cell highlighted. Each of the two actions sends one
        // click.
        row(
            "wheel collapses a range", 20, {0, 2}, true,
            [](StringGrid* g) {
                QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
                SendWheel(g, -120);
            },
            2, {0, 4}, cell(0, 4));
        row("two half notches are one step", 20, {0, 2}, true, Wheel({-60, -60}), 1, {0, 3},
            cell(0, 3));
        // The running sum goes -60, 0, -60 and never reaches a whole notch of 120, so nothing
        // moves. Counting each event as a step, or forgetting its sign, would fail here.
        row("half notches in opposite directions", 20, {0, 2}, true, Wheel({-60, 60, -60}), 0,
            {0, 2}, cell(0, 2));
        row("three notches", 20, {0, 2}, true, Wheel({-120, -120, -120}), 3, {0, 5}, cell(0, 5));
        // Starts on the last row in view. Two steps lead to row 11, which was out of sight, and
        // userActions() then checks that the view has followed.
        row("wheel past the visible rows scrolls along", 50, {0, kVisibleRows - 1}, true,
            Wheel({-120, -120}), 2, {0, kVisibleRows + 1}, cell(0, kVisibleRows + 1));
        // Checks that the current cell stays put; that the view scrolls instead is checked in
        // wheelWithoutFocusScrolls().
        row("wheel down without focus", 50, {0, 2}, false, Wheel({-120}), 0, {0, 2}, cell(0, 2));
    }

    // Sets up the window, the start cell and the focus, then begins to listen, performs the
    // gesture and compares the result. The grid's own position and the view's are both checked,
    // since they are separate sources that have to agree.
    void userActions() {
        QFETCH(int, rows);
        QFETCH(QPoint, start);
        QFETCH(bool, focused);
        QFETCH(Gesture, gesture);
        QFETCH(int, clicks);
        QFETCH(QPoint, current);
        QFETCH(QRect, range);

        Window w(rows);
        // Focus can be given for real only in an active window, and how the wheel behaves depends
        // on it.
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        StringGrid* grid = w.grid;
        grid->SetCurrentCell(start.x(), start.y());
        if (focused)
            grid->setFocus();
        else
            w.other->setFocus();
        // Guards the setup: if focus went elsewhere, the wheel cases would pass or fail for the
        // wrong reason.
        QCOMPARE(grid->hasFocus(), focused);

        // Created after the setup, so that just what the gesture sends is counted.
        QSignalSpy spy(grid, &StringGrid::cellClick);
        gesture(grid);

        QCOMPARE(spy.count(), clicks);
        QCOMPARE(QPoint(grid->CurrentCol(), grid->CurrentRow()), current);
        QCOMPARE(grid->selectionModel()->currentIndex(),
                 grid->model()->index(current.y(), current.x()));
        QCOMPARE(Range(grid), range);
        // Left out when nothing was reported, since the current cell may then rightly be out of
        // sight: the wheel without focus scrolls the view and leaves the cell behind.
        if (clicks > 0)
            QVERIFY(CurrentCellFullyVisible(grid));
        // Nothing the user does here opens an editor.
        QVERIFY(grid->viewport()->findChild<QWidget*>() == nullptr);
    }

    // Presses on a cell take the focus; a press elsewhere in the window does
    // not give the grid the wheel.
    void pressGivesFocus() {
        Window w(20);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.other->setFocus();
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, CellCentre(w.grid, 1, 2));
        QVERIFY(w.grid->hasFocus());

        // Begins after the mouse click, which sends a signal of its own; the one expected here
        // comes from the wheel, which moves from the clicked row 2 to row 3.
        QSignalSpy spy(w.grid, &StringGrid::cellClick);
        SendWheel(w.grid, -120);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(w.grid->CurrentRow(), 3);
    }

    // With 50 rows and 10 in view there is room to scroll. The bar is checked to be at 0 first, so
    // a value above 0 afterwards can come only from the wheel.
    void wheelWithoutFocusScrolls() {
        Window w(50);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.other->setFocus();
        QScrollBar* bar = w.grid->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        SendWheel(w.grid, -120);
        QVERIFY(bar->value() > 0);
        QCOMPARE(w.grid->CurrentRow(), 0);
    }

    // Tab must hand the focus to the next control instead of stepping from cell to cell, so the
    // column stays 0 and no click is sent.
    void tabLeavesTheGrid() {
        Window w(20);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.grid->setFocus();
        QSignalSpy spy(w.grid, &StringGrid::cellClick);
        QTest::keyClick(w.grid, Qt::Key_Tab);
        QVERIFY(w.other->hasFocus());
        QCOMPARE(w.grid->CurrentCol(), 0);
        QCOMPARE(spy.count(), 0);
    }

    // Dragging below the view scrolls it and keeps widening the range; the
    // current cell stays the pressed one.
    void dragBelowTheViewScrolls() {
        Window w(50);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        StringGrid* g = w.grid;
        QWidget* vp = g->viewport();
        QSignalSpy spy(g, &StringGrid::cellClick);
        QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(g, 0, 1));
        const QPoint below(CellCentre(g, 0, 1).x(), vp->height() + 10);
        QTest::mouseMove(vp, below);
        // Scrolling happens over time while events are processed, so this waits for it, retrying
        // until the bar reaches 3 or the time runs out.
        QTRY_VERIFY(g->verticalScrollBar()->value() >= 3);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(g->CurrentRow(), 1);
        const QRect range = Range(g);
        QCOMPARE(range.top(), 1);
        // Counted in rows, a bar value of 3 puts rows 3 to 12 in view, so the range must have
        // reached row 12, which is kVisibleRows + 2. It may be more, as scrolling can go on past 3
        // before the button is released.
        QVERIFY(range.bottom() >= kVisibleRows + 2);
    }

    // A press on the half-visible row at the bottom leaves the view where it
    // is, so that the second press of a double click meets the same cell.
    void pressOnHalfVisibleRowDoesNotScroll() {
        Window w(50);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        StringGrid* g = w.grid;
        // Adds half a row to the height that showed exactly ten, so that the row with index 10 is
        // partly visible at the bottom.
        g->resize(g->width(), g->height() + StringGrid::kRowHeight / 2);
        QApplication::processEvents();
        const QRect half = g->visualRect(g->model()->index(kVisibleRows, 0));
        QVERIFY(half.bottom() > g->viewport()->rect().bottom());
        // Three pixels below the row's top edge is surely in the strip that shows. The row's
        // middle would lie right where the view ends.
        const QPoint at(half.center().x(), half.top() + 3);
        QSignalSpy spy(g, &StringGrid::cellClick);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(g->verticalScrollBar()->value(), 0);
        // The second half of a double click at the same point. Had the first click scrolled the
        // view, another row would lie under it now and the checks below would fail.
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(g->CurrentRow(), kVisibleRows);
        QCOMPARE(g->verticalScrollBar()->value(), 0);
    }

    // cellClick is for what the user does. Each change made here from code, including the shrink
    // that forces the current cell to move, has to stay silent.
    void programmaticChangesReportNoClick() {
        Window w(20);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        StringGrid* g = w.grid;
        g->setFocus();
        QSignalSpy spy(g, &StringGrid::cellClick);
        g->SetCurrentCell(1, 15);
        g->SetCell(0, 15, "x");
        g->SetRowCount(5);
        g->SetRowCount(30);
        g->SetColWidth(0, 40);
        QApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        // Row 15 no longer exists once there are 5 rows, so the current cell moved up to row 4.
        // Growing to 30 rows afterwards does not bring it back.
        QCOMPARE(g->CurrentRow(), 4);
    }

    // The rules these rows pin down: the count never falls below 1, and the current cell keeps its
    // column and moves only if its row is gone, then to the last row left. Row 8 of 10 becomes row
    // 4 when 5 remain.
    void rowCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("count");
        QTest::addColumn<QPoint>("currentAfter");

        QTest::newRow("zero gives one row") << 10 << QPoint(1, 4) << 0 << 1 << QPoint(1, 0);
        QTest::newRow("negative gives one row") << 10 << QPoint(0, 0) << -7 << 1 << QPoint(0, 0);
        QTest::newRow("shrink below the current row")
            << 10 << QPoint(1, 8) << 5 << 5 << QPoint(1, 4);
        QTest::newRow("shrink to just hold the current row")
            << 10 << QPoint(1, 4) << 5 << 5 << QPoint(1, 4);
        QTest::newRow("shrink above the current cell keeps it")
            << 10 << QPoint(0, 2) << 6 << 6 << QPoint(0, 2);
        QTest::newRow("grow") << 3 << QPoint(1, 2) << 100000 << 100000 << QPoint(1, 2);
    }

    // Compares the grid's count and position with the model's and the selection's, because a
    // shrink has to bring them all along. The highlight must end as the single current cell, and
    // no click may be sent.
    void rowCount() {
        QFETCH(int, rows);
        QFETCH(QPoint, current);
        QFETCH(int, newCount);
        QFETCH(int, count);
        QFETCH(QPoint, currentAfter);

        StringGrid grid;
        grid.SetRowCount(rows);
        grid.SetCurrentCell(current.x(), current.y());
        QSignalSpy spy(&grid, &StringGrid::cellClick);
        grid.SetRowCount(newCount);
        QCOMPARE(grid.RowCount(), count);
        QCOMPARE(grid.model()->rowCount(), count);
        QCOMPARE(QPoint(grid.CurrentCol(), grid.CurrentRow()), currentAfter);
        QCOMPARE(grid.selectionModel()->currentIndex(),
                 grid.model()->index(currentAfter.y(), currentAfter.x()));
        QCOMPARE(Range(&grid), QRect(currentAfter, QSize(1, 1)));
        QCOMPARE(spy.count(), 0);
    }

    void startsWithOneEmptyRow() {
        StringGrid grid;
        QCOMPARE(grid.RowCount(), 1);
        QCOMPARE(grid.CurrentCol(), 0);
        QCOMPARE(grid.CurrentRow(), 0);
        QCOMPARE(grid.Cell(0, 0), std::string());
    }

    // Reading is lenient and writing is strict: a cell outside the grid reads as empty, while
    // writing to a column other than 0 or 1, or to a negative row, throws.
    void cells() {
        StringGrid grid;
        grid.SetRowCount(4);
        grid.SetCell(1, 2, "b");
        QCOMPARE(grid.Cell(1, 2), std::string("b"));
        QCOMPARE(grid.Cell(0, 2), std::string()); // never written
        QCOMPARE(grid.Cell(1, 3), std::string());
        QCOMPARE(grid.Cell(1, 1000), std::string()); // outside the grid
        QCOMPARE(grid.Cell(5, 0), std::string());
        QCOMPARE(grid.Cell(0, -1), std::string());

        // A row cut off by shrinking comes back empty.
        grid.SetRowCount(2);
        grid.SetRowCount(4);
        QCOMPARE(grid.Cell(1, 2), std::string());
        QCOMPARE(grid.model()->data(grid.model()->index(2, 1)).toString(), QString());

        // Overwriting with "" empties the cell.
        grid.SetCell(0, 0, "x");
        grid.SetCell(0, 0, "");
        QCOMPARE(grid.Cell(0, 0), std::string());

        QVERIFY_THROWS_EXCEPTION(platform::Error, grid.SetCell(2, 0, "x"));
        QVERIFY_THROWS_EXCEPTION(platform::Error, grid.SetCell(-1, 0, "x"));
        QVERIFY_THROWS_EXCEPTION(platform::Error, grid.SetCell(0, -1, "x"));
        // With 4 rows the last valid one is 3. A current cell has to lie on an existing row,
        // whereas text may be written past the end, as cellsWrittenAhead() shows.
        QVERIFY_THROWS_EXCEPTION(platform::Error, grid.SetCurrentCell(0, 4));
        QVERIFY_THROWS_EXCEPTION(platform::Error, grid.SetCurrentCell(2, 0));
    }

    // A view of a cell's text stays valid while other rows change and
    // thousands of rows are added, short texts held inside their row
    // included; a cell of its row rewritten, both cells read their texts.
    void viewsOutliveChangesToOtherRows() {
        StringGrid grid;
        grid.SetRowCount(3);
        // The sv suffix keeps the zero byte and what follows it; taken as a plain C string, the
        // text would end there. The 0xFF byte also makes it invalid UTF-8, so it must be stored as
        // bytes.
        grid.SetCell(0, 0, "kept \xFF\x00 bytes"sv);
        grid.SetCell(1, 1, "kept too");
        const std::string_view left = grid.Cell(0, 0);
        const std::string_view right = grid.Cell(1, 1);
        const std::string big(std::size_t{3} << 20, 'x');
        for (int r = 0; r < 2000; ++r) {
            // Writes rows 2 to 2001, well past the 3 rows there are, with texts of 1000 to 2999
            // bytes. Rows 0 and 1, which the two views point into, are left alone.
            grid.SetCell(0, r + 2, big.substr(0, 1000 + r));
            grid.SetCell(1, r + 2, "a longer text than before in row " + std::to_string(r));
        }
        grid.SetCell(0, 2, big);
        for (int r = 2; r < grid.RowCount(); ++r)
            grid.SetCell(1, r, std::string(grid.Cell(1, r)) + " and longer");
        grid.SetRowCount(5000);
        QCOMPARE(Bytes(left), Bytes("kept \xFF\x00 bytes"sv));
        QCOMPARE(Bytes(right), Bytes("kept too"));
        // Stronger than equal contents: the cell still lives at the address the view was given, so
        // storage for existing rows must not move when rows are added.
        QVERIFY(left.data() == grid.Cell(0, 0).data());
        QCOMPARE(Bytes(grid.Cell(0, 2)), Bytes(big));

        // From here on row 0 itself is rewritten, so the old views into it are no longer used and
        // each cell is read afresh.
        grid.SetCell(1, 0, "its neighbour");
        QCOMPARE(Bytes(grid.Cell(0, 0)), Bytes("kept \xFF\x00 bytes"sv));
        grid.SetCell(0, 0, "new");
        QCOMPARE(Bytes(grid.Cell(0, 0)), Bytes("new"));
        QCOMPARE(Bytes(grid.Cell(1, 0)), Bytes("its neighbour"));
        // A cell written from the other cell of its own row.
        grid.SetCell(1, 0, grid.Cell(0, 0));
        // The source is a view into the very row being written, so the text has to survive until
        // it has been copied. "new" without its first letter gives "ew", and the neighbour must
        // still read "new".
        grid.SetCell(0, 0, grid.Cell(1, 0).substr(1));
        QCOMPARE(Bytes(grid.Cell(0, 0)), Bytes("ew"));
        QCOMPARE(Bytes(grid.Cell(1, 0)), Bytes("new"));
        // Here the source is a part of the cell's own text: the first four bytes of "kept too"
        // replace the whole of it.
        grid.SetCell(1, 1, grid.Cell(1, 1).substr(0, 4));
        grid.SetCell(0, 1, grid.Cell(1, 1));
        QCOMPARE(Bytes(grid.Cell(0, 1)), Bytes("kept"));
        QCOMPARE(Bytes(grid.Cell(1, 1)), Bytes("kept"));
    }

    // A cell written past the row count shows once the count reaches it; a
    // shrink in between cuts it off.
    void cellsWrittenAhead() {
        StringGrid grid;
        grid.SetRowCount(2);
        grid.SetCell(0, 5, "ahead");
        QCOMPARE(grid.Cell(0, 5), std::string("ahead"));
        grid.SetRowCount(6);
        QCOMPARE(grid.model()->data(grid.model()->index(5, 0)).toString(), QStringLiteral("ahead"));

        // Row 9 lies past the 6 rows there are. The shrink to 3 drops what is stored from row 3
        // on, so after growing to 10 both this text and the earlier one in row 5 are gone.
        grid.SetCell(1, 9, "gone");
        grid.SetRowCount(3);
        grid.SetRowCount(10);
        QCOMPARE(grid.Cell(1, 9), std::string());
        QCOMPARE(grid.Cell(0, 5), std::string());
    }

    // Pairs the stored bytes with the text a view displays. Valid UTF-8 is decoded; a byte that
    // does not fit, and a line break, appear as a backslash, x and two hex digits, so the cell
    // keeps to one line and shows what it holds.
    void shownText_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << std::string("Caf\xC3\xA9") << QStringLiteral(u"Caf\u00E9");
        // 0xE9 announces a sequence of several bytes in UTF-8, and none follow, so it cannot be
        // decoded.
        QTest::newRow("not UTF-8") << std::string("Caf\xE9") << QStringLiteral("Caf\\xE9");
        QTest::newRow("line break stays on one line")
            << std::string("a\nb\rc") << QStringLiteral("a\\x0Ab\\x0Dc");
    }

    void shownText() {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        StringGrid grid;
        grid.SetCell(1, 0, bytes);
        // The escapes are for display alone; reading the cell gives back the bytes as they were
        // written.
        QCOMPARE(grid.Cell(1, 0), bytes);
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), shown);
    }

    // Fixes the looks other tests lean on: two columns of 150 leave room beside them in a Window,
    // and tab navigation must be off for tabLeavesTheGrid() to work.
    void layout() {
        StringGrid grid;
        grid.SetRowCount(3);
        QVERIFY(grid.horizontalHeader()->isHidden());
        QVERIFY(grid.verticalHeader()->isHidden());
        QCOMPARE(grid.model()->columnCount(), 2);
        QCOMPARE(grid.rowHeight(2), 15);
        QCOMPARE(grid.ColWidth(0), 150);
        QCOMPARE(grid.ColWidth(1), 150);
        grid.SetColWidth(1, 333);
        QCOMPARE(grid.ColWidth(1), 333);
        QCOMPARE(grid.columnWidth(1), 333);
        QVERIFY(grid.showGrid());
        QVERIFY(!grid.tabKeyNavigation());
    }

    // A screen reader speaks a cell's headers, which Qt's table gives every
    // cell although the grid shows none: they must name nothing.
    void accessibleHeadersNameNothing() {
        StringGrid grid;
        grid.SetRowCount(2);
        grid.SetCell(0, 1, "Beatles");
        grid.SetCell(1, 1, "Help.mp3");
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(table && table->tableInterface());
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(table->tableInterface()->rowDescription(row), QString());
            for (int col = 0; col < 2; ++col) {
                QCOMPARE(table->tableInterface()->columnDescription(col), QString());
                QAccessibleInterface* cell = table->tableInterface()->cellAt(row, col);
                QVERIFY(cell && cell->tableCellInterface());
                // Row 0 was never written and so has an empty name; row 1 speaks just its own
                // text, with no header mixed in.
                QCOMPARE(cell->text(QAccessible::Name), row == 0 ? QString()
                                                     : col == 0 ? QStringLiteral("Beatles")
                                                                : QStringLiteral("Help.mp3"));
                const QAccessibleTableCellInterface* place = cell->tableCellInterface();
                const QList<QAccessibleInterface*> headers =
                    place->columnHeaderCells() + place->rowHeaderCells();
                // One column header and one row header for each cell: they exist even though the
                // grid hides them, so the test can check that they are blank.
                QCOMPARE(headers.size(), 2);
                for (QAccessibleInterface* header : headers) {
                    // Qt hands these out unowned; the cache frees them.
                    const QAccessible::Id id = QAccessible::registerAccessibleInterface(header);
                    const QString name = header->text(QAccessible::Name);
                    const QString description = header->text(QAccessible::Description);
                    // Both strings are copied out before this, as the interface is gone
                    // afterwards. The comparisons wait until then because a failing QCOMPARE
                    // leaves the function at once and would skip the clean-up.
                    QAccessible::deleteAccessibleInterface(id);
                    QCOMPARE(name, QString());
                    QCOMPARE(description, QString());
                }
            }
        }
    }

    // How pairscope fills the grid: start over at one row, then per pair two
    // cells and one more row. What that costs is measured in bench/.
    void fillManyRowsOneByOne() {
        Window w(5);
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        StringGrid* g = w.grid;
        g->SetCurrentCell(1, 4);
        constexpr int kPairs = 100000;
        // Leaves one row, not none, and moves the current cell from row 4 up to row 0.
        g->SetRowCount(0);
        // From the second pair on, the cells are written into a row that does not exist yet, and
        // the count reaches it a line later. This relies on text being kept past the end.
        for (int r = 0; r < kPairs; ++r) {
            g->SetCell(0, r, "left " + std::to_string(r));
            g->SetCell(1, r, "right " + std::to_string(r));
            g->SetRowCount(r + 1);
        }
        QApplication::processEvents();
        // Jumps to the last of the 100000 rows, so the check at the end shows that the view knows
        // its full height and can scroll there.
        g->SetCurrentCell(0, kPairs - 1);
        QApplication::processEvents();
        QCOMPARE(g->RowCount(), kPairs);
        QCOMPARE(g->model()->rowCount(), kPairs);
        QCOMPARE(g->Cell(1, 54321), std::string("right 54321"));
        QVERIFY(CurrentCellFullyVisible(g));
    }

    // A batch changes when the view hears of the steps, never what they do.
    void batchLooksLikeSteps_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QPoint>("current");
        QTest::addColumn<Steps>("steps");

        QTest::newRow("start over, then a row per pair")
            << 5 << QPoint(1, 4) << Steps([](StringGrid& g) {
                   g.SetRowCount(0);
                   for (int r = 0; r < 8; ++r) {
                       g.SetCell(0, r, "left " + std::to_string(r));
                       g.SetCell(1, r, "right " + std::to_string(r));
                       g.SetRowCount(r + 1);
                   }
               });
        QTest::newRow("start over, then row after row")
            << 5 << QPoint(1, 4) << Steps([](StringGrid& g) {
                   g.SetRowCount(0);
                   for (int r = 0; r < 8; ++r) {
                       g.SetCell(0, r, "left " + std::to_string(r));
                       g.SetCell(1, r, r == 3 ? "" : "right");
                       g.SetRowCount(r + 1);
                   }
                   g.SetCell(0, 2, "again");
                   g.SetCell(1, 2, "");
                   g.SetCell(1, 11, "ahead");
               });
        QTest::newRow("rewrite some cells of a column")
            << 6 << QPoint(0, 2) << Steps([](StringGrid& g) {
                   for (int r = 0; r < g.RowCount(); r += 2)
                       g.SetCell(0, r, std::string(g.Cell(0, r)) + " cut");
                   g.SetCell(0, 1, "");
               });
        // Each source is a view of the text it replaces: "a0" becomes "0". The last step writes a
        // cell's own text back unchanged.
        QTest::newRow("cut cells, each to a part of its own text")
            << 6 << QPoint(0, 2) << Steps([](StringGrid& g) {
                   for (int r = 0; r < g.RowCount(); ++r)
                       g.SetCell(0, r, g.Cell(0, r).substr(1));
                   g.SetCell(1, 3, g.Cell(1, 3));
               });
        QTest::newRow("cut a whole column, rows never written included")
            << 6 << QPoint(0, 2) << Steps([](StringGrid& g) {
                   g.SetRowCount(8); // rows 6 and 7 never written
                   g.SetCell(0, 9, "ahead, not shown");
                   for (int r = 0; r < g.RowCount(); ++r) {
                       const std::string_view text = g.Cell(0, r);
                       if (!text.empty() && text[0] != 'a')
                           g.SetCell(0, r, text.substr(1));
                   }
               });
        QTest::newRow("rows rewritten, emptied, written ahead and after a shrink")
            << 4 << QPoint(1, 3) << Steps([](StringGrid& g) {
                   g.SetCell(0, 1, "shorter");
                   g.SetCell(1, 1, "a longer text than before");
                   g.SetCell(1, 2, "");
                   g.SetCell(0, 12, "ahead");
                   g.SetRowCount(8);
                   g.SetCell(1, 8, "after a shrink");
                   g.SetCell(0, 3, "");
                   g.SetCell(1, 3, "");
                   g.SetRowCount(14);
                   g.SetCell(0, 9, "shown");
                   g.SetCell(1, 9, "before it was written");
               });
        // The count goes 4, 10, 2, 6. Rows 2 and 3 were known to the view with text and must come
        // back empty, so comparing the first and last count and reporting two new rows would not
        // be enough.
        QTest::newRow("grow, then shrink below the rows shown")
            << 4 << QPoint(0, 3) << Steps([](StringGrid& g) {
                   g.SetCell(1, 1, "changed");
                   g.SetRowCount(10);
                   g.SetCell(1, 8, "gone");
                   g.SetRowCount(2);
                   g.SetRowCount(6);
               });
        // The shrink from 10 to 5 touches rows the view has not been told of. Seen from outside, 2
        // rows became 5.
        QTest::newRow("grow, then shrink only new rows")
            << 2 << QPoint(1, 1) << Steps([](StringGrid& g) {
                   g.SetRowCount(10);
                   g.SetCell(0, 9, "gone");
                   g.SetRowCount(5);
                   g.SetCell(0, 4, "kept");
               });
        // The count is 10 both before and after the cut, yet the texts in rows 6 and 9 must not
        // reappear.
        QTest::newRow("grow, cut the new rows, grow again")
            << 2 << QPoint(1, 1) << Steps([](StringGrid& g) {
                   g.SetRowCount(10);
                   g.SetCell(0, 9, "gone");
                   g.SetCell(1, 6, "gone too");
                   g.SetRowCount(5);
                   g.SetRowCount(10);
               });
        // Row 4 changes and is then removed, so by the end of the batch a pending notice for it
        // would point past the last row, 2.
        QTest::newRow("a changed row cut off")
            << 6 << QPoint(0, 1) << Steps([](StringGrid& g) {
                   g.SetCell(1, 1, "kept");
                   g.SetCell(0, 4, "cut off");
                   g.SetRowCount(3);
               });
        // The current cell moves to row 6 while a view that waits for the batch to end still knows
        // 2 rows. Afterwards the grid and the selection must both name that cell.
        QTest::newRow("current cell into a new row")
            << 2 << QPoint(0, 0) << Steps([](StringGrid& g) {
                   g.SetRowCount(7);
                   g.SetCurrentCell(1, 6);
                   g.SetCell(0, 6, "new");
                   g.SetRowCount(9);
                   g.SetCell(1, 8, "newer");
               });
        // Text waits in row 5 while the count goes from 1 to 3 and then 6, and shows only with the
        // last step.
        QTest::newRow("cells written ahead, then reached")
            << 1 << QPoint(0, 0) << Steps([](StringGrid& g) {
                   g.SetCell(0, 5, "ahead");
                   g.SetRowCount(3);
                   g.SetCell(1, 0, "first");
                   g.SetRowCount(6);
               });
    }

    // Runs the same steps on two grids that start out equal, one of them inside a batch, and
    // expects no difference once the batch is over.
    void batchLooksLikeSteps() {
        QFETCH(int, rows);
        QFETCH(QPoint, current);
        QFETCH(Steps, steps);

        StringGrid plain, batched;
        for (StringGrid* g : {&plain, &batched})
            Fill(*g, rows, current);
        QSignalSpy clicks(&batched, &StringGrid::cellClick);
        steps(plain);
        {
            // The inner braces set where the batch ends: its destructor brings the view up to
            // date, so State() is compared after them.
            const StringGrid::Batch batch(batched);
            steps(batched);
            // What the grid itself reports is never behind.
            QCOMPARE(batched.RowCount(), plain.RowCount());
            QCOMPARE(batched.CurrentRow(), plain.CurrentRow());
        }
        QCOMPARE(State(batched), State(plain));
        QCOMPARE(clicks.count(), 0);
    }

    // What the model tells its views stays consistent at every step, batched
    // or not: rows inserted and removed, cells changed, current cell moved.
    void modelPassesTheTester_data() { batchLooksLikeSteps_data(); }

    void modelPassesTheTester() {
        QFETCH(int, rows);
        QFETCH(QPoint, current);
        QFETCH(Steps, steps);

        for (const bool batched : {false, true}) {
            StringGrid grid;
            // Attached before the grid is filled, so filling is watched as well. The tester checks
            // the model against its own signals and reports an inconsistency as a failure of the
            // running test.
            const QAbstractItemModelTester tester(
                grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            Fill(grid, rows, current);
            if (batched) {
                // Two batches, one inside the other, so that nesting goes through the same checks.
                const StringGrid::Batch outer(grid);
                const StringGrid::Batch inner(grid);
                steps(grid);
            } else {
                steps(grid);
            }
            // A failure the tester reports does not leave this function by itself. Asking after
            // each pass stops here and says which of the two ways went wrong.
            if (QTest::currentTestFailed())
                QFAIL(batched ? "batched" : "step by step");
        }
    }

    // The point of a batch: one notice for the rows and one for the cells,
    // given when the outermost batch ends.
    void batchTellsTheViewOnce() {
        Window w(1);
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        StringGrid* g = w.grid;
        QSignalSpy inserted(g->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(g->model(), &QAbstractItemModel::dataChanged);
        {
            const StringGrid::Batch outer(*g);
            {
                const StringGrid::Batch inner(*g);
                for (int r = 0; r < 1000; ++r) {
                    g->SetCell(0, r, "x" + std::to_string(r));
                    g->SetRowCount(r + 1);
                }
            }
            // The inner batch is over at this point and 1000 rows have been added, but the view
            // has heard nothing yet: only the end of the outer one counts.
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(changed.count(), 0);
            // The model still answers with the one row it has announced, in step with its signals,
            // while the grid's own RowCount() is already up to date inside a batch.
            QCOMPARE(g->model()->rowCount(), 1);
        }
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The one cell the view knew before, the only one it has to repaint.
        const auto first = changed[0][0].value<QModelIndex>();
        const auto last = changed[0][1].value<QModelIndex>();
        // Rows 1 to 999 come with the insertion and need no change notice, so the rectangle is
        // just column 0 of row 0.
        QCOMPARE(QRect(QPoint(first.column(), first.row()), QPoint(last.column(), last.row())),
                 QRect(0, 0, 1, 1));
        QCOMPARE(g->model()->rowCount(), 1000);
        QCOMPARE(g->model()->data(g->model()->index(999, 0)).toString(), QStringLiteral("x999"));
        QCOMPARE(g->model()->data(g->model()->index(1, 0)).toString(), QStringLiteral("x1"));

        // Outside a batch every step is told at once, as before.
        g->SetCell(1, 5, "now");
        // Row 5 exists by now and no batch is open, so this one write adds one notice to the one
        // from the batch.
        QCOMPARE(changed.count(), 2);
    }

    // A row written at once holds and tells the view what its two cells
    // written one after the other would, batched or not.
    void rowAtOnceLooksLikeTwoCells_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<std::string>("left");
        QTest::addColumn<std::string>("right");
        QTest::newRow("both change") << 1 << std::string("x") << std::string("y");
        QTest::newRow("only the left changes") << 1 << std::string("x") << std::string("b1");
        QTest::newRow("only the right changes") << 1 << std::string("a1") << std::string("y");
        QTest::newRow("nothing changes") << 1 << std::string("a1") << std::string("b1");
        QTest::newRow("both emptied") << 2 << std::string() << std::string();
        QTest::newRow("longer and shorter") << 0 << std::string(100, 'l') << std::string("r");
        QTest::newRow("past the row count") << 7 << std::string("x") << std::string();
        QTest::newRow("empty past the row count") << 7 << std::string() << std::string();
    }

    // Writes the same two texts cell by cell into one grid and with SetRow() into the other, then
    // compares the contents and the area their models reported as changed.
    void rowAtOnceLooksLikeTwoCells() {
        QFETCH(int, row);
        QFETCH(std::string, left);
        QFETCH(std::string, right);

        for (const bool batched : {false, true}) {
            StringGrid cells, whole;
            for (StringGrid* g : {&cells, &whole})
                Fill(*g, 3, {0, 0});
            // The cells a grid's model told its view of.
            const auto told = [](const QSignalSpy& spy) {
                // Unites the reported areas, so one notice for two cells equals two notices for
                // one cell each. It starts as a null rectangle, which adds nothing to the union,
                // and stays null when nothing was reported.
                QRect all;
                for (const QList<QVariant>& signal : spy) {
                    const auto first = signal[0].value<QModelIndex>();
                    const auto last = signal[1].value<QModelIndex>();
                    all |= QRect(QPoint(first.column(), first.row()),
                                 QPoint(last.column(), last.row()));
                }
                return all;
            };
            QSignalSpy cellsChanged(cells.model(), &QAbstractItemModel::dataChanged);
            QSignalSpy wholeChanged(whole.model(), &QAbstractItemModel::dataChanged);
            const auto run = [&](StringGrid& g, const Steps& steps) {
                if (batched) {
                    const StringGrid::Batch batch(g);
                    steps(g);
                } else {
                    steps(g);
                }
            };
            run(cells, [&](StringGrid& g) {
                g.SetCell(0, row, left);
                g.SetCell(1, row, right);
            });
            run(whole, [&](StringGrid& g) { g.SetRow(row, left, right); });
            // Brings row 7 into both grids, so that the cases written past the end are compared as
            // shown cells too.
            whole.SetRowCount(8);
            cells.SetRowCount(8);
            QCOMPARE(State(whole), State(cells));
            QCOMPARE(told(wholeChanged), told(cellsChanged));
            // The areas may match while the number of notices differs: the whole row is told in
            // one go, or not at all if nothing changed.
            QVERIFY(wholeChanged.count() <= 1);
        }
    }

    // An error that leaves the batch early still brings the view up to date.
    void batchEndsOnError() {
        StringGrid grid;
        try {
            const StringGrid::Batch batch(grid);
            grid.SetRowCount(4);
            grid.SetCell(0, 3, "last");
            // Throws, since the columns are 0 and 1. Leaving the try block destroys the batch
            // before the handler runs, so the two steps before it are kept and told to the view.
            grid.SetCell(2, 0, "no such column");
        } catch (const platform::Error&) {
        }
        QCOMPARE(grid.model()->rowCount(), 4);
        QCOMPARE(grid.model()->data(grid.model()->index(3, 0)).toString(), QStringLiteral("last"));
    }

};

// Supplies a main() with a QApplication, which widgets need, and runs the class. The .moc include
// after it is required because a class with Q_OBJECT is defined in a source file instead of a
// header.
QTEST_MAIN(TestStringGrid)
#include "tst_string_grid.moc"
