#pragma once
// A scratch folder for the listing and browser tests, filled and removed with
// POSIX calls on raw byte names (Qt's own folder removal skips names that are
// not valid UTF-8 and would leave them behind).

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace browsertest {

[[noreturn]] inline void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tst_browser.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("mkdtemp", pattern);
        // The full path as getcwd will spell it, even when TMPDIR is a link.
        char* real = realpath(pattern.c_str(), nullptr);
        if (real == nullptr)
            Fail("realpath", pattern);
        path_ = real;
        std::free(real);
    }
    ~Scratch() { RemoveTree(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    /// `name` may hold "/" to reach into a folder made before.
    void File(const std::string& name) const {
        const std::string full = *this / name;
        const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            Fail("create", full);
        close(fd);
    }
    void Folder(const std::string& name) const {
        const std::string full = *this / name;
        if (mkdir(full.c_str(), 0755) != 0)
            Fail("mkdir", full);
    }
    void Link(const std::string& name, const std::string& target) const {
        const std::string full = *this / name;
        if (symlink(target.c_str(), full.c_str()) != 0)
            Fail("symlink", full);
    }
    void Remove(const std::string& name) const { RemoveTree(*this / name); }

private:
    static void RemoveTree(const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            chmod(path.c_str(), 0700); // a test may have taken the rights away
            if (DIR* dir = opendir(path.c_str())) {
                std::vector<std::string> names;
                while (const dirent* e = readdir(dir)) {
                    const std::string name = e->d_name;
                    if (name != "." && name != "..")
                        names.push_back(name);
                }
                closedir(dir);
                for (const std::string& name : names)
                    RemoveTree(path + "/" + name);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

    std::string path_;
};

/// Restores the working directory a test started in.
class KeepWorkingDirectory {
public:
    KeepWorkingDirectory() {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer) != nullptr)
            saved_ = buffer;
    }
    ~KeepWorkingDirectory() {
        if (!saved_.empty() && chdir(saved_.c_str()) != 0)
            (void)chdir("/");
    }
    KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
    KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

private:
    std::string saved_;
};

inline std::string WorkingDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

/// The hard names: not UTF-8, newline, tab, leading "-", 255 bytes, hidden,
/// links of every kind, mixed case. HardFiles() and HardFolders() spell out
/// what the lists must show of them, in the order a user sees.
inline void FillHardNames(const Scratch& s) {
    for (const char* name :
         {"-dash", "10.txt", "9.txt", "alpha", "Alpha", "Caf\xC3\xA9.txt", "new\nline", "plain.txt",
          "tab\there", "Zeta", "\xFF\xFE bad.bin", ".hidden"})
        s.File(name);
    s.File(std::string(251, 'y') + ".txt");
    s.Link("link-to-file", "plain.txt");
    s.Link("dangling", "nowhere");
    for (const char* name :
         {"-dashdir", "dir\nwith newline", "sub", "Sub2", "\xE9t\xE9", ".hidden-dir"})
        s.Folder(name);
    s.Link("link-to-folder", "sub");
    s.Link(".hidden-link", "sub");
}

inline std::vector<std::string> HardFiles() {
    return {"-dash",     "10.txt",          "9.txt",     "Alpha",
            "alpha",     "Caf\xC3\xA9.txt", "dangling",  "link-to-file",
            "new\nline", "plain.txt",       "tab\there", std::string(251, 'y') + ".txt",
            "Zeta",      "\xFF\xFE bad.bin"};
}

inline std::vector<std::string> HardFolders() {
    return {"-dashdir", "dir\nwith newline", "link-to-folder", "sub", "Sub2", "\xE9t\xE9"};
}

} // namespace browsertest
