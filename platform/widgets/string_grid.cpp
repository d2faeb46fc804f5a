// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/string_grid.h"

#include "platform/core/errors.h"
#include "platform/widgets/display.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRect>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {

[[noreturn]] void BadIndex() {
    throw Error("Gitterindex außerhalb des gültigen Bereichs");
}

} // namespace

// The grid's rows are [0, rows_); the stored rows may reach past them,
// holding texts written ahead of the row count. Inside a batch the view may
// know fewer rows (shown_) than the grid has, and not yet have heard of the
// changed cells in `unannounced_` (x: columns, y: rows); Flush() tells it.
class StringGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : StringGrid::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return ToDisplayLine(Cell(index.column(), index.row()));
    }
    // The headers are hidden, but Qt's accessible table still gives every
    // cell a column and a row header that reads its name here: a screen
    // reader would speak Qt's default numbers, which no one sees.
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    int Rows() const { return rows_; }

    void SetRows(int rows) {
        if (rows > rows_) {
            if (batches_ > 0) {
                rows_ = rows;
                return;
            }
            beginInsertRows({}, shown_, rows - 1);
            shown_ = rows_ = rows;
            endInsertRows();
        } else if (rows < rows_) {
            if (rows >= shown_) {
                // Only rows the view has not heard of go.
                rows_ = rows;
                CutCells(rows);
                return;
            }
            beginRemoveRows({}, rows, shown_ - 1);
            shown_ = rows_ = rows;
            CutCells(rows);
            endRemoveRows();
            unannounced_ &= QRect(0, 0, StringGrid::kColumns, shown_);
        }
    }

    std::string_view Cell(int col, int row) const {
        if (col < 0 || col >= StringGrid::kColumns || row < 0)
            return {};
        const auto r = static_cast<std::size_t>(row);
        return r < cells_.size() ? cells_[r].Text(col) : std::string_view();
    }

    void SetCell(int col, int row, std::string_view text) {
        if (col == 0)
            SetRow(row, text, Cell(1, row));
        else
            SetRow(row, Cell(0, row), text);
    }

    void SetRow(int row, std::string_view left, std::string_view right) {
        const auto r = static_cast<std::size_t>(row);
        if (r >= cells_.size()) {
            if (left.empty() && right.empty())
                return;
            // A deque grows without moving the rows already stored, so
            // `left` and `right` may be their cells.
            cells_.resize(r + 1);
        }
        Row& stored = cells_[r];
        // Only the cells whose text changes are told to the view.
        const int first = stored.Text(0) != left ? 0 : 1;
        const int last = stored.Text(1) != right ? 1 : 0;
        if (first > last)
            return;
        stored.Write(left, right);
        if (row >= shown_)
            return; // the view reads it when it hears of the row
        if (batches_ > 0) {
            unannounced_ |= QRect(first, row, last - first + 1, 1);
            return;
        }
        emit dataChanged(index(row, first), index(row, last), {Qt::DisplayRole});
    }

    void BeginBatch() { ++batches_; }
    void EndBatch() {
        if (--batches_ == 0)
            Flush();
    }

    /// Tells the view of the rows and cells it has not heard of yet.
    void Flush() {
        if (rows_ > shown_) {
            beginInsertRows({}, shown_, rows_ - 1);
            shown_ = rows_;
            endInsertRows();
        }
        if (!unannounced_.isEmpty()) {
            const QRect cells = unannounced_;
            unannounced_ = QRect();
            emit dataChanged(index(cells.top(), cells.left()), index(cells.bottom(), cells.right()),
                             {Qt::DisplayRole});
        }
    }

private:
    // Both texts of a row in one block of exactly their size, the left one
    // first: one heap block a row rather than one a cell, and no spare
    // capacity, since this is most of the memory a full folder's fill
    // touches.
    struct Row {
        std::unique_ptr<char[]> bytes;
        std::size_t split = 0; ///< where the right text starts
        std::size_t size = 0;

        std::string_view Text(int col) const {
            const std::string_view all(bytes.get(), size);
            return col == 0 ? all.substr(0, split) : all.substr(split);
        }
        // `left` and `right` may be this row's own cells, which stay whole
        // until the new block holds both.
        void Write(std::string_view left, std::string_view right) {
            auto both = std::make_unique_for_overwrite<char[]>(left.size() + right.size());
            std::copy(right.begin(), right.end(), std::copy(left.begin(), left.end(), both.get()));
            bytes = std::move(both);
            split = left.size();
            size = left.size() + right.size();
        }
    };

    void CutCells(int rows) {
        if (cells_.size() > static_cast<std::size_t>(rows))
            cells_.resize(static_cast<std::size_t>(rows));
    }

    int shown_ = 1; ///< the rows the view knows
    int rows_ = 1;  ///< the rows the grid has; more than shown_ only inside a batch
    int batches_ = 0;
    QRect unannounced_;
    std::deque<Row> cells_;
};

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionsMovable(false);
        header->setSectionsClickable(false);
        header->setMinimumSectionSize(0);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    // One fixed height for every row keeps 100,000 rows as cheap as ten.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    // The model comes after the headers are hidden and sized: given it
    // earlier, the hidden row header would first size itself from its
    // contents, in a bold font loaded for nothing, before the window shows.
    setModel(model_);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);

    dragScroll_.setInterval(50);
    connect(&dragScroll_, &QTimer::timeout, this, &StringGrid::DragScrollStep);
    ApplyCursor();
}

StringGrid::~StringGrid() = default;

int StringGrid::RowCount() const {
    return model_->Rows();
}

void StringGrid::SetRowCount(int rows) {
    rows = std::max(rows, 1);
    const int old = model_->Rows();
    if (rows == old)
        return;
    model_->SetRows(rows);
    if (rows < old) {
        const int last = rows - 1;
        cursor_.curRow = std::min(cursor_.curRow, last);
        cursor_.anchorRow = std::min(cursor_.anchorRow, last);
        cursor_.endRow = std::min(cursor_.endRow, last);
        ApplyCursor();
    }
}

int StringGrid::ColWidth(int col) const {
    if (col < 0 || col >= kColumns)
        BadIndex();
    return columnWidth(col);
}

void StringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= kColumns)
        BadIndex();
    setColumnWidth(col, std::max(width, 0));
}

std::string_view StringGrid::Cell(int col, int row) const {
    return model_->Cell(col, row);
}

void StringGrid::SetCell(int col, int row, std::string_view text) {
    if (col < 0 || col >= kColumns || row < 0)
        BadIndex();
    model_->SetCell(col, row, text);
}

void StringGrid::SetRow(int row, std::string_view left, std::string_view right) {
    if (row < 0)
        BadIndex();
    model_->SetRow(row, left, right);
}

void StringGrid::SetCurrentCell(int col, int row) {
    if (col < 0 || col >= kColumns || row < 0 || row >= model_->Rows())
        BadIndex();
    MoveCurrent(col, row, false);
}

StringGrid::Batch::Batch(StringGrid& grid) : grid_(grid) {
    grid_.model_->BeginBatch();
}

StringGrid::Batch::~Batch() {
    grid_.model_->EndBatch();
}

void StringGrid::ApplyCursor() {
    // The current cell may be a row the view has not heard of yet.
    model_->Flush();
    QItemSelectionModel* selection = selectionModel();
    const Cursor& c = cursor_;
    selection->setCurrentIndex(model_->index(c.curRow, c.curCol), QItemSelectionModel::NoUpdate);
    const QModelIndex topLeft =
        model_->index(std::min(c.anchorRow, c.endRow), std::min(c.anchorCol, c.endCol));
    const QModelIndex bottomRight =
        model_->index(std::max(c.anchorRow, c.endRow), std::max(c.anchorCol, c.endCol));
    selection->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
}

void StringGrid::MoveCurrent(int col, int row, bool extend) {
    cursor_.curCol = cursor_.endCol = col;
    cursor_.curRow = cursor_.endRow = row;
    if (!extend) {
        cursor_.anchorCol = col;
        cursor_.anchorRow = row;
    }
    ApplyCursor();
    scrollTo(model_->index(row, col));
}

void StringGrid::NearestCell(QPoint pos, int& col, int& row) const {
    const QRect area = viewport()->rect();
    const int x = std::clamp(pos.x(), 0, std::max(area.width() - 1, 0));
    const int y = std::clamp(pos.y(), 0, std::max(area.height() - 1, 0));
    col = columnAt(x);
    if (col < 0)
        col = kColumns - 1; // right of the last column
    row = rowAt(y);
    if (row < 0)
        row = model_->Rows() - 1; // below the last row
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Other buttons, and presses while the left one is already down, change
    // nothing: the current cell moves only with a left press.
    if (event->button() != Qt::LeftButton || leftPressOnCell_)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid())
        return;
    beforePress_ = cursor_;
    leftPressOnCell_ = true;
    dragPos_ = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ShiftModifier) {
        cursor_.endCol = at.column();
        cursor_.endRow = at.row();
    } else {
        cursor_ = Cursor{at.column(), at.row(), at.column(), at.row(), at.column(), at.row()};
    }
    // A half-visible cell that scrolled into view under the pointer would put
    // another cell there for the rest of the gesture (a drag, a double click).
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    ApplyCursor();
    setAutoScroll(scrolls);
}

void StringGrid::DragTo(QPoint pos) {
    dragPos_ = pos;
    int col = 0, row = 0;
    NearestCell(pos, col, row);
    if (col != cursor_.endCol || row != cursor_.endRow) {
        cursor_.endCol = col;
        cursor_.endRow = row;
        ApplyCursor();
    }
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!leftPressOnCell_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    DragTo(pos);
    if (viewport()->rect().contains(pos))
        dragScroll_.stop();
    else if (!dragScroll_.isActive())
        dragScroll_.start();
}

void StringGrid::DragScrollStep() {
    if (!leftPressOnCell_) {
        dragScroll_.stop();
        return;
    }
    const QRect area = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    if (dragPos_.y() < area.top())
        vertical->setValue(vertical->value() - vertical->singleStep());
    else if (dragPos_.y() > area.bottom())
        vertical->setValue(vertical->value() + vertical->singleStep());
    if (dragPos_.x() < area.left())
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
    else if (dragPos_.x() > area.right())
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
    DragTo(dragPos_);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !leftPressOnCell_)
        return;
    leftPressOnCell_ = false;
    dragScroll_.stop();
    emit cellClick();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click arrived as a press just before this;
    // it is no click, so whatever it moved goes back.
    if (leftPressOnCell_) {
        leftPressOnCell_ = false;
        dragScroll_.stop();
        cursor_ = beforePress_;
        ApplyCursor();
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid())
        emit doubleClicked(at);
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = event->key();
    const bool navigation = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                            key == Qt::Key_Right || key == Qt::Key_PageUp ||
                            key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
    if (!navigation || (mods & ~(Qt::ControlModifier | Qt::ShiftModifier))) {
        if (event->matches(QKeySequence::Copy)) {
            QTableView::keyPressEvent(event);
            return;
        }
        // Typing must not move the current cell behind the handlers' back
        // (the view would search for an item by its text).
        event->ignore();
        return;
    }
    event->accept();

    const int lastRow = model_->Rows() - 1;
    const int lastCol = kColumns - 1;
    const int page = std::max(1, viewport()->height() / kRowHeight);
    int col = cursor_.curCol;
    int row = cursor_.curRow;
    switch (key) {
    case Qt::Key_Up:
        row = ctrl ? 0 : row - 1;
        break;
    case Qt::Key_Down:
        row = ctrl ? lastRow : row + 1;
        break;
    case Qt::Key_Left:
        col = ctrl ? 0 : col - 1;
        break;
    case Qt::Key_Right:
        col = ctrl ? lastCol : col + 1;
        break;
    case Qt::Key_PageUp:
        row = ctrl ? 0 : row - page;
        break;
    case Qt::Key_PageDown:
        row = ctrl ? lastRow : row + page;
        break;
    case Qt::Key_Home:
        col = 0;
        if (ctrl)
            row = 0;
        break;
    case Qt::Key_End:
        col = lastCol;
        if (ctrl)
            row = lastRow;
        break;
    default:
        break;
    }
    col = std::clamp(col, 0, lastCol);
    row = std::clamp(row, 0, lastRow);
    if (col == cursor_.curCol && row == cursor_.curRow)
        return;
    MoveCurrent(col, row, shift);
    emit cellClick();
}

void StringGrid::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (!hasFocus() || delta == 0) {
        wheelRemainder_ = 0;
        QTableView::wheelEvent(event);
        return;
    }
    event->accept();
    if ((delta > 0) != (wheelRemainder_ > 0))
        wheelRemainder_ = 0;
    wheelRemainder_ += delta;
    // A notch is 120; finer wheels send parts of it, which add up to steps.
    constexpr int kStep = 120;
    while (wheelRemainder_ >= kStep || wheelRemainder_ <= -kStep) {
        const bool up = wheelRemainder_ > 0;
        wheelRemainder_ += up ? -kStep : kStep;
        const int row = cursor_.curRow + (up ? -1 : 1);
        if (row < 0 || row >= model_->Rows()) {
            wheelRemainder_ = 0;
            return;
        }
        MoveCurrent(cursor_.curCol, row, false);
        emit cellClick();
    }
}

} // namespace platform
