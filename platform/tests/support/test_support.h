#pragma once
// Shared by the tests of all three programs.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

/// What a modal box showed before the watcher closed it.
struct SeenBox {
    QString title;
    QString text;
    int icon = 0; ///< QMessageBox::Icon
    QStringList buttons;
    QString defaultButton; ///< text of the button Enter presses, "" when none is set
    QString escapeButton;  ///< text of the button Esc presses, "" when none is set
    int modality = 0;      ///< Qt::WindowModality
    QString parentTitle;   ///< title of the window it belongs to, "" when none
    QRect geometry;        ///< its frame on the screen
};

/// Watches for modal message boxes while `action` runs, records each one and
/// closes it with its default button (a box without one is accepted), so that
/// code under test that shows a box does not block the test. Boxes opened with
/// exec() inside `action`, also one after the other or from the closing of an
/// earlier box, are all seen; so is a message box merely shown and still up
/// when `action` returns. In the order they appeared.
QList<SeenBox> RunClosingBoxes(const std::function<void()>& action);

/// A fresh empty folder under the system's temporary folder, removed with all
/// its content (whatever its names or rights) when the object goes. Links are
/// removed, never followed. Failures to create throw std::runtime_error.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    /// `name` joined to the folder's path.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    /// Creates a file holding `content`; `name` may contain any byte but NUL
    /// ("/" reaches into a subfolder made before). An existing file is an error.
    void AddFile(const std::string& name, const std::string& content = {}) const;
    void AddFolder(const std::string& name) const;
    /// The names in the folder (raw bytes), sorted bytewise; hidden ones included.
    std::vector<std::string> Names() const;
    /// The whole content of a file, or "<missing>".
    std::string Read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace testsupport
