// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The switch to editing: the memo draws its lines until the user's first
// change, which builds a text document from them once, with the selection
// and the scrolled place carried over; from then on the document answers and
// the memo forwards its keys to it. Text the program adds later is appended
// off the undo stack. The memo's members for this (StartEditing,
// AppendToDocument, Forward, and its input-method event) are in editing.cpp.

#include <QPlainTextEdit>

class QKeyEvent;

namespace platform {

/// True for a key that changes the text of a text box (typing, Backspace,
/// Delete, Return, paste, cut); moving, selecting and copying never do.
bool ChangesText(const QKeyEvent* event);

/// Tab and Backtab from the document leave `memo` the way they leave it
/// before editing, whatever place the document took in the focus chain:
/// the focus goes to the next (or previous) control outside the memo. False
/// when there is none.
bool LeaveMemoByTab(QWidget* memo, bool next);

/// The document that takes over at the user's first change, a child of the
/// memo covering it. It leaves by Tab the way the memo does.
class MemoEditor : public QPlainTextEdit {
public:
    explicit MemoEditor(QWidget* memo) : QPlainTextEdit(memo), memo_(memo) {}

protected:
    bool focusNextPrevChild(bool next) override { return LeaveMemoByTab(memo_, next); }

private:
    QWidget* memo_;
};

} // namespace platform
