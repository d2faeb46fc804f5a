// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A two-column grid of byte strings, each column's texts in one store
// (model/view), without headers and without editing (the user's; a program
// edits cells through SetCell, SetRow, EditCell and EditColumn). It reports a "click"
// (cellClick) exactly when
// the user makes or moves the current cell:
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
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class StringGridModel;

namespace grid_detail {

// Where a cell's text lies in its column's store: 8 bytes a cell, where a
// string of its own cost 32 bytes and, for most names, a heap block.
struct Place {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A column's store is reached through slots of 2 MiB of offsets; each names
// the memory its offsets fall in, so that finding a text costs one lookup.
inline constexpr unsigned kSlotBits = 21;
struct Slot {
    char* data;
    std::size_t first; ///< the offset of data's first byte
};

inline char* At(const Slot* memory, std::uint32_t offset) {
    const Slot& slot = memory[offset >> kSlotBits];
    return slot.data + (offset - slot.first);
}

using Row = std::array<Place, 2>;

// What a column edit walks: the column's places and its store's slots as
// they lie in the model, so that the loop over the rows is compiled around
// the edit itself.
struct ColumnWalk {
    Row* rows;          ///< the places of every row, in the model
    std::size_t count;  ///< the rows that have a place
    const Slot* memory; ///< until a text grown by an edit is stored
    std::string* spare;
};

} // namespace grid_detail

/// One cell's text while an edit runs (StringGrid::EditCell, EditColumn). Its
/// bytes lie where the grid keeps them, so that an edit that changes them or
/// shortens the text costs no copy; a text that grows goes to a buffer the
/// grid reuses and is written anew when the edit is done.
class CellText {
public:
    std::string_view Bytes() const { return {data_, size_}; }
    /// The bytes themselves, to be changed where they lie.
    std::span<char> Span() { return {data_, size_}; }
    /// Keeps the first `size` bytes; a larger size keeps them all.
    void Shorten(std::size_t size) { size_ = size < size_ ? size : size_; }
    /// Any text in place of this one, a part of it included.
    void Assign(std::string_view text);

private:
    friend class StringGridModel;
    friend class StringGrid;
    CellText(char* data, std::size_t size, std::string& spare)
        : data_(data), size_(size), room_(size), spare_(spare) {}

    char* data_;
    std::size_t size_;
    std::size_t room_;   ///< the bytes at data_ the text may fill
    std::string& spare_; ///< where a text too long for its place goes
};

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

    /// Makes room for `rows` rows at once, and for `bytesPerColumn` bytes of
    /// text in each column, so that filling them one by one never moves the
    /// rows already written nor takes memory bit by bit; changes nothing shown.
    void ReserveRows(int rows, std::size_t bytesPerColumn = 0);

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    /// A cell never written reads "", also one outside the grid. The texts of
    /// a column lie back to back in blocks that never move, so the view stays
    /// valid until that cell is written or edited (SetCell, SetRow, EditCell,
    /// EditColumn) or the row count goes down (which gives back the memory of
    /// old texts and may move the texts of the rows kept); writing or editing
    /// other cells never moves it.
    std::string_view Cell(int col, int row) const;
    /// Any row from 0 may be written, also past RowCount(): such a cell shows
    /// once the row count grows over it (unless a shrink cut it off first).
    /// Throws platform::Error for a column outside 0..1 or a negative row.
    /// The bytes are copied: a text no longer than the cell's old one takes
    /// its place, a longer one goes to the end of the column's texts.
    void SetCell(int col, int row, std::string_view text);
    /// Both cells of a row, and the row count grown to hold it if it is
    /// smaller: as SetCell(0, row, left), SetCell(1, row, right) and
    /// SetRowCount(row + 1) where that grows it. Filling a table row after
    /// row this way costs a row what a cell cost before. Throws
    /// platform::Error for a negative row.
    void SetRow(int row, std::string_view left, std::string_view right);
    /// Lets `edit` change a cell's text where it is stored, so that rewriting
    /// every row costs no copy of a text into or out of the grid; `edit`
    /// returns whether it changed the text. Afterwards the grid is as if
    /// SetCell had written the edited text (a cell never written is edited as
    /// ""). Throws platform::Error for a column outside 0..1 or a negative row.
    void EditCell(int col, int row, const std::function<bool(CellText&)>& edit);
    /// EditCell on every row of column `col`, from the first row to the last,
    /// in one call: a column of 100,000 cells then costs its edits and one
    /// notice to the view. `edit` is any callable taking a CellText& and
    /// returning bool; the loop over the rows is compiled around it, so a
    /// cell costs the edit and no call through a function object. Throws
    /// platform::Error for a column outside 0..1.
    template <class Edit> void EditColumn(int col, Edit&& edit);

    int CurrentCol() const { return cursor_.curCol; }
    int CurrentRow() const { return cursor_.curRow; }
    /// Makes a cell current (range and anchor on it) and scrolls it into view,
    /// without a click. Throws platform::Error for a cell outside the grid.
    void SetCurrentCell(int col, int row);

    /// While a Batch lives, the view hears of rows added and cells changed
    /// once, when the outermost batch ends, instead of at every step, so that
    /// filling or rewriting 100,000 rows one by one costs little more than
    /// their texts. Everything the grid itself reports (RowCount, Cell, the
    /// current cell) is up to date at every step, and once the batch has
    /// ended the grid looks exactly as without it. The view catches up early
    /// when the current cell is set or moved.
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

protected slots:
    /// Repaints the changed cells alone, as the view does for one cell: the
    /// view's own range repaint reaches one pixel into the next column and
    /// so repaints every cell of it.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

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

    // The parts of EditColumn that need no inlining: the start (which checks
    // the column and gives the walk), a text that outgrew its place, and the
    // end (the bytes kept and the changed rows told, also after a throw), and
    // the rows shown that have no place yet.
    grid_detail::ColumnWalk StartColumnEdit(int col);
    /// Gives the store's slots anew.
    const grid_detail::Slot* StoreGrown(int col, std::size_t row, std::string_view text);
    /// `first` above `last`: no row changed.
    void EndColumnEdit(int col, std::size_t shortened, std::size_t first, std::size_t last);
    void EditRowsWithoutPlace(int col, std::size_t from,
                              const std::function<bool(CellText&)>& edit);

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

template <class Edit> void StringGrid::EditColumn(int col, Edit&& edit) {
    // The view hears of the changed rows once, also when `edit` throws.
    const Batch batch(*this);
    const grid_detail::ColumnWalk walk = StartColumnEdit(col);
    const auto c = static_cast<std::size_t>(col);
    // What changes is kept in locals, which stay in registers across the
    // edits: fields of an object whose address is passed on would be
    // written back and read again around every call the edit makes.
    const grid_detail::Slot* memory = walk.memory;
    std::size_t shortened = 0;
    std::size_t first = walk.count, last = 0;
    try {
        for (std::size_t r = 0; r < walk.count; ++r) {
            grid_detail::Place& place = walk.rows[r][c];
            char* const where = place.length == 0 ? nullptr : grid_detail::At(memory, place.offset);
            CellText text(where, place.length, *walk.spare);
            if (!edit(text))
                continue;
            first = std::min(first, r);
            last = r;
            if (text.data_ == where) {
                shortened += place.length - text.size_;
                place.length = static_cast<std::uint32_t>(text.size_);
            } else {
                memory = StoreGrown(col, r, text.Bytes());
            }
        }
    } catch (...) {
        EndColumnEdit(col, shortened, first, last);
        throw;
    }
    EndColumnEdit(col, shortened, first, last);
    EditRowsWithoutPlace(col, walk.count, [&edit](CellText& text) { return edit(text); });
}

} // namespace platform
