#pragma once
// A single-line edit box that holds a byte string. A text set from bytes reads
// back as exactly those bytes, even when they are not valid UTF-8 and are shown
// escaped; once the user edits it, it reads back as the UTF-8 of what he typed.

#include <QLineEdit>
#include <string>

namespace platform {

class EditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr);

    /// Replaces the whole text; emits no signal that handlers listen to.
    void SetText(const std::string& bytes);
    std::string Text() const;

    /// Selects the whole text and copies it to the clipboard as plain text,
    /// also while the box is disabled. An empty box leaves the clipboard alone.
    void CopyToClipboard();

private:
    std::string bytes_;
    QString shown_;
};

} // namespace platform
