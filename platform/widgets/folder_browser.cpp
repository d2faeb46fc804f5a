// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/folder_browser.h"

#include "platform/widgets/folder_icons.h"

#include "platform/core/errors.h"
#include "platform/core/listing.h"
#include "platform/core/posix_io.h"
#include "platform/core/text.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/display.h"
#include "platform/widgets/message_box.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyledItemDelegate>

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace platform {

namespace {

constexpr int kIndentRole = Qt::UserRole + 1;
constexpr int kIndentStep = 8; // pixels a level of the path is indented by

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

} // namespace

// What the two lists share; not in an unnamed namespace, since the header
// names these classes.
namespace detail {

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

// A list of byte names, shown one line each; the two lists keep the names
// and add their own roles.
class NameListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    /// Called whenever someone outside asks for the rows (a view being laid
    /// out, a screen reader), so that a list read lazily is read then.
    std::function<void()> onAsked;

    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid())
            return 0;
        Ask();
        return static_cast<int>(Count());
    }

    // A view lays out a list by asking for every row's index, twice a row;
    // the base class checks each against rowCount and columnCount, two
    // virtual calls more a row (and the read check) for what the names at
    // hand answer at once. Only a row beyond them may need the read.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || column != 0 || row < 0)
            return {};
        if (static_cast<std::size_t>(row) >= Count()) {
            Ask();
            if (static_cast<std::size_t>(row) >= Count())
                return {};
        }
        return createIndex(row, column);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        // A valid index was made from the names at hand, so they are read by now.
        if (!index.isValid() || row < 0 || static_cast<std::size_t>(row) >= Count())
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return ToDisplayLine(Name(static_cast<std::size_t>(row)));
        return Extra(row, role);
    }

    virtual std::size_t Count() const = 0;
    /// The exact bytes of row `row` (row < Count()).
    virtual std::string_view Name(std::size_t row) const = 0;
    /// Name(index), or std::out_of_range naming `who` for an index outside
    /// the rows.
    std::string_view CheckedName(int index, const char* who) const {
        if (index < 0 || static_cast<std::size_t>(index) >= Count())
            throw std::out_of_range(who);
        return Name(static_cast<std::size_t>(index));
    }

protected:
    virtual QVariant Extra(int /*row*/, int /*role*/) const { return {}; }

    /// True from before beginResetModel to after endResetModel. A view that
    /// asks for the rows meanwhile gets those at hand: a read started then
    /// would begin a second reset inside this one.
    bool resetting_ = false;

private:
    void Ask() const {
        if (onAsked && !resetting_)
            onAsked();
    }
};

EntryListBox::EntryListBox(QWidget* parent)
    : QListView(parent), delegate_(new EntryDelegate(this)) {
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
}

EntryListBox::~EntryListBox() {
    // The model outlives this part of the list; it must not call back into it.
    if (model_ != nullptr)
        model_->onAsked = nullptr;
}

void EntryListBox::UseModel(NameListModel* model) {
    model_ = model;
    setModel(model);
    model->onAsked = [this] { EnsureRead(); };
}

void EntryListBox::SetItemHeight(int pixels) {
    delegate_->height = std::max(pixels, 0);
    // Uniform item sizes cache the last entry's size; a new layout drops it.
    // A list not yet on screen is laid out when shown: laying it out now
    // would make a window being made read its folder.
    if (isVisible())
        doItemsLayout();
    ItemHeightChanged(pixels);
}

int EntryListBox::ItemHeight() const {
    return delegate_->height;
}

void EntryListBox::EnsureNamed() const {
    if (named_)
        return;
    named_ = true;
    directory_ = CurrentDirectory();
}

void EntryListBox::showEvent(QShowEvent* event) {
    EnsureRead();
    QListView::showEvent(event);
}

} // namespace detail

using detail::NameListModel;

// ---------------------------------------------------------------------------
// Folder list

class DirectoryListBox::Model : public NameListModel {
public:
    explicit Model(QObject* parent)
        : NameListModel(parent), openIcon_(icons::FolderOpen()),
          closedIcon_(icons::FolderClosed()) {}

    /// The path's levels from the root down, then the subfolders.
    void Reset(std::vector<std::string> levels, NameList subfolders) {
        const QScopedValueRollback<bool> quiet(resetting_, true);
        beginResetModel();
        levels_ = std::move(levels);
        subfolders_ = std::move(subfolders);
        endResetModel();
    }

    int Levels() const { return static_cast<int>(levels_.size()); }

    std::size_t Count() const override { return levels_.size() + subfolders_.size(); }
    std::string_view Name(std::size_t row) const override {
        return row < levels_.size() ? std::string_view(levels_[row])
                                    : subfolders_[row - levels_.size()];
    }

protected:
    QVariant Extra(int row, int role) const override {
        if (role == Qt::DecorationRole)
            return row < Levels() ? openIcon_ : closedIcon_;
        if (role == kIndentRole)
            return std::min(row, Levels());
        return {};
    }

private:
    QIcon openIcon_;
    QIcon closedIcon_;
    std::vector<std::string> levels_;
    NameList subfolders_;
};

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : EntryListBox(parent), model_(new Model(this)) {
    UseModel(model_);
}

DirectoryListBox::~DirectoryListBox() = default;

const std::string& DirectoryListBox::Directory() const {
    EnsureNamed();
    return directory_;
}

void DirectoryListBox::EnsureRead() const {
    if (read_)
        return;
    read_ = true;
    EnsureNamed();
    // A working directory that is gone has no name: the listing tells ENOENT.
    FolderListing listing = ListFolder(directory_);
    // Reading the start folder is part of asking for it, so a const accessor
    // may do it; the view shows what was read.
    auto* self = const_cast<DirectoryListBox*>(this);
    self->Rebuild(std::move(listing.folders));
    if (files_)
        files_->Assign(directory_, std::move(listing));
    else
        startListing_ = std::move(listing);
}

void DirectoryListBox::SetFileList(FileListBox* files) {
    if (files_ && files_->owner_ == this)
        files_->owner_ = nullptr;
    files_ = files;
    if (!files_)
        return;
    files_->owner_ = this;
    if (startListing_)
        files_->Assign(directory_, std::move(*startListing_));
    else if (read_)
        files_->Follow(directory_);
    else
        files_->Follow({}); // the start folder, read when either list first needs it
    startListing_.reset();
}

void DirectoryListBox::SetDirectory(const std::string& folder) {
    if (folder.empty())
        return;
    EnsureNamed();
    if (folder == directory_) {
        EnsureRead();
        return;
    }
    // Everything that can fail comes before the working directory changes.
    const OpenFolder entered = OpenFolderByPath(folder);
    FolderListing listing = ListFolder(entered);
    if (listing.error != 0)
        throw InOutError::FromErrno(listing.error);
    std::string path = FolderPath(entered);
    if (path.empty())
        throw InOutError::FromErrno(EACCES); // a folder above cannot be read
    ChangeDirectory(entered);
    read_ = true;
    startListing_.reset();
    directory_ = std::move(path);
    Rebuild(std::move(listing.folders));
    if (files_)
        files_->Assign(directory_, std::move(listing));
    emit driveChanged();
    emit changed();
}

int DirectoryListBox::EntryCount() const {
    EnsureRead();
    return static_cast<int>(model_->Count());
}

int DirectoryListBox::LevelCount() const {
    EnsureRead();
    return model_->Levels();
}

std::string_view DirectoryListBox::EntryName(int index) const {
    EnsureRead();
    return model_->CheckedName(index, "DirectoryListBox::EntryName");
}

std::string DirectoryListBox::EntryPath(int index) const {
    const std::string_view name = EntryName(index);
    if (index < model_->Levels())
        return PathPrefix(directory_, index);
    std::string path = directory_ == "/" ? std::string() : directory_;
    path += '/';
    path += name;
    return path;
}

void DirectoryListBox::ItemHeightChanged(int pixels) {
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int icon = pixels > 0 ? std::clamp(pixels - 2, 8, std::max(small, 8)) : small;
    setIconSize(QSize(icon, icon));
}

void DirectoryListBox::Rebuild(NameList subfolders) {
    std::vector<std::string> levels;
    if (!directory_.empty()) {
        const std::vector<std::string_view> parts = platform::SplitNonEmpty(directory_, '/');
        levels.reserve(1 + parts.size());
        levels.emplace_back("/");
        for (std::string_view part : parts)
            levels.emplace_back(part);
    } else {
        subfolders = NameList(); // a folder without a name shows nothing
    }
    const int count = static_cast<int>(levels.size());
    model_->Reset(std::move(levels), std::move(subfolders));
    if (count > 0)
        setCurrentIndex(model_->index(count - 1));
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

    void Reset(NameList items) {
        const QScopedValueRollback<bool> quiet(resetting_, true);
        beginResetModel();
        names_ = std::move(items);
        endResetModel();
    }

    const NameList& Names() const { return names_; }
    std::size_t Count() const override { return names_.size(); }
    std::string_view Name(std::size_t row) const override { return names_[row]; }

private:
    NameList names_;
};

FileListBox::FileListBox(QWidget* parent) : EntryListBox(parent), model_(new Model(this)) {
    UseModel(model_);
}

FileListBox::~FileListBox() = default;

const std::string& FileListBox::Directory() const {
    if (!named_ && owner_)
        owner_->EnsureRead(); // names and reads the start folder for both lists
    EnsureNamed();
    return directory_;
}

void FileListBox::Reread() {
    read_ = false;
    EnsureRead();
}

int FileListBox::Count() const {
    EnsureRead();
    return static_cast<int>(model_->Count());
}

std::string_view FileListBox::Item(int index) const {
    EnsureRead();
    return model_->CheckedName(index, "FileListBox::Item");
}

std::span<const std::string_view> FileListBox::Items() const {
    EnsureRead();
    return model_->Names().Views();
}

int FileListBox::ReadError() const {
    EnsureRead();
    return error_;
}

FolderId FileListBox::ListedFolder() const {
    EnsureRead();
    return listedFolder_;
}

std::span<const ListedLook> FileListBox::ListedLooks() const {
    EnsureRead();
    return looks_;
}

void FileListBox::showEvent(QShowEvent* event) {
    EntryListBox::showEvent(event);
    ReportReadError();
}

void FileListBox::Assign(const std::string& folder, FolderListing listing) const {
    directory_ = folder;
    named_ = true;
    read_ = true;
    error_ = listing.error;
    errorReported_ = false;
    listedFolder_ = listing.folder;
    looks_ = std::move(listing.looks);
    model_->Reset(std::move(listing.files));
    ReportReadError();
}

void FileListBox::Follow(const std::string& folder) {
    if (folder.empty()) {
        // The start folder: named and read when first needed.
        named_ = false;
        read_ = false;
        directory_.clear();
        looks_.clear();
        model_->Reset(NameList());
        return;
    }
    if (named_ && folder == directory_)
        return;
    directory_ = folder;
    named_ = true;
    read_ = false;
    looks_.clear();
    model_->Reset(NameList());
    if (isVisible())
        EnsureRead();
}

void FileListBox::EnsureRead() const {
    if (read_)
        return;
    if (!named_ && owner_) {
        owner_->EnsureRead(); // reads the start folder for both lists
        if (read_)
            return;
    }
    const std::string& folder = Directory();
    FolderListing listing = ListFolder(folder); // ENOENT when the working directory is gone
    Assign(folder, std::move(listing));
}

void FileListBox::ReportReadError() const {
    if (error_ == 0 || errorReported_ || !isVisible())
        return;
    errorReported_ = true;
    // After the current event: a read may happen inside a paint or a
    // handler, where a modal box must not open.
    const std::string message = InOutError::FromErrno(error_).what();
    QTimer::singleShot(0, const_cast<FileListBox*>(this), [message] { ShowErrorBox(message); });
}

// ---------------------------------------------------------------------------
// Drive box

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &DriveComboBox::OnActivated);
}

void DriveComboBox::SetDirList(DirectoryListBox* dirs) {
    disconnect(follow_);
    dirs_ = dirs;
    if (dirs_)
        follow_ =
            connect(dirs_, &DirectoryListBox::driveChanged, this, &DriveComboBox::OnFolderChanged);
    if (loaded_)
        OnFolderChanged();
}

const std::vector<Volume>& DriveComboBox::Volumes() const {
    EnsureVolumes();
    return volumes_;
}

void DriveComboBox::SetVolumes(std::vector<Volume> volumes) {
    loaded_ = true;
    volumes_ = std::move(volumes);
    clear();
    for (const Volume& volume : volumes_)
        addItem(ToDisplay(volume.mountPath) + QLatin1String(" [") + ToDisplay(volume.label) +
                QLatin1Char(']'));
    OnFolderChanged();
}

void DriveComboBox::showEvent(QShowEvent* event) {
    EnsureVolumes();
    QComboBox::showEvent(event);
}

void DriveComboBox::EnsureVolumes() const {
    if (loaded_)
        return;
    // Reading the mount table is part of asking for the volumes.
    const_cast<DriveComboBox*>(this)->SetVolumes(SystemVolumes());
}

std::string DriveComboBox::CurrentFolder() const {
    return dirs_ ? dirs_->Directory() : CurrentDirectory();
}

void DriveComboBox::OnFolderChanged() {
    const std::string folder = CurrentFolder();
    if (!folder.empty()) {
        std::erase(shown_, folder);
        shown_.push_back(folder);
    }
    SelectVolumeOfCurrentFolder();
}

void DriveComboBox::SelectVolumeOfCurrentFolder() {
    if (loaded_)
        setCurrentIndex(VolumeHolding(volumes_, CurrentFolder()));
}

void DriveComboBox::OnActivated(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size())
        return;
    const std::string current = CurrentFolder();
    if (!current.empty() && VolumeHolding(volumes_, current) == index)
        return; // the volume already shown: its folder stays
    const std::string root = volumes_[static_cast<std::size_t>(index)].mountPath;
    std::string target = root;
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        if (VolumeHolding(volumes_, *it) == index) {
            target = *it;
            break;
        }
    }
    const auto enter = [&](const std::string& folder) {
        if (dirs_) {
            dirs_->SetDirectory(folder);
        } else {
            ChangeDirectory(folder);
            OnFolderChanged();
        }
    };
    Dispatch([&] {
        try {
            enter(target);
        } catch (const InOutError&) {
            // The folder last shown there is gone: the volume's root then.
            if (target == root)
                throw;
            enter(root);
        }
    });
}

void LinkFolderBrowser(DriveComboBox* drive, DirectoryListBox* dirs, FileListBox* files) {
    dirs->SetItemHeight(16);
    files->SetItemHeight(13);
    dirs->SetFileList(files);
    drive->SetDirList(dirs);
}

} // namespace platform
