// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/editing.h"

#include "platform/widgets/memo/memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace platform {

bool MergeEditStep(MemoEditStep& last, const MemoEditStep& next) {
    if (last.kind != next.kind)
        return false;
    switch (next.kind) {
    case MemoEditKind::Typing:
        if (!last.removed.isEmpty() || !next.removed.isEmpty() ||
            MemoEndOf(last.at, last.inserted) != next.at)
            return false;
        last.inserted += next.inserted;
        return true;
    case MemoEditKind::DeleteBack:
        if (MemoEndOf(next.at, next.removed) != last.at)
            return false;
        last.at = next.at;
        last.removed.prepend(next.removed);
        return true;
    case MemoEditKind::DeleteOn:
        if (next.at != last.at)
            return false;
        last.removed += next.removed;
        return true;
    case MemoEditKind::Other:
        break;
    }
    return false;
}

QString MemoLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void Memo::InsertText(const QString& text) {
    Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), MemoLineBreaks(text),
         MemoEditKind::Other);
}

void Memo::Edit(Position from, Position to, const QString& text, MemoEditKind kind) {
    if (from == to && text.isEmpty())
        return;
    MemoEditStep step{from, MemoTextBetween(shownLines_, from, to), text, anchor_, cursor_, kind};
    Replace(from, to, step.removed, text);
    if (undo_.empty() || !MergeEditStep(undo_.back(), step))
        undo_.push_back(std::move(step));
    redo_.clear();
}

void Memo::Replace(Position from, Position to, const QString& removed, const QString& text,
                   std::optional<std::pair<Position, Position>> selection) {
    const Position anchor = anchor_;
    const Position cursor = cursor_;
    shownLines_.StartEditing();
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.front().prepend(DisplayLine(from.line).left(from.column));
    lines.back().append(DisplayLine(to.line).mid(to.column));
    const int count = to.line - from.line + 1;
    shownLines_.Replace(from.line, count, lines);
    offsets_.Replaced(shownLines_, from.line, count, static_cast<int>(lines.size()));
    // Only the new lines can be wider than the widest so far; of many, the
    // one with the most characters stands for them, as for appended lines.
    const auto longest = std::max_element(
        lines.cbegin(), lines.cend(),
        [](const QString& a, const QString& b) { return a.size() < b.size(); });
    MeasureLine(from.line + static_cast<int>(longest - lines.cbegin()));
    anchor_ = cursor_ = MemoEndOf(from, text);
    verticalX_ = -1;
    if (selection) {
        anchor_ = Clamped(selection->first);
        cursor_ = Clamped(selection->second);
    }
    UpdateScrollBars();
    EnsureCursorVisible();
    RestartBlink();
    viewport()->update();
    NotifyChanged(from, removed, text);
    NotifyCursor(anchor, cursor, true);
}

void Memo::Undo() {
    if (undo_.empty())
        return;
    MemoEditStep step = std::move(undo_.back());
    undo_.pop_back();
    // Back to the selection the change was made from.
    Replace(step.at, MemoEndOf(step.at, step.inserted), step.inserted, step.removed,
            std::pair{step.anchorBefore, step.cursorBefore});
    step.kind = MemoEditKind::Other;
    redo_.push_back(std::move(step));
}

void Memo::Redo() {
    if (redo_.empty())
        return;
    MemoEditStep step = std::move(redo_.back());
    redo_.pop_back();
    Replace(step.at, MemoEndOf(step.at, step.removed), step.removed, step.inserted);
    undo_.push_back(std::move(step));
}

void Memo::DeleteTo(Position to, MemoEditKind kind) {
    if (anchor_ != cursor_) {
        Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), QString(),
             MemoEditKind::Other);
        return;
    }
    Edit(std::min(cursor_, to), std::max(cursor_, to), QString(), kind);
}

void Memo::Cut() {
    if (anchor_ == cursor_)
        return;
    CopySelection();
    DeleteTo(cursor_, MemoEditKind::Other);
}

void Memo::Paste() {
    // A text box takes text only.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data != nullptr && data->hasText())
        InsertText(data->text());
}

bool Memo::EditByKey(QKeyEvent* event) {
    const std::pair<QKeySequence::StandardKey, void (Memo::*)()> sequences[] = {
        {QKeySequence::Undo, &Memo::Undo},
        {QKeySequence::Redo, &Memo::Redo},
        {QKeySequence::Cut, &Memo::Cut},
        {QKeySequence::Paste, &Memo::Paste},
    };
    for (const auto& [key, action] : sequences) {
        if (event->matches(key)) {
            (this->*action)();
            return true;
        }
    }
    if (event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord)) {
        DeleteTo(Neighbour(cursor_, event->matches(QKeySequence::DeleteEndOfWord), true),
                 MemoEditKind::Other);
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool plain = !ctrl && !alt && !(mods & Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Backspace: {
        if (!plain)
            return false;
        // One character back, as a text box does it: a pair of surrogates
        // together, a combining mark alone.
        Position to = cursor_;
        if (to.column > 0) {
            const QString line = DisplayLine(to.line);
            --to.column;
            if (to.column > 0 && line.at(to.column).isLowSurrogate() &&
                line.at(to.column - 1).isHighSurrogate())
                --to.column;
        } else if (to.line > 0) {
            to = LineEnd(to.line - 1);
        }
        DeleteTo(to, to.line == cursor_.line ? MemoEditKind::DeleteBack : MemoEditKind::Other);
        return true;
    }
    case Qt::Key_Delete: {
        if (!plain)
            return false;
        const Position to = Neighbour(cursor_, true, false);
        DeleteTo(to, to.line == cursor_.line ? MemoEditKind::DeleteOn : MemoEditKind::Other);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return false;
        InsertText(QStringLiteral("\n"));
        return true;
    default:
        break;
    }
    // Ctrl+Alt is AltGr on some keyboards, which types characters.
    if (ctrl != alt || (mods & Qt::MetaModifier))
        return false;
    // What a Qt text box takes as typed: printable characters, formatting
    // and private-use ones, and a character beyond 16 bits (an emoji) as
    // its surrogate pair.
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (!c.isPrint() && c.category() != QChar::Other_Format &&
        c.category() != QChar::Other_PrivateUse &&
        !(c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()))
        return false;
    // A typed line or paragraph separator breaks the line, as a pasted one
    // does, and is a step of its own, as Return is.
    const QString typed = MemoLineBreaks(text);
    Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), typed,
         typed.contains(QLatin1Char('\n')) ? MemoEditKind::Other : MemoEditKind::Typing);
    return true;
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    // What the input method commits is typed; its preedit text is not shown.
    // A commit may replace characters next to the cursor (a correction): as
    // in a text box, the selection goes first, then those characters, as
    // one undo step with the commit.
    event->accept();
    const QString commit = MemoLineBreaks(event->commitString());
    const bool replaces = event->replacementLength() > 0;
    if ((!replaces && event->replacementStart() == 0) || anchor_.line != cursor_.line) {
        if (!commit.isEmpty())
            Edit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), commit,
                 MemoEditKind::Other);
        return;
    }
    if (!replaces && commit.isEmpty())
        return;
    const QString line = DisplayLine(cursor_.line);
    const int start = std::min(anchor_.column, cursor_.column);
    const int end = std::max(anchor_.column, cursor_.column);
    QString rest = line;
    rest.remove(start, end - start);
    // The characters to replace, in the line without the selection, and
    // the same places in the line as it is.
    const int size = static_cast<int>(rest.size());
    const int from = std::clamp(start + event->replacementStart(), 0, size);
    const int to = std::clamp(from + event->replacementLength(), from, size);
    const auto before = [&](int at) { return at <= start ? at : at + end - start; };
    const int first = std::min(from, start);
    const int last = std::max(before(to), end);
    const QString result = rest.left(from) + commit + rest.mid(to);
    const QString inserted = result.mid(first, result.size() - (line.size() - last) - first);
    const int row = cursor_.line;
    Edit({row, first}, {row, last}, inserted, MemoEditKind::Other);
    // The edit leaves the cursor behind the commit and what stood between it
    // and the cursor; a replacement behind the cursor leaves it where it was.
    if (from > start)
        SetCursorPosition({row, start});
}

} // namespace platform
