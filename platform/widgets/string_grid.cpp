// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/string_grid.h"

#include "platform/core/bulk_memory.h"
#include "platform/core/errors.h"
#include "platform/widgets/display.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void BadIndex() {
    throw Error("Gitterindex außerhalb des gültigen Bereichs");
}

using grid_detail::Place;
using grid_detail::Slot;

// The texts of one column back to back, in blocks that never move, so that a
// view of a text stays valid while others are added. An offset names its
// block's memory through the 2 MiB slot it falls in (a block takes one slot
// or, for a text longer than that, several), so finding a text costs one
// lookup and no search. Blocks double from 4 KiB, so a small grid stays
// small, up to a huge page, which comes with one page fault.
class TextStore {
public:
    std::string_view View(Place place) const {
        if (place.length == 0)
            return {};
        return {At(place.offset), place.length};
    }

    char* At(std::uint32_t offset) const { return grid_detail::At(slots_.data(), offset); }

    /// Valid until the next text is added.
    const Slot* Slots() const { return slots_.data(); }

    /// Copies `text` to the end; `text` may lie in this store.
    Place Add(std::string_view text) {
        if (text.empty())
            return {};
        if (text.size() > free_)
            NewBlock(text.size());
        const Place place{static_cast<std::uint32_t>(end_),
                          static_cast<std::uint32_t>(text.size())};
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
        end_ += text.size();
        free_ -= text.size();
        added_ += text.size();
        return place;
    }

    /// Makes room for `bytes` more at the end (up to a limit well inside
    /// what the offsets reach), so that texts added up to that size come
    /// from one block.
    void Reserve(std::size_t bytes) {
        bytes = std::min(bytes, kMaxReserve);
        if (bytes > free_)
            NewBlock(bytes);
    }

    /// The bytes of every text added, those no cell shows any longer included.
    std::size_t Added() const { return added_; }

private:
    static constexpr unsigned kSlotBits = grid_detail::kSlotBits;
    static constexpr std::size_t kSlot = std::size_t{1} << kSlotBits;
    static constexpr std::size_t kFirstBlock = 4096;
    // What a 32-bit offset reaches.
    static constexpr std::size_t kMaxSlots = (std::size_t{1} << 32) / kSlot;
    static constexpr std::size_t kMaxReserve = std::size_t{1} << 30;

    void NewBlock(std::size_t atLeast) {
        std::size_t size = blocks_.empty() ? kFirstBlock : std::min(lastSize_ * 2, kSlot);
        size = std::max(size, atLeast);
        const std::size_t room = BulkCapacity(size);
        const std::size_t taken = (room + kSlot - 1) / kSlot;
        if (taken > kMaxSlots - slots_.size())
            throw std::length_error("Gitterspalte zu lang");
        const std::size_t first = slots_.size() * kSlot;
        blocks_.emplace_back(size);
        slots_.insert(slots_.end(), taken, Slot{blocks_.back().data(), first});
        next_ = blocks_.back().data();
        end_ = first;
        free_ = room;
        lastSize_ = size;
    }

    std::vector<BulkBlock> blocks_;
    std::vector<Slot> slots_; ///< the memory of each 2 MiB of offsets
    char* next_ = nullptr;    ///< where the next text goes
    std::size_t end_ = 0;     ///< its offset
    std::size_t free_ = 0;    ///< the bytes left in the last block
    std::size_t lastSize_ = 0;
    std::size_t added_ = 0;
};

// Paints a cell exactly as the standard delegate does under a style that
// leaves item view cells to QCommonStyle (Fusion, the style this toolkit picks
// without a desktop's own), but lays its text out once: the standard way lays
// it out three times, for the text's size, for its elision and for drawing,
// and that was most of a cell's cost. What the short way does not know goes
// the standard way: another style, a cell with the focus frame, a text too
// wide for its cell (elided), anything an item may carry beyond a text.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        if (style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The standard way from here, with the cell already prepared: what
        // QStyledItemDelegate::paint does after preparing it itself.
        const auto standard = [&] {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        };
        if (!IsPlain(opt)) {
            standard();
            return;
        }
        // As QCommonStyle's item text: inside the focus frame's margin, one
        // unwrapped line, placed by its bounding box.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextLayout layout;
        if (!opt.text.isEmpty()) {
            QTextOption textOption;
            textOption.setWrapMode(QTextOption::ManualWrap);
            textOption.setTextDirection(opt.direction);
            textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
            layout.setTextOption(textOption);
            layout.setFont(opt.font);
            layout.setText(opt.text);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
            const bool oneLine = !layout.createLine().isValid();
            layout.endLayout();
            if (!oneLine || line.naturalTextWidth() > textRect.width()) {
                standard();
                return;
            }
        }

        painter->save();
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (!opt.text.isEmpty()) {
            QPalette::ColorGroup group =
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                         ? QPalette::HighlightedText
                                                         : QPalette::Text));
            const QRect placed =
                QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                    layout.boundingRect().size().toSize(), textRect);
            layout.draw(painter, QPointF(textRect.x(), placed.top()));
        }
        painter->restore();
    }

private:
    static bool IsPlain(const QStyleOptionViewItem& opt) {
        constexpr QStyleOptionViewItem::ViewItemFeatures kBeyondText =
            QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
            QStyleOptionViewItem::HasDecoration;
        return !(opt.features & kBeyondText) &&
               !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing));
    }
};

} // namespace

void CellText::Assign(std::string_view text) {
    if (text.size() <= room_) {
        if (!text.empty())
            std::memmove(data_, text.data(), text.size());
        size_ = text.size();
        return;
    }
    spare_.assign(text.data(), text.size());
    data_ = spare_.data();
    size_ = room_ = spare_.size();
}

// The rows shown are [0, rows_); the stored rows may reach past them,
// holding texts written ahead of the row count. Inside a batch the grid may
// hold more rows (target_) than the view has been told of (rows_), and the
// view has not yet heard of the changed cells in rows [dirtyFirst_,
// dirtyLast_] of columns [dirtyColFirst_, dirtyColLast_];
// Flush() tells it.
class StringGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : StringGrid::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return ToDisplayLine(Cell(index.column(), index.row()));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    int Rows() const { return target_; }

    void SetRows(int rows) {
        if (rows > target_) {
            if (batches_ > 0) {
                target_ = rows;
                return;
            }
            beginInsertRows({}, rows_, rows - 1);
            rows_ = target_ = rows;
            endInsertRows();
        } else if (rows < target_) {
            if (rows >= rows_) {
                // Only rows the view has not heard of go.
                target_ = rows;
                CutCells(rows);
                return;
            }
            beginRemoveRows({}, rows, rows_ - 1);
            rows_ = target_ = rows;
            CutCells(rows);
            endRemoveRows();
            dirtyLast_ = std::min(dirtyLast_, rows_ - 1);
            if (dirtyLast_ < dirtyFirst_)
                dirtyFirst_ = dirtyLast_ = -1;
        }
    }

    std::string_view Cell(int col, int row) const {
        if (col < 0 || col >= StringGrid::kColumns || row < 0)
            return {};
        const auto c = static_cast<std::size_t>(col);
        const auto r = static_cast<std::size_t>(row);
        return r < places_.size() ? columns_[c].store.View(places_[r][c]) : std::string_view();
    }

    void SetCell(int col, int row, std::string_view text) {
        const auto c = static_cast<std::size_t>(col);
        Column& column = columns_[c];
        const auto r = static_cast<std::size_t>(row);
        if (r >= places_.size()) {
            if (text.empty())
                return;
            places_.resize(r + 1);
        }
        Place& place = places_[r][c];
        if (column.store.View(place) == text)
            return;
        Put(column, place, text);
        Changed(col, row);
    }

    void SetRow(int row, std::string_view left, std::string_view right) {
        const auto r = static_cast<std::size_t>(row);
        if (r == places_.size() && row >= rows_) {
            // A row after the last one written, which the view has not heard
            // of: nothing to compare, nothing to tell but the new count.
            Row& place = places_.emplace_back();
            if (!left.empty())
                Put(columns_[0], place[0], left);
            if (!right.empty())
                Put(columns_[1], place[1], right);
        } else {
            SetCell(0, row, left);
            SetCell(1, row, right);
        }
        if (row >= target_)
            SetRows(row + 1);
    }

    void EditCell(int col, int row, const std::function<bool(CellText&)>& edit) {
        const auto c = static_cast<std::size_t>(col);
        const auto r = static_cast<std::size_t>(row);
        if (r >= places_.size()) {
            // Not stored yet: SetCell decides whether the result needs a place.
            CellText text(nullptr, 0, spare_);
            if (edit(text))
                SetCell(col, row, text.Bytes());
            return;
        }
        if (Edit(columns_[c], places_[r][c], edit))
            Changed(col, row);
    }

    // StringGrid::EditColumn walks the shown rows that have a place; the
    // rows changed are noted once, as a range, when it ends: a column of
    // 100,000 cells would otherwise spend a fifth of its cut on the
    // bookkeeping.
    grid_detail::ColumnWalk Walk(int col) {
        return {places_.data(), std::min(places_.size(), static_cast<std::size_t>(target_)),
                columns_[static_cast<std::size_t>(col)].store.Slots(), &spare_};
    }

    const Slot* StoreGrown(int col, std::size_t row, std::string_view text) {
        Column& column = columns_[static_cast<std::size_t>(col)];
        Put(column, places_[row][static_cast<std::size_t>(col)], text);
        return column.store.Slots();
    }

    void EndWalk(int col, std::size_t shortened, std::size_t first, std::size_t last) {
        columns_[static_cast<std::size_t>(col)].live -= shortened;
        if (first <= last)
            ChangedRows(col, static_cast<int>(first), static_cast<int>(last));
    }

    // The rows shown from `from` on that have no place yet read "".
    void EditRowsWithoutPlace(int col, std::size_t from,
                              const std::function<bool(CellText&)>& edit) {
        for (auto r = static_cast<int>(from); r < target_; ++r)
            EditCell(col, r, edit);
    }

    void Reserve(int rows, std::size_t bytesPerColumn) {
        if (rows > 0)
            places_.reserve(static_cast<std::size_t>(rows));
        for (Column& column : columns_)
            column.store.Reserve(bytesPerColumn);
    }

    void BeginBatch() { ++batches_; }
    void EndBatch() {
        if (--batches_ == 0)
            Flush();
    }

    /// Tells the view of the rows and cells it has not heard of yet.
    void Flush() {
        if (target_ > rows_) {
            beginInsertRows({}, rows_, target_ - 1);
            rows_ = target_;
            endInsertRows();
        }
        if (dirtyFirst_ >= 0) {
            // Only the columns changed: the view repaints what the range
            // covers, and a cut of the left column leaves the right one be.
            const QModelIndex first = index(dirtyFirst_, dirtyColFirst_);
            const QModelIndex last = index(dirtyLast_, dirtyColLast_);
            dirtyFirst_ = dirtyLast_ = -1;
            emit dataChanged(first, last, {Qt::DisplayRole});
        }
    }

private:
    struct Column {
        TextStore store;
        std::size_t live = 0; ///< the bytes of the texts its places name
    };
    using Row = grid_detail::Row;
    static_assert(std::tuple_size_v<Row> == StringGrid::kColumns);

    // Writes a text no longer than the place's where the old one lies, and a
    // longer one at the end of the store.
    static void Put(Column& column, Place& place, std::string_view text) {
        if (text.size() <= place.length) {
            if (!text.empty())
                std::memmove(column.store.At(place.offset), text.data(), text.size());
            column.live -= place.length - text.size();
            place.length = static_cast<std::uint32_t>(text.size());
            return;
        }
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("Gittertext zu lang");
        const Place added = column.store.Add(text);
        column.live += added.length - place.length;
        place = added;
    }

    // Runs `edit` over a stored cell's bytes where they lie; returns whether
    // it changed them.
    bool Edit(Column& column, Place& place, const std::function<bool(CellText&)>& edit) {
        char* const where = place.length == 0 ? nullptr : column.store.At(place.offset);
        CellText text(where, place.length, spare_);
        if (!edit(text))
            return false;
        if (text.data_ == where) {
            column.live -= place.length - text.size_;
            place.length = static_cast<std::uint32_t>(text.size_);
        } else {
            Put(column, place, text.Bytes());
        }
        return true;
    }

    // Tells the view of a changed cell now, or when the batch ends.
    void Changed(int col, int row) { ChangedRows(col, row, row); }

    // The same for the cells of rows first..last in one column.
    void ChangedRows(int col, int first, int last) {
        last = std::min(last, rows_ - 1); // the view reads the others when it hears of them
        if (last < first)
            return;
        if (batches_ > 0) {
            if (dirtyFirst_ < 0) {
                dirtyFirst_ = first;
                dirtyLast_ = last;
                dirtyColFirst_ = dirtyColLast_ = col;
                return;
            }
            dirtyFirst_ = std::min(dirtyFirst_, first);
            dirtyLast_ = std::max(dirtyLast_, last);
            dirtyColFirst_ = std::min(dirtyColFirst_, col);
            dirtyColLast_ = std::max(dirtyColLast_, col);
            return;
        }
        emit dataChanged(index(first, col), index(last, col), {Qt::DisplayRole});
    }

    // Drops the cells from row `rows` on. Once most of a store's bytes are
    // texts no cell shows (cut off, rewritten longer elsewhere, or shortened),
    // the texts kept move to a store of their own size and the old one goes.
    void CutCells(int rows) {
        const auto kept = static_cast<std::size_t>(rows);
        for (std::size_t r = kept; r < places_.size(); ++r) {
            for (std::size_t c = 0; c < columns_.size(); ++c)
                columns_[c].live -= places_[r][c].length;
        }
        if (places_.size() > kept)
            places_.resize(kept);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            Column& column = columns_[c];
            if (column.live < column.store.Added() - column.live) {
                TextStore packed;
                packed.Reserve(column.live);
                for (Row& row : places_)
                    row[c] = packed.Add(column.store.View(row[c]));
                column.store = std::move(packed);
            }
        }
    }

    int rows_ = 1;   ///< the rows the view knows
    int target_ = 1; ///< the rows the grid has; more than rows_ only inside a batch
    int batches_ = 0;
    int dirtyFirst_ = -1, dirtyLast_ = -1;
    int dirtyColFirst_ = 0, dirtyColLast_ = 0; ///< only while dirtyFirst_ >= 0
    std::array<Column, StringGrid::kColumns> columns_;
    // A table of 100,000 rows is over a megabyte of places: in huge pages
    // they cost a page fault or two instead of one every 256 rows.
    std::vector<Row, BulkAllocator<Row>> places_;
    std::string spare_; ///< an edit's text that outgrew its place
};

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
    setItemDelegate(new CellDelegate(this));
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

void StringGrid::EditCell(int col, int row, const std::function<bool(CellText&)>& edit) {
    if (col < 0 || col >= kColumns || row < 0)
        BadIndex();
    model_->EditCell(col, row, edit);
}

grid_detail::ColumnWalk StringGrid::StartColumnEdit(int col) {
    if (col < 0 || col >= kColumns)
        BadIndex();
    return model_->Walk(col);
}

const grid_detail::Slot* StringGrid::StoreGrown(int col, std::size_t row, std::string_view text) {
    return model_->StoreGrown(col, row, text);
}

void StringGrid::EndColumnEdit(int col, std::size_t shortened, std::size_t first,
                               std::size_t last) {
    model_->EndWalk(col, shortened, first, last);
}

void StringGrid::EditRowsWithoutPlace(int col, std::size_t from,
                                      const std::function<bool(CellText&)>& edit) {
    model_->EditRowsWithoutPlace(col, from, edit);
}

void StringGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() ||
        topLeft.model() != model_ || bottomRight.model() != model_) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // What the view does for a range beyond the repaint: the grid has no
    // editors, and its size does not follow its contents, so what is left is
    // telling a screen reader.
    const QRect changed = visualRect(topLeft).united(visualRect(bottomRight));
    const QRect shown = changed.intersected(viewport()->rect());
    if (!shown.isEmpty())
        viewport()->update(shown);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void StringGrid::ReserveRows(int rows, std::size_t bytesPerColumn) {
    model_->Reserve(rows, bytesPerColumn);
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
