#pragma once
// Shared by the tests of all three programs.

#include <QString>
#include <QStringList>
#include <QList>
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
};

/// Watches for modal message boxes while `action` runs, records each one and
/// closes it with its default button, so that code under test that shows a
/// box does not block the test.
QList<SeenBox> RunClosingBoxes(const std::function<void()>& action);

/// A fresh empty folder under the system's temporary folder, removed with all
/// its content (whatever its names or rights) when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    /// `name` joined to the folder's path.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    /// Creates a file holding `content`; `name` may contain any byte but "/" and NUL.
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
