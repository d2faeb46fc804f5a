// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A two-column grid of byte strings (model/view), without headers and
// without editing (the user's; a program writes cells through SetCell). It
// reports a "click" (cellClick) exactly when the user makes or moves the
// current cell:
//  - the left button is released after a press on a cell (the press made that
//    cell current, or kept it with Shift held while the range grew);
//  - a navigation key (arrows, Page Up/Down, Home, End, with or without Ctrl
//    or Shift) moves the current cell to another cell;
//  - one wheel step while the grid has the focus moves the current cell one
//    row down or up (nothing at the last or first row).
// No click for other buttons, a press outside the cells, the second press of
// a double click, a key that leaves the current cell, or any programmatic
// change (SetRowCount, SetCell, SetCurrentCell).
//
// The highlighted range is one rectangle between an anchor and the current
// cell (or the cell a Shift+click or a drag reached). A press without Shift,
// a key without Shift, a wheel step and SetCurrentCell put anchor and range
// on the current cell; Shift+click, Shift+keys and dragging stretch the range
// from the anchor.
//
// Keys: arrows one cell; Page Up/Down by the rows that fit in the view; Home
// and End to the first and last column of the row; with Ctrl, Up/Down and
// Page Up/Down go to the first and last row, Left/Right to the first and last
// column, Home and End to the first and the last cell. Other keys are left to
// the parent (Ctrl+C copies the current cell's text).

#include <QTableView>
#include <QTimer>
#include <string_view>

namespace platform {

class StringGridModel;

class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    static constexpr int kColumns = 2;
    static constexpr int kRowHeight = 15;
    static constexpr int kDefaultColWidth = 150;

    /// Starts at one row.
    int RowCount() const;
    /// 0 or less gives one row. Shrinking cuts off the rows past the new count
    /// (grown again they read ""), and moves the current cell that was below
    /// the new last row to it, without a click.
    void SetRowCount(int rows);

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    /// A cell never written reads "", also one outside the grid. The view
    /// stays valid until a cell of its row is written or the row count goes
    /// down; writing other rows or adding rows never moves it.
    std::string_view Cell(int col, int row) const;
    /// Any row from 0 may be written, also past RowCount(): such a cell shows
    /// once the row count grows over it (unless a shrink cut it off first).
    /// `text` may be another cell's. Throws platform::Error for a column
    /// outside 0..1 or a negative row.
    void SetCell(int col, int row, std::string_view text);
    /// Both cells of a row, as SetCell(0, row, left) and then SetCell(1, row,
    /// right) but with the row's block built once. `left` and `right` may be
    /// any cells' texts, taken as they were before the call. Throws
    /// platform::Error for a negative row.
    void SetRow(int row, std::string_view left, std::string_view right);

    int CurrentCol() const { return cursor_.curCol; }
    int CurrentRow() const { return cursor_.curRow; }
    /// Makes a cell current (range and anchor on it) and scrolls it into view,
    /// without a click. Throws platform::Error for a cell outside the grid.
    void SetCurrentCell(int col, int row);

    /// While a Batch lives, the view hears of rows added and cells changed
    /// once, when the outermost batch ends, instead of at every step.
    /// Everything the grid itself reports (RowCount, Cell, the current cell)
    /// is up to date at every step, and once the batch has ended the grid
    /// looks exactly as without it. The view catches up early when the
    /// current cell is set or moved.
    class Batch {
    public:
        explicit Batch(StringGrid& grid);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        StringGrid& grid_;
    };

signals:
    void cellClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Cursor {
        int curCol = 0, curRow = 0;       ///< the current cell
        int anchorCol = 0, anchorRow = 0; ///< the fixed corner of the range
        int endCol = 0, endRow = 0;       ///< the moving corner of the range
    };

    /// Shows the current cell and the range on the view.
    void ApplyCursor();
    void MoveCurrent(int col, int row, bool extend);
    /// The cell under a viewport point, or the nearest one when the point is
    /// outside the cells (while dragging).
    void NearestCell(QPoint pos, int& col, int& row) const;
    void DragTo(QPoint pos);
    void DragScrollStep();

    StringGridModel* model_;
    Cursor cursor_;
    bool leftPressOnCell_ = false;
    Cursor beforePress_;     ///< restored when the press turns out to start a double click
    QPoint dragPos_;         ///< last pointer position while dragging
    QTimer dragScroll_;      ///< scrolls while a drag holds the pointer outside the view
    int wheelRemainder_ = 0; ///< wheel angle not yet worth a full step
};

} // namespace platform
