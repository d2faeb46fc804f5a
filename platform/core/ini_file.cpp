// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/ini_file.h"

#include "platform/core/errors.h"
#include "platform/core/posix_io.h"
#include "platform/core/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

// The file is edited as lines of bytes rather than parsed into a model and
// written back out: a general INI library normalises spacing, blank lines,
// comment placement and line ends, and users' hand edits must survive.

namespace platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

/// One line of the file: its text without the line end, and where the next begins.
struct Line {
    std::size_t begin = 0;   ///< first byte of the line
    std::size_t end = 0;     ///< end of the text, before "\r\n", "\n" or "\r"
    std::size_t next = 0;    ///< first byte after the line end
    std::size_t skipped = 0; ///< bytes at `begin` that are no part of the text (a BOM)
};

/// Calls `visit` with each line of `text` in turn, until it returns false.
/// Lines are found as they are needed and never kept: a file of millions of
/// blank lines costs no memory beyond its text.
template <class Visit> void ForEachLine(const std::string& text, Visit&& visit) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Line line;
        line.begin = begin;
        // Old Mac files end their lines in a CR alone; a CR glued to its LF
        // ends one line, not two.
        const std::size_t stop = text.find_first_of("\r\n", begin);
        line.end = stop == std::string::npos ? text.size() : stop;
        line.next = line.end;
        if (line.next < text.size())
            line.next += text.compare(line.next, 2, "\r\n") == 0 ? 2 : 1;
        // An editor's byte order mark would otherwise hide the first section.
        if (begin == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 && line.end >= 3)
            line.skipped = 3;
        if (!visit(line))
            return;
        begin = line.next;
    }
}

struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;  ///< the section's or the key's name
    std::string_view value; ///< a key's value, blanks trimmed, quotes still on
};

Parsed Parse(const std::string& text, const Line& line) {
    const std::string_view whole = TrimBlanks(std::string_view(text).substr(
        line.begin + line.skipped, line.end - line.begin - line.skipped));
    Parsed parsed;
    if (whole.empty() || whole.front() == ';' || whole.front() == '#')
        return parsed;
    if (whole.front() == '[') {
        const std::size_t close = whole.find(']');
        if (close != std::string_view::npos) {
            parsed.kind = Parsed::Section;
            parsed.name = TrimBlanks(whole.substr(1, close - 1));
        }
        return parsed;
    }
    const std::size_t equals = whole.find('=');
    if (equals == std::string_view::npos)
        return parsed;
    parsed.name = TrimBlanks(whole.substr(0, equals));
    parsed.value = TrimBlanks(whole.substr(equals + 1));
    parsed.kind = parsed.name.empty() ? Parsed::Other : Parsed::Key;
    return parsed;
}

std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

/// The value as it is written after "=": in quotes whenever reading would
/// otherwise lose a byte of it (blanks at either end, or quotes of its own at
/// both ends).
std::string Encoded(const std::string& value) {
    const bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needsQuotes ? '"' + value + '"' : value;
}

/// Where the first section named `section` is found, and within it the key.
struct Location {
    std::optional<Line> section; ///< the header line
    std::optional<Line> key;     ///< the key's line
    std::optional<Line> lastKey; ///< the section's last key line
    std::string_view value;
    std::string_view name; ///< the key as the file spells it
};

Location Find(const std::string& text, const std::string& section, const std::string& key) {
    Location found;
    ForEachLine(text, [&](const Line& line) {
        const Parsed parsed = Parse(text, line);
        if (parsed.kind == Parsed::Section) {
            if (found.section)
                return false; // only the first section of that name counts
            if (EqualsIgnoringCase(parsed.name, section))
                found.section = line;
        } else if (parsed.kind == Parsed::Key && found.section) {
            found.lastKey = line;
            if (!found.key && EqualsIgnoringCase(parsed.name, key)) {
                found.key = line;
                found.value = parsed.value;
                found.name = parsed.name;
            }
        }
        return true;
    });
    return found;
}

/// The first line's end ("\r\n", "\n" or "\r"), "\n" when it has none.
std::string LineEnd(const std::string& text) {
    std::string eol = "\n";
    ForEachLine(text, [&](const Line& line) {
        if (line.next > line.end)
            eol = text.substr(line.end, line.next - line.end);
        return false;
    });
    return eol;
}

// A settings file is a few lines. One far bigger is no settings file (or a
// sparse one of absurd size): it reads as missing rather than costing all
// memory, and it is never written, so that nothing of it is lost.
constexpr std::size_t kMostBytes = std::size_t{1} << 20;

std::optional<std::string> ReadWholeFile(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMostBytes)
        return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    // The size is checked again while reading: the file may grow meanwhile.
    if (!ReadAll(fd, content, kMostBytes))
        return std::nullopt;
    return content;
}

/// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting at most
/// `patience` for whoever holds it. True when the lock is held, and also where
/// the file system keeps no locks at all: a settings file there is still read
/// and written, as it always was. False when the wait ran out.
bool LockWithin(int fd, int operation, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true; // ENOLCK, EOPNOTSUPP, ...: nothing to wait for
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// A reader waits a little for a writer halfway through rewriting the file
// where it is, then reads what is there: reading never fails, nor hangs on
// a lock that another program keeps. A writer waits longer (another's write
// syncs to a slow disk), but not for ever either.
constexpr std::chrono::milliseconds kReaderPatience{2000};
constexpr std::chrono::milliseconds kWriterPatience{30000};

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // O_NONBLOCK: a pipe in the file's place must not hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    LockWithin(fd, LOCK_SH, kReaderPatience);
    std::optional<std::string> content = ReadWholeFile(fd);
    ::close(fd); // and with it the lock
    return content;
}

bool WriteAllAt(int fd, std::string_view content, off_t offset) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done,
                                   offset + static_cast<off_t>(done));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

/// The file a write really goes to: a settings file that is a symbolic link
/// (kept in a dotfiles folder, say) stays a link, and its target is updated.
std::optional<std::string> WriteTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        const std::optional<std::string> read = ReadLink(target);
        if (!read)
            return std::nullopt;
        const std::string& link = *read;
        if (link.empty())
            return std::nullopt;
        target = link.front() == '/' ? link : target.substr(0, DirectoryPartLength(target)) + link;
    }
    return std::nullopt; // a loop of links
}

std::string FolderOf(const std::string& file) {
    const std::size_t length = DirectoryPartLength(file);
    return length == 0 ? std::string(".") : file.substr(0, length);
}

bool MayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

/// A file that nobody may write, or that we may not: it is left alone. A file
/// without any write permission bit counts as marked read-only, for root too,
/// as a read-only mark is respected by everyone.
bool WriteProtected(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || !MayWrite(path);
}

/// Creates a new file beside `target` that nobody else can have opened:
/// O_EXCL refuses an existing name, a planted link included. Only we may read
/// it until its mode is set.
int CreateTemporary(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::size_t folderLength = DirectoryPartLength(target);
    // Room for the suffix within the 255 bytes a name may have.
    const std::string base =
        target.substr(0, folderLength) + target.substr(folderLength, 240) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long seed = static_cast<unsigned long long>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                  (static_cast<unsigned long long>(::getpid()) << 32) ^
                                  (counter++ * 0x9E3779B97F4A7C15ull);
        static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix;
        for (int i = 0; i < 8; ++i) {
            suffix += kDigits[seed % 36];
            seed /= 36;
        }
        name = base + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncFolderOf(const std::string& file) {
    const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Outcome {
    Written,
    Failed,  ///< nothing changed; the failure stands
    Refused, ///< nothing changed; the file may still be rewritten in place
};

bool IsRefusal(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

/// Replaces `target` by a file holding `content`, all or nothing: a new file
/// beside it, synced, renamed over it. The new file keeps the owner, group
/// and exact permission bits of the one it replaces (`existing`), or is
/// refused when its owner or group cannot be kept.
Outcome ReplaceFile(const std::string& target, const std::string& content,
                    const struct stat& existing) {
    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return IsRefusal(errno) ? Outcome::Refused : Outcome::Failed;
    Outcome outcome = Outcome::Written;
    // Compared with what the new file got rather than with who we are: a
    // folder with the set-group-ID bit gives new files its own group.
    struct stat made;
    if (::fstat(fd, &made) != 0)
        outcome = Outcome::Failed;
    else if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
             ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        outcome = Outcome::Refused; // not ours to give away
    // A file system that keeps no permission bits of its own gives the new
    // file the bits it gives every file, as it gave the old one.
    else if (::fchmod(fd, existing.st_mode & 07777) != 0 && !CannotHoldAttribute(errno))
        outcome = Outcome::Failed;
    if (outcome == Outcome::Written && (!WriteAllAt(fd, content, 0) || ::fsync(fd) != 0))
        outcome = Outcome::Failed;
    if (::close(fd) != 0 && outcome == Outcome::Written)
        outcome = Outcome::Failed;
    if (outcome == Outcome::Written && ::rename(temporary.c_str(), target.c_str()) != 0)
        outcome = IsRefusal(errno) ? Outcome::Refused : Outcome::Failed; // a sticky folder
    if (outcome != Outcome::Written) {
        ::unlink(temporary.c_str());
        return outcome;
    }
    SyncFolderOf(target);
    return outcome;
}

/// Rewrites the file `fd` (holding `old`) to hold `content`, keeping its
/// inode, its links and everything about it but the bytes. Only the bytes
/// from the first difference on are written, and room for a longer content is
/// reserved first, so that a full disk fails before anything has changed.
bool RewriteInPlace(int fd, const std::string& old, const std::string& content) {
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(old.begin(), old.end(), content.begin(), content.end()).first - old.begin());
    const off_t oldSize = static_cast<off_t>(old.size());
    const off_t newSize = static_cast<off_t>(content.size());
    if (newSize > oldSize && ::posix_fallocate(fd, oldSize, newSize - oldSize) != 0) {
        // A partial reservation must not grow the file.
        if (::ftruncate(fd, oldSize) != 0) {
            // nothing else to try: the write is reported failed all the same
        }
        return false;
    }
    const auto tail = [&](const std::string& text) { return std::string_view(text).substr(same); };
    if (WriteAllAt(fd, tail(content), static_cast<off_t>(same)) &&
        (newSize >= oldSize || ::ftruncate(fd, newSize) == 0) && ::fsync(fd) == 0)
        return true;
    // Reserved room should never run out; should the device fail all the
    // same, put back what can be put back.
    WriteAllAt(fd, tail(old), static_cast<off_t>(same));
    if (::ftruncate(fd, oldSize) != 0) {
        // nothing else to try: the write is reported failed all the same
    }
    ::fsync(fd);
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CanBeWritten(const std::string& section, const std::string& key, const std::string& value) {
    // Blanks at a name's ends are trimmed when it is read, so a name with
    // them could never be found again.
    return !section.empty() && section.find_first_of("]\r\n") == std::string::npos &&
           !IsBlank(section.front()) && !IsBlank(section.back()) && !key.empty() &&
           key.find_first_of("=\r\n") == std::string::npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#' && !IsBlank(key.front()) &&
           !IsBlank(key.back()) && IniFile::CanHold(value);
}

std::string Edited(const std::string& text, const std::string& section, const std::string& key,
                   const std::string& value) {
    const Location found = Find(text, section, key);
    // New lines end the way the file's lines already do.
    const std::string eol = LineEnd(text);
    std::string result = text;
    if (found.key) {
        const Line& line = *found.key;
        result.replace(line.begin, line.end - line.begin,
                       std::string(found.name) + "=" + Encoded(value));
    } else if (found.section) {
        const Line& after = found.lastKey ? *found.lastKey : *found.section;
        const std::string ending = after.next == after.end ? eol : std::string();
        result.insert(after.next, ending + key + "=" + Encoded(value) + eol);
    } else {
        if (!result.empty() && result.back() != '\n' && result.back() != '\r')
            result += eol;
        result += "[" + section + "]" + eol + key + "=" + Encoded(value) + eol;
    }
    return result;
}

/// Edits the file `fd` (`opened` its status), which the caller has locked,
/// and writes it back.
Outcome WriteLocked(int fd, const struct stat& opened, const std::string& target,
                    const std::string& section, const std::string& key, const std::string& value) {
    // Without the old content the other settings would be lost.
    const std::optional<std::string> old = ReadWholeFile(fd);
    if (!old)
        return Outcome::Failed;
    const std::string content = Edited(*old, section, key, value);
    // Grown past what is read, the file would read as missing from then on.
    if (content.size() > kMostBytes)
        return Outcome::Failed;

    // A lone link in a folder we may write is replaced whole, so that a crash
    // never leaves half a file. Another link would keep the old content, and
    // a folder we may not write takes no new file: those are rewritten where
    // they are.
    Outcome outcome = Outcome::Refused;
    if (opened.st_nlink == 1 && MayWrite(FolderOf(target)))
        outcome = ReplaceFile(target, content, opened);
    if (outcome == Outcome::Refused)
        outcome = RewriteInPlace(fd, *old, content) ? Outcome::Written : Outcome::Failed;
    return outcome;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

bool IniFile::CanHold(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    const std::optional<std::string> text = ReadWholeFile(path_);
    if (!text)
        return fallback;
    const Location found = Find(*text, section, key);
    return found.key ? Unquoted(found.value) : fallback;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const auto fail = [this] { return Error("nach " + path_ + " kann nicht geschrieben werden"); };
    if (!CanBeWritten(section, key, value))
        throw fail();
    const std::optional<std::string> target = WriteTarget(path_);
    if (!target)
        throw fail();

    // Every writer locks the file it read before reading it, and keeps the
    // lock until its new content is in place, so that two programs closing
    // at once write one after the other. A file replaced whole is a new inode,
    // which a writer that waited on the old one would miss: once it holds the
    // lock, it looks whether the name still leads to the file it locked, and
    // starts again on the new one when not. (A lock file beside the settings
    // would need a folder we may write, which the in-place rewrite does not
    // have, and would stay behind in the user's folder.)
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat st;
        bool created = false;
        int fd = -1;
        if (::lstat(target->c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw fail();
            // A new file is made empty and then written like any other: a
            // second writer that made it at the same moment edits the same one.
            fd = ::open(target->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0)
                    ::close(fd);
                throw fail();
            }
            created = true;
        } else {
            // A folder, device or pipe would be destroyed by either way of
            // writing; a write-protected file is left as it is.
            if (!S_ISREG(st.st_mode) || WriteProtected(*target, st))
                throw fail();
            fd = ::open(target->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                throw fail();
        }
        // Opened for writing before anything is decided: the one file that
        // was read is the one that is replaced or rewritten.
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !LockWithin(fd, LOCK_EX, kWriterPatience)) {
            ::close(fd);
            throw fail();
        }
        // Looked at again once it is ours: another writer may have replaced
        // the file since it was looked at, or while we waited.
        struct stat now;
        if (!SameFile(st, opened) || ::lstat(target->c_str(), &now) != 0 ||
            !SameFile(now, opened) || ::fstat(fd, &opened) != 0) {
            ::close(fd);
            continue;
        }
        const Outcome outcome = WriteLocked(fd, opened, *target, section, key, value);
        // The empty file we made goes again, but not once another writer
        // that got the lock before us has written into it.
        if (outcome != Outcome::Written && created && ::fstat(fd, &opened) == 0 &&
            opened.st_size == 0)
            ::unlink(target->c_str());
        ::close(fd);
        if (outcome != Outcome::Written)
            throw fail();
        return;
    }
    throw fail();
}

} // namespace platform
