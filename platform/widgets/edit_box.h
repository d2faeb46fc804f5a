// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-line edit box that holds a byte string. A text set from bytes reads
// back as exactly those bytes, even when they are not valid UTF-8 and are shown
// escaped; once the user edits it, it reads back as the UTF-8 of what he typed.

#include <QLineEdit>
#include <string>
#include <string_view>

namespace platform {

class EditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr);

    /// Replaces the whole text with ToDisplay(bytes) and keeps the bytes;
    /// unlike setText, emits no signal at all.
    void SetBytes(const std::string& bytes);
    /// SetBytes for a text shown as a list or grid shows it, on one line:
    /// shows ToDisplayLine(bytes).
    void SetLine(std::string_view bytes);
    /// The bytes of the last SetBytes or SetLine while the box shows just
    /// what that put there (also after edits that led back to it); otherwise
    /// the UTF-8 of the text shown. "" for a box never set nor edited.
    std::string Bytes() const;

    /// Selects the whole text and copies it, as shown, to the clipboard as
    /// plain text, also while the box is disabled. An empty box leaves the
    /// clipboard alone.
    void CopyToClipboard();

private:
    void Show(std::string_view bytes, const QString& shown);

    std::string bytes_;
    QString shown_;
};

} // namespace platform
