// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/shown_lines.h"

#include "platform/widgets/display.h"
#include "platform/widgets/memo/line_store.h"

#include <algorithm>
#include <utility>

namespace platform {

QString MemoShownLines::Display(int row) const {
    if (!editing_)
        return ToDisplayLine(store_[static_cast<std::size_t>(row)]);
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    // The index counts in texts_ for an edited row and in the store for any other, so the flag
    // must be read first.
    return entry.edited ? texts_[entry.index] : ToDisplayLine(store_[entry.index]);
}

int MemoShownLines::RowOf(std::size_t line) const {
    if (line >= storeShown_)
        return -1;
    if (!editing_)
        return static_cast<int>(line);
    // Later lines stand further down; most are asked for near the end.
    for (std::size_t i = rows_.size(); i-- > 0;) {
        const Row& entry = rows_[i];
        if (!entry.edited && entry.index <= line)
            return entry.index == line ? static_cast<int>(i) : -1;
    }
    return -1;
}

void MemoShownLines::ShowUpTo(std::size_t count) {
    if (editing_) {
        // Starts at the old storeShown_, so it must run before that is raised; otherwise the new
        // lines would get no rows.
        for (std::size_t i = storeShown_; i < count; ++i)
            rows_.push_back({static_cast<std::uint32_t>(i), false});
    }
    storeShown_ = std::max(storeShown_, count);
}

void MemoShownLines::StartEditing() {
    if (editing_)
        return;
    editing_ = true;
    rows_.clear();
    rows_.reserve(storeShown_ + 1);
    for (std::size_t i = 0; i < storeShown_; ++i)
        rows_.push_back({static_cast<std::uint32_t>(i), false});
    if (rows_.empty()) {
        // The row names slot 0, which this text takes because texts_ is empty until editing
        // starts.
        texts_.emplace_back();
        rows_.push_back({0, true});
    }
}

void MemoShownLines::Replace(int first, int count, const QStringList& lines) {
    const auto from = rows_.begin() + first;
    const auto to = from + count;
    // The replaced rows' texts make room for the new ones.
    for (auto it = from; it != to; ++it) {
        if (it->edited) {
            // The slot is emptied, not erased, since erasing would shift the texts that other rows
            // name by index.
            texts_[it->index] = QString();
            freeTexts_.push_back(it->index);
        }
    }
    std::vector<Row> added;
    added.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) {
        std::uint32_t slot;
        if (!freeTexts_.empty()) {
            slot = freeTexts_.back();
            freeTexts_.pop_back();
            texts_[slot] = line;
        } else {
            slot = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back(line);
        }
        added.push_back({slot, true});
    }
    // With as many lines as before, as when typing within one line, the rows below need not move.
    if (added.size() == static_cast<std::size_t>(count)) {
        std::copy(added.begin(), added.end(), from);
        return;
    }
    // erase makes `from` and `to` invalid; the iterator it returns marks where the new rows go.
    const auto at = rows_.erase(from, to);
    rows_.insert(at, added.begin(), added.end());
}

void MemoShownLines::Clear() {
    storeShown_ = 0;
    editing_ = false;
    rows_ = {};
    texts_ = {};
    // Must be emptied along with texts_, or a later Replace would take a slot that no longer
    // exists.
    freeTexts_ = {};
}

} // namespace platform
