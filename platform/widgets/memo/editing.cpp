// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/editing.h"

#include "platform/widgets/memo/memo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace platform {

bool ChangesText(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    // Ctrl+Alt is AltGr on some keyboards, which types characters.
    if ((ctrl != alt) || (mods & Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool LeaveMemoByTab(QWidget* memo, bool next) {
    QWidget* candidate = memo;
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == memo)
            return false;
        if (memo->isAncestorOf(candidate))
            continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isVisibleTo(memo->window()) &&
            candidate->isEnabled() && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void Memo::StartEditing() {
    if (editor_)
        return;
    ShowNewLines();
    auto* editor = new MemoEditor(this);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setWordWrapMode(QTextOption::NoWrap);
    editor->setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
    editor->setVerticalScrollBarPolicy(verticalScrollBarPolicy());
    editor->setTabChangesFocus(true);
    // Built once, with undo off: the lines are not the user's to undo.
    QTextDocument* doc = editor->document();
    doc->setUndoRedoEnabled(false);
    editor->setPlainText(Text());
    doc->setUndoRedoEnabled(true);
    const auto offset = [doc](Position p) {
        return doc->findBlockByNumber(p.line).position() + p.column;
    };
    QTextCursor cursor(doc);
    cursor.setPosition(offset(anchor_));
    cursor.setPosition(offset(cursor_), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    AdoptEditor(editor);
    editor->setGeometry(rect());
    const bool focused = hasFocus();
    editor_ = editor;
    setTabOrder(this, editor);
    editor->show();
    editor->verticalScrollBar()->setValue(verticalScrollBar()->value());
    editor->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    if (focused)
        editor->setFocus(Qt::OtherFocusReason);
}

void Memo::AppendToDocument(std::size_t from) {
    // Added text is no step the user could undo (switching undo off also
    // drops the steps before it, which would no longer fit the text).
    QTextDocument* doc = editor_->document();
    QString block;
    for (std::size_t i = from; i < shown_; ++i) {
        block += QLatin1Char('\n');
        block += DisplayLine(static_cast<int>(i));
    }
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(block);
    doc->setUndoRedoEnabled(true);
}

void Memo::Forward(QEvent* event) {
    // What the document ignores comes back to the memo, its parent: that copy
    // goes on to the window, not round again.
    if (forwarding_) {
        event->ignore();
        return;
    }
    forwarding_ = true;
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(editor_, copy.get());
    forwarding_ = false;
    event->setAccepted(copy->isAccepted());
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty() && event->preeditString().isEmpty()) {
        event->ignore();
        return;
    }
    StartEditing();
    Forward(event);
}

} // namespace platform
