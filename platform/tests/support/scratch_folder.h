// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scratch folders and whole-file helpers for the tests of every part, the
// plain C++ core included: no Qt here. Everything goes through POSIX calls on
// raw byte names, because Qt's own folder handling skips names that are not
// valid UTF-8 and would leave them behind.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

/// A fresh empty folder under $TMPDIR (or /tmp when it is unset or empty),
/// removed with all its content (whatever its names or rights) when the object
/// goes. Links are removed, never followed. Failures to create anything throw
/// std::runtime_error naming the path and the system's reason.
class ScratchFolder {
public:
    /// The path is resolved through links, so it is spelled as getcwd spells
    /// it once a test has entered the folder.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    /// `name` joined to the folder's path.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    /// Creates a file holding `content`; `name` may contain any byte but NUL
    /// ("/" reaches into a subfolder made before). An existing entry is an error.
    void AddFile(const std::string& name, const std::string& content = {},
                 mode_t mode = 0644) const;
    void AddFolder(const std::string& name) const;
    /// A symbolic link `name` whose text is `target` (which need not exist).
    void AddLink(const std::string& name, const std::string& target) const;
    /// Removes the entry `name` and all below it; nothing when it is not there.
    void Remove(const std::string& name) const;

    /// The names in the folder (raw bytes), sorted bytewise; hidden ones
    /// included. Throws when the folder cannot be listed.
    std::vector<std::string> Names() const;
    /// The whole content of the file `name`, or "<missing>".
    std::string Read(const std::string& name) const;

private:
    std::string path_;
};

/// Removes `path` and everything under it without following links; folders
/// get u+rwx first, so that fixtures made read-only or unlistable go too.
/// A missing `path` is no error; what cannot be removed is left.
void RemoveTree(const std::string& path);

/// Creates a new file holding `content` with O_EXCL, so never over an existing
/// entry. False, with errno telling why, when that fails.
bool WriteNewFile(const std::string& path, const std::string& content, mode_t mode = 0644);

/// The whole content of a file, or "<missing>" when it cannot be opened.
std::string ReadFile(const std::string& path);

/// The names in `folder` (raw bytes, hidden ones included, "." and ".." not),
/// sorted bytewise; empty when the folder cannot be listed.
std::vector<std::string> FolderNames(const std::string& folder);

/// The ending (".run", ".old"; never empty) of `name` when it is one of
/// this program's hidden names, ".<program>-" and 8 random letters before
/// the ending, as the renames make them; nothing for any other name.
std::optional<std::string> OwnHiddenEnding(const std::string& name);

/// The working directory as getcwd spells it, of any length; "" when it has
/// none (it was removed).
std::string WorkingDirectory();

/// Puts back, when it goes, the working directory it found when made; if that
/// is gone, it goes to "/" with a warning on stderr rather than leave the next
/// test in a removed scratch folder.
class KeepWorkingDirectory {
public:
    KeepWorkingDirectory();
    ~KeepWorkingDirectory();
    KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
    KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

private:
    std::string saved_;
};

/// Makes `folder` the working directory for the life of the object, so that
/// relative paths resolve there, and then returns to the one before.
class EnterFolder {
public:
    explicit EnterFolder(const std::string& folder);
    /// Whether the working directory did change to `folder`.
    bool entered() const { return entered_; }

private:
    KeepWorkingDirectory keep_;
    bool entered_ = false;
};

} // namespace testsupport
