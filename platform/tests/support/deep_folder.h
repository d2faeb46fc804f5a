// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder nested so deep that its full path is as long as the system takes
// in one call (PATH_MAX), or longer. It is made, filled, read and removed
// through folder descriptors, since no path-taking call reaches it. No Qt here.

#include <string>
#include <vector>

namespace testsupport {

class DeepFolder {
public:
    /// Nests folders of 200-byte names in `base` until the full path holds
    /// exactly `length` bytes, the last name shortened to fit, so that a test
    /// can stand on either side of a limit. Throws std::runtime_error when
    /// that fails or `base` is too long already.
    DeepFolder(const std::string& base, std::size_t length);
    /// Removes the whole chain, whatever was put into it.
    ~DeepFolder();
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    /// The full path of the deepest folder.
    const std::string& path() const { return path_; }
    /// The first folder of the chain, relative to `base`.
    const std::string& top() const { return top_; }

    /// Creates a file holding `content` in the deepest folder.
    void AddFile(const std::string& name, const std::string& content = {}) const;
    void AddFolder(const std::string& name) const;
    /// A symbolic link in the deepest folder whose text is `target`.
    void AddLink(const std::string& name, const std::string& target) const;
    /// The names in the deepest folder, sorted bytewise.
    std::vector<std::string> Names() const;
    /// The content of a file in the deepest folder, or "<missing>".
    std::string Read(const std::string& name) const;

private:
    std::string base_;
    std::string top_;
    std::string path_;
    int bottom_ = -1;
};

} // namespace testsupport
