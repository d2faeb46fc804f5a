// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines the memo shows, as the view, the selection and the accessible
// interface read them. Until the user's first change they are the store's
// shown lines, decoded on demand. The first change builds an index with one
// small entry a line, each naming a line of the store or a text the user
// made; from then on an edit replaces only the entries of the lines it
// touches, so that neither the first keystroke nor any later one costs the
// whole text. Store lines shown later are appended to the index.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class MemoLines;

class MemoShownLines {
public:
    explicit MemoShownLines(const MemoLines& store) : store_(store) {}

    /// The lines shown, edited ones included.
    int Count() const {
        return editing_ ? static_cast<int>(rows_.size()) : static_cast<int>(storeShown_);
    }
    /// Line `row` (0 <= row < Count()) as shown: its display form
    /// (ToDisplayLine) or the text the user made of it.
    QString Display(int row) const;
    /// How many of the store's lines are shown (edited or not).
    std::size_t StoreShown() const { return storeShown_; }
    /// True from the first change until Clear.
    bool Editing() const { return editing_; }
    /// The row that shows store line `line`; -1 when it is not shown as it
    /// is (not yet shown, or edited).
    int RowOf(std::size_t line) const;

    /// Shows the store's lines up to `count` (exclusive) below the others.
    void ShowUpTo(std::size_t count);
    /// Builds the index of rows; the text does not change. An empty memo
    /// gets one empty line, as a text box always has one.
    void StartEditing();
    /// Replaces rows [first, first + count) by `lines`, texts the user made
    /// (at least one); only while editing.
    void Replace(int first, int count, const QStringList& lines);
    /// Forgets the shown lines and the edits; call it before the store is
    /// cleared.
    void Clear();

private:
    /// An entry of the index: a store line, or texts_[index] when edited.
    struct Row {
        std::uint32_t index;
        bool edited;
    };

    const MemoLines& store_;
    std::size_t storeShown_ = 0;
    bool editing_ = false;
    std::vector<Row> rows_;
    std::vector<QString> texts_;
    std::vector<std::uint32_t> freeTexts_; ///< slots of texts_ no row names
};

} // namespace platform
