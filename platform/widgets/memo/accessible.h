// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology reads of the memo: an editable multi-line text,
// whether the memo still draws its lines or already holds the document.
// Offsets count the characters of Memo::Text(), one for each line break.
// The memo's member that reports changes (Changed) is in accessible.cpp.

#include "platform/widgets/memo/selection.h"

#include <QAccessibleWidget>

#include <utility>

namespace platform {

class Memo;

/// Makes QAccessible build a MemoAccessible for every Memo; once per
/// program, further calls do nothing.
void InstallMemoAccessibility();

class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(Memo* memo);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

private:
    Memo* memo() const;
    std::pair<int, int> Range() const;
    int OffsetOf(MemoPosition position) const;
    MemoPosition PositionOf(int offset) const;
};

} // namespace platform
