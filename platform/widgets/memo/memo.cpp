// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/memo.h"

#include "platform/widgets/memo/accessible.h"

#include <QMetaObject>
#include <QScrollBar>

namespace platform {

Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallMemoAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area lays its bars out again, queued, after every change of
    // a bar's range, and each time it raises both bars' containers, which
    // repaints them and what lies under them: a second paint of both scroll
    // bars after every preview, for a layout that has not changed. The layout
    // depends on a range only through whether the bar has anything to
    // scroll, so UpdateScrollBars asks for it when that flips. Should the
    // connection not be found, the scroll area keeps doing it its own way.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    UpdateScrollBars();
}

Memo::~Memo() = default;

void Memo::ClearLines() {
    const int removed = AccessibleLength();
    shownLines_.Clear();
    lines_.Clear();
    offsets_.Clear();
    undo_.clear();
    redo_.clear();
    contentWidth_ = 0;
    lineHeight_ = 0; // the next lines may need no taller rows
    anchor_ = cursor_ = Position{};
    verticalX_ = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    NotifyRemoved(removed);
}

void Memo::ReserveLines(std::size_t count) {
    lines_.Reserve(count);
}

void Memo::AppendLine(std::string_view line) {
    lines_.Append(line);
    if (!showQueued_) {
        showQueued_ = true;
        QMetaObject::invokeMethod(this, &Memo::ShowNewLines, Qt::QueuedConnection);
    }
}

void Memo::SetText(const QString& text) {
    ClearLines();
    for (const QString& line : text.split(QLatin1Char('\n')))
        AppendLine(line.toStdString());
    ShowNewLines();
}

void Memo::ShowNewLines() {
    showQueued_ = false;
    if (shownLines_.StoreShown() >= lines_.Size())
        return;
    const int first = ShownCount();
    const std::size_t firstNew = shownLines_.StoreShown();
    shownLines_.ShowUpTo(lines_.Size());
    if (IsEditing()) {
        // Added lines are no step to undo, and the steps so far were made
        // for a text that has since changed.
        undo_.clear();
        redo_.clear();
    }
    MeasureLikelyWidest(firstNew);
    UpdateScrollBars();
    viewport()->update();
    NotifyShown(first);
}

QString Memo::Text() const {
    QString text;
    for (int i = 0; i < ShownCount(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += DisplayLine(i);
    }
    return text;
}

} // namespace platform
