// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/selection.h"

#include "platform/widgets/memo/memo.h"
#include "platform/widgets/memo/shown_lines.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace platform {

QString MemoTextBetween(const MemoShownLines& lines, MemoPosition from, MemoPosition to) {
    QString text;
    for (int i = from.line; i <= to.line && i < lines.Count(); ++i) {
        const QString line = lines.Display(i);
        const qsizetype start = i == from.line ? from.column : 0;
        const qsizetype end = i == to.line ? to.column : line.size();
        text += line.mid(start, end - start);
        if (i < to.line)
            text += QLatin1Char('\n');
    }
    return text;
}

MemoPosition MemoEndOf(MemoPosition at, const QString& text) {
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0)
        return {at.line, at.column + static_cast<int>(text.size())};
    return {at.line + static_cast<int>(text.count(QLatin1Char('\n'))),
            static_cast<int>(text.size() - lastBreak - 1)};
}

QString Memo::SelectedText() const {
    return MemoTextBetween(shownLines_, std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

void Memo::SelectAll() {
    if (ShownCount() == 0)
        return;
    const Position anchor = anchor_;
    const Position cursor = cursor_;
    anchor_ = Position{};
    const int last = ShownCount() - 1;
    cursor_ = Position{last, static_cast<int>(DisplayLine(last).size())};
    viewport()->update();
    NotifyCursor(anchor, cursor);
}

void Memo::OfferPrimarySelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void Memo::CopySelection() const {
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void Memo::SetCursorPosition(Position position, bool keepAnchor) {
    const Position anchor = anchor_;
    const Position cursor = cursor_;
    cursor_ = Clamped(position);
    if (!keepAnchor)
        anchor_ = cursor_;
    EnsureCursorVisible();
    RestartBlink();
    viewport()->update();
    NotifyCursor(anchor, cursor);
}

Memo::Position Memo::Clamped(Position position) const {
    if (ShownCount() == 0)
        return {};
    const int line = std::clamp(position.line, 0, ShownCount() - 1);
    const int length = static_cast<int>(DisplayLine(line).size());
    return {line, std::clamp(position.column, 0, length)};
}

} // namespace platform
