// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/edit_box.h"

#include "platform/widgets/display.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>

#include <limits>

namespace platform {

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    // Paths and names may be far longer than the toolkit's default limit.
    setMaxLength(std::numeric_limits<int>::max());
}

void EditBox::SetBytes(const std::string& bytes) {
    bytes_ = bytes;
    shown_ = ToDisplay(bytes);
    const QSignalBlocker quiet(this);
    setText(shown_);
}

std::string EditBox::Bytes() const {
    // While the box still shows what SetBytes put there, the exact bytes are
    // known; the escaped form on screen would not give them back.
    const QString now = text();
    if (now == shown_)
        return bytes_;
    return now.toStdString();
}

void EditBox::CopyToClipboard() {
    const QString now = text();
    if (now.isEmpty())
        return;
    selectAll();
    QGuiApplication::clipboard()->setText(now);
}

} // namespace platform
