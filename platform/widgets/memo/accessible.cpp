// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/accessible.h"

#include "platform/widgets/memo/memo.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace platform {

namespace {

QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("platform::Memo") && object && object->isWidgetType())
        return new MemoAccessible(static_cast<Memo*>(object));
    return nullptr;
}

} // namespace

void InstallMemoAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

MemoAccessible::MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MemoAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return memo()->Text();
    return QAccessibleWidget::text(type);
}

QAccessible::State MemoAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.editable = true;
    s.selectableText = true;
    return s;
}

void MemoAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    if (index != 0 || selectionCount() == 0)
        return;
    const auto [from, to] = Range();
    *start = from;
    *end = to;
}

int MemoAccessible::selectionCount() const {
    const auto [from, to] = Range();
    return from != to ? 1 : 0;
}

void MemoAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void MemoAccessible::removeSelection(int) {
    setCursorPosition(cursorPosition());
}

void MemoAccessible::setSelection(int, int start, int end) {
    if (QPlainTextEdit* editor = memo()->editor_) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        return;
    }
    memo()->SetCursorPosition(PositionOf(start));
    memo()->SetCursorPosition(PositionOf(end), true);
}

int MemoAccessible::cursorPosition() const {
    if (const QPlainTextEdit* editor = memo()->editor_)
        return editor->textCursor().position();
    return OffsetOf(memo()->CursorPosition());
}

void MemoAccessible::setCursorPosition(int position) {
    setSelection(0, position, position);
}

QString MemoAccessible::text(int start, int end) const {
    return memo()->Text().mid(start, end - start);
}

int MemoAccessible::characterCount() const {
    return static_cast<int>(memo()->Text().size());
}

QRect MemoAccessible::characterRect(int) const {
    return {};
}

int MemoAccessible::offsetAtPoint(const QPoint&) const {
    return -1;
}

void MemoAccessible::scrollToSubstring(int start, int) {
    setCursorPosition(start);
}

QString MemoAccessible::attributes(int offset, int* start, int* end) const {
    *start = *end = offset;
    return {};
}

Memo* MemoAccessible::memo() const {
    return static_cast<Memo*>(widget());
}

std::pair<int, int> MemoAccessible::Range() const {
    if (const QPlainTextEdit* editor = memo()->editor_) {
        const QTextCursor cursor = editor->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd()};
    }
    const int a = OffsetOf(memo()->AnchorPosition());
    const int c = OffsetOf(memo()->CursorPosition());
    return {std::min(a, c), std::max(a, c)};
}

int MemoAccessible::OffsetOf(MemoPosition position) const {
    int offset = 0;
    for (int i = 0; i < position.line; ++i)
        offset += static_cast<int>(memo()->DisplayLine(i).size()) + 1;
    return offset + position.column;
}

MemoPosition MemoAccessible::PositionOf(int offset) const {
    const int count = memo()->ShownCount();
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(memo()->DisplayLine(i).size());
        if (offset <= length)
            return {i, std::max(offset, 0)};
        offset -= length + 1;
    }
    return {count, 0}; // clamped to the end by the memo
}

void Memo::Changed() {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace platform
