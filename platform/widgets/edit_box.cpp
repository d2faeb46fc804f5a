// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/edit_box.h"

#include "platform/widgets/display.h"
#include "platform/widgets/text_attributes.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <limits>
#include <utility>

namespace platform {

namespace {

// A line edit as assistive technology reads it, with the runs of attributes
// a text box gives: a screen reader builds the text it speaks from them, and
// an empty run drops the character it was asked for.
class EditBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit EditBoxAccessible(EditBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return Shown();
        const QString text = QAccessibleWidget::text(type);
        // A box's hint, where nothing else describes it.
        if (text.isEmpty() && type == QAccessible::Description)
            return box()->placeholderText();
        return text;
    }
    void setText(QAccessible::Text type, const QString& text) override {
        if (type != QAccessible::Value) {
            QAccessibleWidget::setText(type, text);
            return;
        }
        // As an edit, not as the box's setText: that would take the user's
        // undo history with it.
        replaceText(0, static_cast<int>(box()->text().size()), text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Editable())
            s.editable = true;
        else
            s.readOnly = true;
        s.selectableText = true;
        s.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        return s;
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !box()->hasSelectedText())
            return;
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            box()->deselect();
    }
    void setSelection(int, int start, int end) override {
        if (InRange(start) && InRange(end))
            box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        const QString shown = Shown();
        start = std::clamp(start, 0, static_cast<int>(shown.size()));
        end = std::clamp(end, start, static_cast<int>(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = box()->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        QTextLayout layout(shown, box()->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // The box scrolls its text: the caret, where the box says it is,
        // gives the place of the text in the box.
        const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const qreal shift =
            (caret.left() + caret.right() + 1) / 2.0 - line.cursorToX(box()->cursorPosition());
        const int next = layout.nextCursorPosition(offset);
        const int from =
            layout.isValidCursorPosition(offset) ? offset : layout.previousCursorPosition(offset);
        // Rounded alike at both ends, neighbours touch without overlapping.
        const int a = qRound(line.cursorToX(from) + shift);
        const int b = qRound(line.cursorToX(next) + shift);
        const QRect rect(std::min(a, b), caret.top(), std::max(1, std::abs(b - a)), caret.height());
        return QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->mapFromGlobal(point);
        if (!box()->rect().contains(local))
            return -1;
        return box()->cursorPositionAt(local);
    }
    void scrollToSubstring(int start, int) override { box()->setCursorPosition(start); }
    // One run for the whole text, as a text box gives it.
    QString attributes(int offset, int* start, int* end) const override {
        const int count = characterCount();
        if (AttributeOffset(offset, count, [this] { return cursorPosition(); }) < 0) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = count;
        return PlainTextAttributes(*box(), Shown().isRightToLeft());
    }

    // Assistive technology edits as the user does: an edit elsewhere is an
    // undo step of its own, one that goes on at the caret merges as typing.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (start > end)
            std::swap(start, end);
        if (!Editable() || !InRange(start) || !InRange(end))
            return;
        // A caret placed by a selection would not end the last edit's undo
        // step; one that moves does.
        box()->setCursorPosition(start);
        if (end != start)
            box()->setSelection(start, end - start);
        box()->insert(text);
    }

private:
    EditBox* box() const { return static_cast<EditBox*>(widget()); }
    // Only what the user could type into: a disabled box takes no typing
    // although it is not read-only.
    bool Editable() const { return box()->isEnabled() && !box()->isReadOnly(); }
    bool InRange(int offset) const { return offset >= 0 && offset <= box()->text().size(); }
    // What a password box shows is all it tells.
    QString Shown() const {
        return box()->echoMode() == QLineEdit::Normal ? box()->text() : QString();
    }
};

QAccessibleInterface* EditBoxAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("platform::EditBox") && object && object->isWidgetType())
        return new EditBoxAccessible(static_cast<EditBox*>(object));
    return nullptr;
}

} // namespace

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&EditBoxAccessibleFactory);
        return true;
    }();
    (void)installed;
    // Paths and names may be far longer than the toolkit's default limit.
    setMaxLength(std::numeric_limits<int>::max());
}

void EditBox::SetBytes(const std::string& bytes) {
    Show(bytes, ToDisplay(bytes));
}

void EditBox::SetLine(std::string_view bytes) {
    Show(bytes, ToDisplayLine(bytes));
}

void EditBox::Show(std::string_view bytes, const QString& shown) {
    bytes_ = bytes;
    shown_ = shown;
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
