// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/selection.h"

#include "platform/widgets/memo/memo.h"
#include "platform/widgets/memo/shown_lines.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace platform {

namespace {

// `column` moved back to the start of the grapheme it is inside of.
int CaretColumn(const QString& line, int column) {
    // Below U+0300 no character joins the one before it, and most names
    // are made of such; the others take a look at the whole line.
    if (column <= 0 || column >= line.size() || line.at(column).unicode() < 0x300)
        return column;
    // In an "e" followed by U+0301 and "x", column 1 falls between the letter and its accent, so
    // it goes back to 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(column);
    return finder.isAtBoundary() ? column : static_cast<int>(finder.toPreviousBoundary());
}

} // namespace

// Takes a slice of each line: the first starts at from.column, the last ends at to.column, those
// between are whole. From {0, 2} to {2, 1} over "abcd", "ef", "ghi" this gives "cd\nef\ng".
QString MemoTextBetween(const MemoShownLines& lines, MemoPosition from, MemoPosition to) {
    QString text;
    for (int i = from.line; i <= to.line && i < lines.Count(); ++i) {
        const QString line = lines.Display(i);
        const qsizetype start = i == from.line ? from.column : 0;
        const qsizetype end = i == to.line ? to.column : line.size();
        text += line.mid(start, end - start);
        // A range that ends at column 0 of the next line still gets its break: {0, 0} to {1, 0}
        // over "ab" gives "ab\n".
        if (i < to.line)
            text += QLatin1Char('\n');
    }
    return text;
}

MemoPosition MemoEndOf(MemoPosition at, const QString& text) {
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0)
        return {at.line, at.column + static_cast<int>(text.size())};
    // After a break at.column no longer counts: "ab\ncde" inserted at {3, 5} ends at {4, 3}.
    return {at.line + static_cast<int>(text.count(QLatin1Char('\n'))),
            static_cast<int>(text.size() - lastBreak - 1)};
}

QString Memo::SelectedText() const {
    // The anchor lies behind the cursor when the selection was made backwards; places compare by
    // line, then column.
    return MemoTextBetween(shownLines_, std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

void Memo::SelectAll() {
    if (ShownCount() == 0)
        return;
    // The old places are kept because NotifyCursor reports the move from them.
    const Position anchor = anchor_;
    const Position cursor = cursor_;
    verticalX_ = -1;
    anchor_ = Position{};
    const int last = ShownCount() - 1;
    cursor_ = LineEnd(last);
    viewport()->update();
    NotifyCursor(anchor, cursor);
}

void Memo::OfferPrimarySelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without the first test a mere cursor move would replace the primary selection by empty text.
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
    // Clamped before the anchor takes it over, so both ends stay valid places.
    cursor_ = Clamped(position);
    verticalX_ = -1;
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
    // The column is held to the line that results: {99, 4} in three lines, the last "ab", becomes
    // {2, 2}. With no lines the upper bound would be -1, hence the return above.
    const int line = std::clamp(position.line, 0, ShownCount() - 1);
    const QString text = DisplayLine(line);
    return {line, CaretColumn(text, std::clamp(position.column, 0, static_cast<int>(text.size())))};
}

} // namespace platform
