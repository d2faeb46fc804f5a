// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder browser: a drive box, a folder list and a file list, linked so
// that the drive box drives the folder list and the folder list the file list.
// All names are the exact bytes that readdir gave; the lists show them decoded
// for display only. Each list is a view over one store of the names.
//
// Each control is default-constructible with a parent (the windows create them
// from their .ui files) and is linked after construction:
//     Dirlist->SetFileList(Filelist); Drive->SetDirList(Dirlist);
// (LinkFolderBrowser does that, and sets the windows' entry heights.)
// Neither making nor linking them reads anything: each reads the system when
// it is first shown or first asked.

#include "platform/core/listing.h"
#include "platform/core/volumes.h"

#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileListBox;
class DriveComboBox;

namespace detail {
class EntryDelegate;
class NameListModel;

/// What the folder list and the file list share: a view over the byte names
/// of one folder's entries, named and read when first needed (when shown, or
/// when anyone asks for its rows), every entry of one height.
class EntryListBox : public QListView {
public:
    ~EntryListBox() override;

    /// The height of every entry in pixels (the windows ask for 16 in the
    /// folder list, 13 in the file list); 0 or less gives the style's own
    /// height.
    void SetItemHeight(int pixels);
    int ItemHeight() const;

protected:
    explicit EntryListBox(QWidget* parent);
    /// Shows `model`; whoever asks it for its rows has them read first.
    void UseModel(NameListModel* model);
    /// Reads the entries unless they are read already.
    virtual void EnsureRead() const = 0;
    /// Follows a new entry height; the folder list sizes its pictures by it.
    virtual void ItemHeightChanged(int /*pixels*/) {}
    /// Names the start folder (the working directory) once.
    void EnsureNamed() const;
    void showEvent(QShowEvent* event) override;

    mutable std::string directory_;
    mutable bool named_ = false;
    mutable bool read_ = false;

private:
    EntryDelegate* delegate_;
    NameListModel* model_ = nullptr;
};
} // namespace detail

/// The folder list: the current folder's path from the root down, one entry a
/// level ("/" then each component, indented a step per level), then its
/// non-hidden subfolders (links to folders included) sorted ignoring case. A
/// double click, Enter or Return on an entry enters that folder; a single
/// click only selects. After every change the current folder's entry is the
/// current, selected item.
class DirectoryListBox : public detail::EntryListBox {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    ~DirectoryListBox() override;

    /// Links the file list: from now on it lists this list's folder (read when
    /// first needed) and is re-read on every change. nullptr unlinks.
    void SetFileList(FileListBox* files);
    FileListBox* FileList() const { return files_.data(); }

    /// The current folder: a full path without a closing "/" except for "/",
    /// of any length. Starts as the working directory, without a change event
    /// ("" when the working directory cannot be named, e.g. it was removed).
    const std::string& Directory() const;

    /// Enters `folder` (absolute, or relative to the working directory): makes
    /// it the working directory, rebuilds this list, re-reads the linked file
    /// list, then emits changed(), in this order; the current folder becomes
    /// the system's spelling of it (links and ".." resolved), at any depth.
    /// An empty path, or the current folder itself (compared byte for byte),
    /// does nothing. Throws InOutError when the folder cannot be entered or
    /// cannot be read to its end (a list cut short is never shown as a whole
    /// one); nothing changes then and changed() is not emitted. User actions (double click, Enter,
    /// drive choice) go through Dispatch, so their errors are shown, never thrown into Qt.
    void SetDirectory(const std::string& folder);

    /// The entries as shown, top to bottom (exact bytes of each level's name;
    /// the root is "/"), and the full path each one enters. Levels come first:
    /// entry LevelCount() - 1 is the current folder itself.
    int EntryCount() const;
    int LevelCount() const;
    /// Valid until the list is rebuilt (the next folder change).
    std::string_view EntryName(int index) const;
    std::string EntryPath(int index) const;

signals:
    /// The change event: the current folder changed (never at the start).
    void changed();
    /// For the linked drive box: the current folder moved. Emitted just
    /// before changed().
    void driveChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class FileListBox;
    /// Reads the start folder once, for this list and the linked file list.
    void EnsureRead() const override;
    void ItemHeightChanged(int pixels) override;
    void Rebuild(NameList subfolders);
    void EnterEntry(int index);

    class Model;
    Model* model_;
    QPointer<FileListBox> files_;
    /// The start folder's listing, read with its subfolders, until the file
    /// list is linked: a big folder is then listed once, not twice.
    mutable std::optional<FolderListing> startListing_;
};

/// The file list: the current folder's entries that are not folders and not
/// hidden (links to files and dangling links included), sorted ignoring case,
/// shown without icons. Read when a folder is entered and when first needed
/// (the first Count()/Item()/Items() or the first time it is shown), never on
/// its own when files change on disk. A read that fails (the folder cannot be
/// opened, or readdir fails partway) keeps what was read, tells ReadError(),
/// and shows the in/out error once the list is on screen.
class FileListBox : public detail::EntryListBox {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    /// The folder whose files are listed: the working directory at the start
    /// (read when first needed), then the folder list's current folder.
    const std::string& Directory() const;

    /// Reads the current folder again now (e.g. after the program renamed
    /// files in it).
    void Reread();

    /// The entries are views of the list's own store of names: each stays
    /// valid until the list reads again (Reread(), a folder change, or the
    /// list's first read of a folder it was pointed at), then the next read's
    /// views replace them.
    int Count() const;
    /// The exact bytes of entry `index` (0 <= index < Count()).
    std::string_view Item(int index) const;
    /// Every entry's exact bytes, in the list's order.
    std::span<const std::string_view> Items() const;

    /// 0 when the last read got the whole folder; otherwise the errno of its
    /// failure, and the entries are only those read before it.
    int ReadError() const;
    /// The folder the entries were read from, as it was when read: a run can
    /// tell by it that the path now leads somewhere else.
    FolderId ListedFolder() const;
    /// Where the folder follows paths (network and FUSE file systems), each
    /// entry's look as the read saw it, in the list's order; empty elsewhere.
    std::span<const ListedLook> ListedLooks() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class DirectoryListBox;
    /// Takes a listing the folder list has just read, so that entering a
    /// folder reads it once for both lists.
    void Assign(const std::string& folder, FolderListing listing) const;
    /// Points at `folder` without reading it; read when first needed.
    void Follow(const std::string& folder);
    void EnsureRead() const override;
    /// Shows the read error in the error box once, when the list is on screen.
    void ReportReadError() const;

    class Model;
    Model* model_;
    /// The folder list this list follows; it names and reads the start folder.
    QPointer<DirectoryListBox> owner_;
    mutable int error_ = 0;
    mutable bool errorReported_ = false;
    mutable FolderId listedFolder_;
    mutable std::vector<ListedLook> looks_;
};

/// The drive box: every real volume (SystemVolumes), shown as its mount path,
/// a blank and its label in square brackets ("[]" when none); read when first
/// shown or first asked, and no mount point is looked at until it is chosen.
/// The selection follows the volume that holds the current folder (the
/// longest mount path that is a whole-component prefix of it). Choosing the
/// volume that holds the current folder changes nothing; choosing another
/// enters the folder last shown on it during this run, else its mount path
/// (also when that folder can no longer be entered). When that fails the
/// error box shows the in/out error and the box keeps showing the choice.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    /// Links the folder list whose folder the selection follows and which a
    /// choice changes. nullptr unlinks (a choice then only changes the
    /// working directory).
    void SetDirList(DirectoryListBox* dirs);
    DirectoryListBox* DirList() const { return dirs_.data(); }

    const std::vector<Volume>& Volumes() const;
    /// Replaces the volumes (tests); the selection follows the folder list.
    void SetVolumes(std::vector<Volume> volumes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnsureVolumes() const;
    std::string CurrentFolder() const;
    void OnFolderChanged();
    void SelectVolumeOfCurrentFolder();
    void OnActivated(int index);

    QPointer<DirectoryListBox> dirs_;
    QMetaObject::Connection follow_;
    std::vector<Volume> volumes_;
    bool loaded_ = false;
    /// The folders shown during this run, the latest last, each once: a
    /// volume chosen again goes back to the latest of them that it holds.
    std::vector<std::string> shown_;
};

/// Links a form's folder browser as the programs' windows have it: the drive
/// box drives the folder list and the folder list the file list; entries 16
/// (folders) and 13 (files) pixels high. Reads nothing.
void LinkFolderBrowser(DriveComboBox* drive, DirectoryListBox* dirs, FileListBox* files);

} // namespace platform
