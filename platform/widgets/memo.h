#pragma once
// A multi-line text box that collects lines. Lines added during one handler
// reach the screen in one go when control returns to the event loop, so a
// handler that adds 100,000 lines costs one layout, not 100,000 repaints.
// Long lines scroll sideways; nothing wraps.

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace platform {

class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    void Clear();
    void Add(const std::string& line);

    /// The lines as added (exact bytes), whether already shown or not.
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const std::string& Line(int index) const { return lines_.at(static_cast<size_t>(index)); }

    /// Shows what was added so far now rather than at the next event.
    void Flush();

private:
    std::vector<std::string> lines_;
    std::size_t shown_ = 0; ///< lines_[0, shown_) are in the document
    bool flushQueued_ = false;
    bool resetQueued_ = false;
};

} // namespace platform
