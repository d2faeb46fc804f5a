#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

SeenBox Describe(QWidget* widget) {
    SeenBox seen;
    seen.title = widget->windowTitle();
    seen.modality = static_cast<int>(widget->windowModality());
    if (QWidget* parent = widget->parentWidget())
        seen.parentTitle = parent->window()->windowTitle();
    seen.geometry = widget->frameGeometry();
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        seen.text = box->text();
        seen.icon = static_cast<int>(box->icon());
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* b : buttons)
            seen.buttons << b->text();
        if (QAbstractButton* def = box->defaultButton())
            seen.defaultButton = def->text();
        if (QAbstractButton* esc = box->escapeButton())
            seen.escapeButton = esc->text();
    } else {
        const QList<QAbstractButton*> buttons = widget->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons)
            seen.buttons << b->text();
    }
    return seen;
}

// Closes a box the way a user pressing Enter would.
void CloseWithDefault(QWidget* widget) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        if (QAbstractButton* def = box->defaultButton()) {
            def->click();
            return;
        }
        box->accept();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->isDefault()) {
                b->click();
                return;
            }
        }
        dialog->accept();
        return;
    }
    widget->close();
}

class BoxWatcher {
public:
    void Scan(QList<SeenBox>& seen) {
        handled_.erase(std::remove_if(handled_.begin(), handled_.end(),
                                      [](const QPointer<QWidget>& w) {
                                          return w.isNull() || !w->isVisible();
                                      }),
                       handled_.end());
        std::vector<QWidget*> found;
        if (QWidget* modal = QApplication::activeModalWidget())
            found.push_back(modal);
        const QList<QWidget*> tops = QApplication::topLevelWidgets();
        for (QWidget* w : tops) {
            if (w->isVisible() && qobject_cast<QMessageBox*>(w) != nullptr &&
                std::find(found.begin(), found.end(), w) == found.end())
                found.push_back(w);
        }
        for (QWidget* w : found) {
            const bool known = std::any_of(handled_.begin(), handled_.end(),
                                           [w](const QPointer<QWidget>& h) { return h == w; });
            if (known || !w->isVisible())
                continue;
            seen.append(Describe(w));
            handled_.emplace_back(w);
            // Closed from the event loop rather than from here: closing may run
            // code that opens the next box with exec(), and a timer's slot that
            // has not returned is not called again.
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, w, [target] {
                if (!target.isNull() && target->isVisible())
                    CloseWithDefault(target.data());
            });
        }
    }

private:
    std::vector<QPointer<QWidget>> handled_;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Removes `path` and everything under it without following links. Folders get
// u+rwx first so that fixtures made read-only (or unlistable) go too.
void RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
        if (DIR* dir = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
            for (const std::string& name : names)
                RemoveTree(path + "/" + name);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

} // namespace

QList<SeenBox> RunClosingBoxes(const std::function<void()>& action) {
    QList<SeenBox> seen;
    BoxWatcher watcher;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { watcher.Scan(seen); });
    timer.start();
    action();
    timer.stop();
    // A box shown without a loop of its own (show() rather than exec()) is
    // still up now; record and close it too, then let the queued closes run.
    watcher.Scan(seen);
    QCoreApplication::processEvents();
    return seen;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = QFile::encodeName(QDir::tempPath()).toStdString() + "/tidy-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp", pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(path_);
}

void ScratchFolder::AddFile(const std::string& name, const std::string& content) const {
    const std::string path = *this / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("create", path);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            Fail("write", path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        Fail("close", path);
}

void ScratchFolder::AddFolder(const std::string& name) const {
    const std::string path = *this / name;
    if (::mkdir(path.c_str(), 0755) != 0)
        Fail("mkdir", path);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr)
        Fail("opendir", path_);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScratchFolder::Read(const std::string& name) const {
    const std::string path = *this / name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

} // namespace testsupport
