// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo.h"

#include "platform/widgets/display.h"

#include <QMetaObject>
#include <QTextDocument>

namespace platform {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void Memo::Clear() {
    lines_.clear();
    shown_ = 0;
    clear();
}

void Memo::Add(const std::string& line) {
    lines_.push_back(line);
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &Memo::Flush, Qt::QueuedConnection);
    }
}

void Memo::Flush() {
    flushQueued_ = false;
    if (shown_ >= lines_.size())
        return;
    QTextDocument* doc = document();
    QString block;
    // appendPlainText starts a new block only in a document with characters;
    // one that holds nothing but the empty line shown before needs its own.
    if (shown_ > 0 && doc->isEmpty())
        block += QLatin1Char('\n');
    for (std::size_t i = shown_; i < lines_.size(); ++i) {
        if (i != shown_)
            block += QLatin1Char('\n');
        block += ToDisplayLine(lines_[i]);
    }
    shown_ = lines_.size();
    // Programmatic text is no step the user could undo; keeping it on the undo
    // stack would also hold a second copy of a large block.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    appendPlainText(block);
    doc->setUndoRedoEnabled(undo);
}

} // namespace platform
