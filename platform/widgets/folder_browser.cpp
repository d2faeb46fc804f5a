// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/folder_browser.h"

#include "platform/widgets/folder_icons.h"

#include "platform/core/errors.h"
#include "platform/core/files.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/display.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kIndentRole = Qt::UserRole + 1;
constexpr int kIndentStep = 8; // pixels a level of the path is indented by

// Draws each entry indented by its level and gives every entry the height the
// window asked for. The height is the same for all entries, so the views can
// lay out 100,000 of them from one size hint.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    int height = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(indented.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += Indent(index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }

private:
    static int Indent(const QModelIndex& index) {
        return index.data(kIndentRole).toInt() * kIndentStep;
    }
};

void SetUpView(QListView* view, EntryDelegate* delegate) {
    view->setItemDelegate(delegate);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTextElideMode(Qt::ElideRight);
}

void ApplyItemHeight(QListView* view, EntryDelegate* delegate, int pixels) {
    delegate->height = std::max(pixels, 0);
    // Uniform item sizes cache the first entry's size; a new layout drops it.
    view->doItemsLayout();
}

// The full path of the first `count` components of `path` (a full path).
std::string PathPrefix(const std::string& path, int count) {
    if (count <= 0)
        return "/";
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = path.find('/', at + 1);
        if (at == std::string::npos)
            return path;
    }
    return path.substr(0, at);
}

// The non-empty pieces of `text` between `delimiter`s: the components of a
// path, the fields of a mountinfo line.
std::vector<std::string_view> SplitSkippingEmpty(std::string_view text, char delimiter) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(delimiter, at);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > at)
            pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

} // namespace

// A list of byte names, shown one line each; the two lists add their own roles.
// (Not in an unnamed namespace: the lists' nested models derive from it.)
namespace detail {
class NameListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const std::vector<std::string>& Names() const { return names_; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        if (!index.isValid() || row < 0 || row >= rowCount({}))
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return ToDisplayLine(names_[static_cast<std::size_t>(row)]);
        return Extra(row, role);
    }

protected:
    virtual QVariant Extra(int /*row*/, int /*role*/) const { return {}; }

    std::vector<std::string> names_;
};
} // namespace detail

using detail::NameListModel;

// ---------------------------------------------------------------------------
// Folder list

class DirectoryListBox::Model : public NameListModel {
public:
    explicit Model(QObject* parent)
        : NameListModel(parent), openIcon_(TwoSizes(icons::kFolderOpen, icons::kFolderOpen2x)),
          closedIcon_(TwoSizes(icons::kFolderClosed, icons::kFolderClosed2x)) {}

    void Reset(std::vector<std::string> names, int levels) {
        beginResetModel();
        names_ = std::move(names);
        levels_ = levels;
        endResetModel();
    }

    int Levels() const { return levels_; }

protected:
    QVariant Extra(int row, int role) const override {
        if (role == Qt::DecorationRole)
            return row < levels_ ? openIcon_ : closedIcon_;
        if (role == kIndentRole)
            return std::min(row, levels_);
        return {};
    }

private:
    // A scaled screen takes the large picture and draws it sharp.
    static QIcon TwoSizes(const char* const* small, const char* const* large) {
        QIcon icon{QPixmap(small)};
        icon.addPixmap(QPixmap(large));
        return icon;
    }

    QIcon openIcon_;
    QIcon closedIcon_;
    int levels_ = 0;
};

class DirectoryListBox::Delegate : public EntryDelegate {
public:
    using EntryDelegate::EntryDelegate;
};

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListView(parent), model_(new Model(this)), delegate_(new Delegate(this)) {
    SetUpView(this, delegate_);
    setModel(model_);
    directory_ = CurrentDirectory();
    if (directory_.empty()) {
        Rebuild({});
        return;
    }
    FolderListing listing = ListFolder(directory_);
    Rebuild(std::move(listing.folders));
    startFiles_ = std::move(listing.files);
}

DirectoryListBox::~DirectoryListBox() = default;

void DirectoryListBox::SetFileList(FileListBox* files) {
    files_ = files;
    if (files_ && startFiles_ && files_->Directory() == directory_)
        files_->Assign(directory_, std::move(*startFiles_));
    else if (files_)
        files_->Follow(directory_);
    startFiles_.reset();
}

void DirectoryListBox::SetDirectory(const std::string& folder) {
    if (folder.empty() || folder == directory_)
        return;
    ChangeDirectory(folder); // throws before anything has changed
    startFiles_.reset();
    directory_ = CurrentDirectory();
    FolderListing listing = ListFolder(directory_);
    Rebuild(std::move(listing.folders));
    if (files_)
        files_->Assign(directory_, std::move(listing.files));
    emit driveChanged();
    emit changed();
}

int DirectoryListBox::EntryCount() const {
    return static_cast<int>(model_->Names().size());
}

int DirectoryListBox::LevelCount() const {
    return model_->Levels();
}

const std::string& DirectoryListBox::EntryName(int index) const {
    return model_->Names().at(static_cast<std::size_t>(index));
}

std::string DirectoryListBox::EntryPath(int index) const {
    const std::string& name = EntryName(index);
    if (index < model_->Levels())
        return PathPrefix(directory_, index);
    return directory_ == "/" ? "/" + name : directory_ + "/" + name;
}

void DirectoryListBox::SetItemHeight(int pixels) {
    ApplyItemHeight(this, delegate_, pixels);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int icon = pixels > 0 ? std::clamp(pixels - 2, 8, std::max(small, 8)) : small;
    setIconSize(QSize(icon, icon));
}

int DirectoryListBox::ItemHeight() const {
    return delegate_->height;
}

void DirectoryListBox::Rebuild(std::vector<std::string> subfolders) {
    std::vector<std::string> names;
    int levels = 0;
    if (!directory_.empty()) {
        const std::vector<std::string_view> parts = SplitSkippingEmpty(directory_, '/');
        names.reserve(1 + parts.size() + subfolders.size());
        names.emplace_back("/");
        for (std::string_view part : parts)
            names.emplace_back(part);
        levels = static_cast<int>(names.size());
        for (std::string& sub : subfolders)
            names.push_back(std::move(sub));
    }
    model_->Reset(std::move(names), levels);
    if (levels > 0)
        setCurrentIndex(model_->index(levels - 1));
}

void DirectoryListBox::EnterEntry(int index) {
    if (index < 0 || index >= EntryCount())
        return;
    const std::string path = EntryPath(index);
    Dispatch([&] { SetDirectory(path); });
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            EnterEntry(current.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        EnterEntry(index.row());
    event->accept();
}

// ---------------------------------------------------------------------------
// File list

class FileListBox::Model : public NameListModel {
public:
    using NameListModel::NameListModel;

    void Reset(std::vector<std::string> items) {
        beginResetModel();
        names_ = std::move(items);
        endResetModel();
    }

};

class FileListBox::Delegate : public EntryDelegate {
public:
    using EntryDelegate::EntryDelegate;
};

FileListBox::FileListBox(QWidget* parent)
    : QListView(parent), model_(new Model(this)), delegate_(new Delegate(this)),
      directory_(CurrentDirectory()) {
    SetUpView(this, delegate_);
    setModel(model_);
}

FileListBox::~FileListBox() = default;

void FileListBox::Reread() {
    read_ = false;
    EnsureRead();
}

int FileListBox::Count() const {
    EnsureRead();
    return static_cast<int>(model_->Names().size());
}

const std::string& FileListBox::Item(int index) const {
    EnsureRead();
    return model_->Names().at(static_cast<std::size_t>(index));
}

const std::vector<std::string>& FileListBox::Items() const {
    EnsureRead();
    return model_->Names();
}

void FileListBox::SetItemHeight(int pixels) {
    ApplyItemHeight(this, delegate_, pixels);
}

int FileListBox::ItemHeight() const {
    return delegate_->height;
}

void FileListBox::showEvent(QShowEvent* event) {
    EnsureRead();
    QListView::showEvent(event);
}

void FileListBox::Assign(const std::string& folder, std::vector<std::string> files) {
    directory_ = folder;
    read_ = true;
    model_->Reset(std::move(files));
}

void FileListBox::Follow(const std::string& folder) {
    if (folder == directory_)
        return;
    directory_ = folder;
    read_ = false;
    model_->Reset({});
    if (isVisible())
        EnsureRead();
}

void FileListBox::EnsureRead() const {
    if (read_)
        return;
    read_ = true;
    model_->Reset(directory_.empty() ? std::vector<std::string>{} : ListFolder(directory_).files);
}

// ---------------------------------------------------------------------------
// Volumes

namespace {

// File systems that hold no files of the user's: kernel interfaces, memory
// file systems, and read-only images mounted by package managers.
bool IsPseudoFileSystem(std::string_view type) {
    static const std::set<std::string_view> kPseudo = {
        "autofs",          "binfmt_misc", "bpf",
        "cgroup",          "cgroup2",     "configfs",
        "debugfs",         "devpts",      "devtmpfs",
        "efivarfs",        "fusectl",     "hugetlbfs",
        "mqueue",          "nsfs",        "proc",
        "pstore",          "ramfs",       "rpc_pipefs",
        "securityfs",      "selinuxfs",   "smackfs",
        "squashfs",        "sysfs",       "tmpfs",
        "tracefs",         "nfsd",        "rootfs",
        "overlay",         "aufs",        "fuse.gvfsd-fuse",
        "fuse.portal",     "fuse.lxcfs",  "fuse.snapfuse",
        "fuse.squashfuse", "cpuset",      "pipefs",
        "sockfs",          "bdev",        "functionfs",
        "devfs",
    };
    return kPseudo.count(type) != 0;
}

// mountinfo writes blank, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
                const int value =
                    (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
                if (value <= 0xFF) {
                    out += static_cast<char>(value);
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// udev writes bytes it deems unsafe in link names as \xNN.
std::string DecodeHexEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = HexValue(text[i + 2]);
            const int lo = HexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Device (resolved) -> label, from the links in `labelsDir`.
std::map<std::string, std::string> ReadLabels(const std::string& labelsDir) {
    std::map<std::string, std::string> labels;
    DIR* dir = opendir(labelsDir.c_str());
    if (dir == nullptr)
        return labels;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    // Sorted, so that two links to one device give the same label every time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string device = RealPath(labelsDir + "/" + name);
        if (!device.empty())
            labels.emplace(device, DecodeHexEscapes(name));
    }
    return labels;
}

// Path order: "/" sorts below every other byte, so that a folder's volumes
// follow it directly ("/a", "/a/b", "/a b").
bool PathLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = a[i] == '/' ? -1 : static_cast<unsigned char>(a[i]);
        const int y = b[i] == '/' ? -1 : static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool HoldsFolder(const std::string& mountPath, const std::string& folder) {
    if (mountPath == "/")
        return !folder.empty() && folder[0] == '/';
    return folder.size() >= mountPath.size() &&
           folder.compare(0, mountPath.size(), mountPath) == 0 &&
           (folder.size() == mountPath.size() || folder[mountPath.size()] == '/');
}

std::string ReadWholeFile(const char* path) {
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    ReadAll(fd, text);
    close(fd);
    return text;
}

// A mount of a single file (containers bind-mount /etc/hosts and the like) is
// no volume to enter. Cached attributes only and no automount, so that a
// stale network mount cannot hang the window's start.
bool CouldBeFolder(const std::string& path) {
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return !(sx.stx_mask & STATX_TYPE) || S_ISDIR(sx.stx_mode);
}

} // namespace

std::vector<Volume> ReadVolumes(const std::string& mountinfo, const std::string& labelsDir) {
    struct Mount {
        std::string source;
        bool real = false;
    };
    std::map<std::string, Mount, decltype(&PathLess)> mounts(&PathLess);
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', at);
        if (end == std::string::npos)
            end = mountinfo.size();
        const std::vector<std::string_view> fields =
            SplitSkippingEmpty(std::string_view(mountinfo).substr(at, end - at), ' ');
        at = end + 1;
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        if (fields.size() < 8)
            continue;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 1 >= fields.size())
            continue;
        std::string path = DecodeOctalEscapes(fields[4]);
        if (path.empty() || path[0] != '/')
            continue;
        Mount& mount = mounts[path];
        mount.real = path == "/" || !IsPseudoFileSystem(fields[dash + 1]);
        mount.source = dash + 2 < fields.size() ? DecodeOctalEscapes(fields[dash + 2]) : "";
    }
    mounts["/"].real = true;

    const std::map<std::string, std::string> labels = ReadLabels(labelsDir);
    std::vector<Volume> volumes;
    for (const auto& [path, mount] : mounts) {
        if (!mount.real)
            continue;
        Volume volume{path, {}};
        // Only a source that names a device can have a label; "overlay" or
        // "server:/share" must not be looked up relative to the working folder.
        if (!mount.source.empty() && mount.source[0] == '/') {
            std::string device = RealPath(mount.source);
            if (device.empty())
                device = mount.source;
            if (const auto found = labels.find(device); found != labels.end())
                volume.label = found->second;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

// ---------------------------------------------------------------------------
// Drive box

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    std::vector<Volume> volumes =
        ReadVolumes(ReadWholeFile("/proc/self/mountinfo"), "/dev/disk/by-label");
    std::erase_if(
        volumes, [](const Volume& v) { return v.mountPath != "/" && !CouldBeFolder(v.mountPath); });
    SetVolumes(std::move(volumes));
    connect(this, &QComboBox::activated, this, &DriveComboBox::OnActivated);
}

void DriveComboBox::SetDirList(DirectoryListBox* dirs) {
    disconnect(follow_);
    dirs_ = dirs;
    if (dirs_)
        follow_ = connect(dirs_, &DirectoryListBox::driveChanged, this,
                          &DriveComboBox::SelectVolumeOfCurrentFolder);
    SelectVolumeOfCurrentFolder();
}

void DriveComboBox::SetVolumes(std::vector<Volume> volumes) {
    volumes_ = std::move(volumes);
    clear();
    for (const Volume& volume : volumes_)
        addItem(ToDisplay(volume.mountPath) + QLatin1String(" [") + ToDisplay(volume.label) +
                QLatin1Char(']'));
    SelectVolumeOfCurrentFolder();
}

void DriveComboBox::SelectVolumeOfCurrentFolder() {
    const std::string folder = dirs_ ? dirs_->Directory() : CurrentDirectory();
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        const std::string& path = volumes_[i].mountPath;
        if (HoldsFolder(path, folder) && (best < 0 || path.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = path.size();
        }
    }
    setCurrentIndex(best);
}

void DriveComboBox::OnActivated(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size())
        return;
    const std::string path = volumes_[static_cast<std::size_t>(index)].mountPath;
    Dispatch([&] {
        if (dirs_) {
            dirs_->SetDirectory(path);
        } else {
            ChangeDirectory(path);
            SelectVolumeOfCurrentFolder();
        }
    });
}

} // namespace platform
