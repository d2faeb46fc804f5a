// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Editing: the memo changes its own lines as a text box does. Each change
// replaces a span of the shown text by new text (MemoShownLines rewrites
// only the lines it touches) and is kept as an undo step: where it happened,
// what it removed and what it inserted, so that undo and redo replace the
// one by the other again. Consecutive typing, and consecutive deleting in
// one direction, merge into one step, as in a Qt text box. Text the program
// appends is no step; it drops the steps, which were made for a text that
// has changed since. The memo's members for this (the keys that edit, the
// input method, cut, paste, undo and redo) are in editing.cpp.

#include "platform/widgets/memo/selection.h"

#include <QString>

namespace platform {

/// How a change may merge into the step before it.
enum class MemoEditKind {
    Other,      ///< never merges
    Typing,     ///< typed text without a line break, after typed text
    DeleteBack, ///< Backspace within a line, before the last one
    DeleteOn,   ///< Delete within a line, where the last one was
};

/// One change the user made: at `at`, `removed` was replaced by `inserted`;
/// the selection before it, to come back to on undo.
struct MemoEditStep {
    MemoPosition at;
    QString removed;
    QString inserted;
    MemoPosition anchorBefore;
    MemoPosition cursorBefore;
    MemoEditKind kind = MemoEditKind::Other;
};

/// Takes `next` into `last` where a Qt text box makes one undo step of the
/// two; false, and `last` unchanged, where not.
bool MergeEditStep(MemoEditStep& last, const MemoEditStep& next);

/// `text` with each "\r\n", "\r", line separator and paragraph separator as
/// "\n", the line break a pasted text may hold in any of these forms.
QString MemoLineBreaks(QString text);

} // namespace platform
