#pragma once
// The folder browser: a drive box, a folder list and a file list, linked so
// that the drive box drives the folder list and the folder list the file list.
// All names are the exact bytes that readdir gave; the lists show them decoded
// for display only. Each list is a view over a plain vector.

#include <QComboBox>
#include <QListView>
#include <string>
#include <vector>

namespace platform {

class FileListBox;
class DriveComboBox;

/// The folder list: the current folder's path from the root down, one entry a
/// level, then its non-hidden subfolders sorted ignoring case. A double click
/// or Enter on an entry enters that folder.
class DirectoryListBox : public QListView {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    ~DirectoryListBox() override;

    void SetFileList(FileListBox* files);
    FileListBox* FileList() const { return files_; }

    /// The current folder: a full path without a closing "/" except for "/".
    /// Starts as the working directory, without a change event.
    const std::string& Directory() const { return directory_; }

    /// Enters `folder`: makes it the working directory, rebuilds this list,
    /// re-reads the file list, then emits changed(), in this order. An empty
    /// path, or the current folder itself (compared byte for byte), does
    /// nothing. Throws InOutError when the folder cannot be entered; nothing
    /// changes then and changed() is not emitted.
    void SetDirectory(const std::string& folder);

    /// The entries as shown, top to bottom (exact bytes of each level's name;
    /// the root is "/"), and the full path each one enters.
    int EntryCount() const;
    const std::string& EntryName(int index) const;
    std::string EntryPath(int index) const;

signals:
    void changed();
    void driveChanged(); ///< for the linked drive box: the current folder moved

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Rebuild();
    void EnterEntry(int index);

    class Model;
    Model* model_;
    FileListBox* files_ = nullptr;
    std::string directory_;
};

/// The file list: the current folder's entries that are not folders and not
/// hidden, sorted ignoring case. Read when a folder is entered and when first
/// needed, never on its own when files change on disk.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    /// The folder whose files to list; read now.
    void SetDirectory(const std::string& folder);
    const std::string& Directory() const { return directory_; }

    int Count() const;
    const std::string& Item(int index) const;
    const std::vector<std::string>& Items() const;

private:
    void EnsureRead() const;

    class Model;
    Model* model_;
    std::string directory_;
    mutable bool read_ = false;
};

/// One mounted volume that holds a real file system.
struct Volume {
    std::string mountPath; ///< exact bytes, unescaped
    std::string label;     ///< "" when none can be read
};

/// The real volumes from a mountinfo text (as in /proc/self/mountinfo), in path
/// order; pseudo file systems (proc, sysfs, cgroup, tmpfs, ...) are left out
/// and "/" is always present. Labels come from `labelsDir` (normally
/// /dev/disk/by-label).
std::vector<Volume> ReadVolumes(const std::string& mountinfo, const std::string& labelsDir);

/// The drive box: every real volume, shown as its mount path, a blank and its
/// label in square brackets ("[]" when none). The selection follows the volume
/// that holds the current folder; choosing one enters its mount path.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    void SetDirList(DirectoryListBox* dirs);
    DirectoryListBox* DirList() const { return dirs_; }

    const std::vector<Volume>& Volumes() const { return volumes_; }
    /// Replaces the volumes (tests); the selection follows the folder list.
    void SetVolumes(std::vector<Volume> volumes);

private:
    void SelectVolumeOfCurrentFolder();
    void OnActivated(int index);

    DirectoryListBox* dirs_ = nullptr;
    std::vector<Volume> volumes_;
};

} // namespace platform
