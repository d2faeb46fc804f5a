// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/memo.h"

#include "platform/widgets/display.h"
#include "platform/widgets/memo/accessible.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <utility>

namespace platform {

Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallMemoAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    UpdateScrollBars();
}

Memo::~Memo() = default;

void Memo::ClearLines() {
    const int removed = AccessibleLength();
    if (editor_) {
        QPlainTextEdit* editor = std::exchange(editor_, nullptr);
        const bool focused = editor->hasFocus();
        editor->hide();
        editor->deleteLater();
        if (focused)
            setFocus(Qt::OtherFocusReason);
    }
    lines_.Clear();
    offsets_.Clear();
    shown_ = 0;
    contentWidth_ = 0;
    anchor_ = cursor_ = Position{};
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
    if (shown_ >= lines_.Size())
        return;
    const std::size_t from = shown_;
    shown_ = lines_.Size();
    if (editor_)
        AppendToDocument(from);
    // The widest line is nearly always the one with the most bytes or the
    // one that may show the most characters; the lines that prove wider
    // still correct the width as they come into view.
    MeasureLine(static_cast<int>(lines_.Longest()));
    MeasureLine(static_cast<int>(lines_.Widest()));
    UpdateScrollBars();
    viewport()->update();
    NotifyShown(from);
}

QString Memo::Text() const {
    if (editor_)
        return editor_->toPlainText();
    QString text;
    for (int i = 0; i < ShownCount(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += DisplayLine(i);
    }
    return text;
}

QString Memo::DisplayLine(int index) const {
    return ToDisplayLine(lines_[static_cast<std::size_t>(index)]);
}

} // namespace platform
