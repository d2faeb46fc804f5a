// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A multi-line text box that collects lines. Lines added during one handler
// reach the screen in one go when control returns to the event loop, so a
// handler that adds 100,000 lines costs one layout, not 100,000 repaints.
// Long lines scroll sideways; nothing wraps. The user may edit the text.

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace platform {

class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    /// Empties the box at once, whatever it holds (also text set by a .ui or
    /// typed by the user), and forgets the lines added so far.
    void Clear();
    /// Adds one line at the end; it is shown, decoded with ToDisplay and with
    /// line breaks in it shown as \x0A / \x0D, when control returns to the
    /// event loop (or at Flush). Each line is one block of the document.
    void Add(const std::string& line);

    /// The lines added since the last Clear (exact bytes), whether already
    /// shown or not; edits by the user do not change them.
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const std::string& Line(int index) const { return lines_.at(static_cast<size_t>(index)); }

    /// Shows what was added so far now rather than at the next event.
    void Flush();

private:
    std::vector<std::string> lines_;
    std::size_t shown_ = 0; ///< lines_[0, shown_) are in the document
    bool flushQueued_ = false;
};

} // namespace platform
