#pragma once
// A two-column grid of byte strings over a plain vector (model/view), without
// headers and without editing. It reports a "click" (cellClick) exactly when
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

#include <QTableView>
#include <string>

namespace platform {

class StringGridModel;

class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    static constexpr int kColumns = 2;

    int RowCount() const;
    /// 0 or less gives one row. Shrinking below the current cell's row moves
    /// the current cell to the new last row, without a click.
    void SetRowCount(int rows);

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    /// A cell never written reads "".
    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);

    int CurrentCol() const;
    int CurrentRow() const;
    void SetCurrentCell(int col, int row);

signals:
    void cellClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    StringGridModel* model_;
    bool leftPressOnCell_ = false;
};

} // namespace platform
