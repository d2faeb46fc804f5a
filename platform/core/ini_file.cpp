// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/ini_file.h"

#include "platform/core/files.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    std::size_t end = 0;     ///< end of the text, before "\r\n" or "\n"
    std::size_t next = 0;    ///< first byte after the line end
    std::size_t skipped = 0; ///< bytes at `begin` that are no part of the text (a BOM)
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        Line line;
        line.begin = begin;
        const std::size_t newline = text.find('\n', begin);
        line.next = newline == std::string::npos ? text.size() : newline + 1;
        line.end = newline == std::string::npos ? text.size() : newline;
        if (line.end > begin && text[line.end - 1] == '\r')
            --line.end;
        lines.push_back(line);
        begin = line.next;
    }
    // An editor's byte order mark would otherwise hide the first section.
    if (!lines.empty() && text.compare(0, 3, "\xEF\xBB\xBF") == 0 && lines[0].end >= 3)
        lines[0].skipped = 3;
    return lines;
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
/// otherwise lose a byte of it (blanks at either end, a trailing "\r", or
/// quotes of its own at both ends).
std::string Encoded(const std::string& value) {
    const bool needsQuotes =
        !value.empty() &&
        (IsBlank(value.front()) || IsBlank(value.back()) || value.back() == '\r' ||
         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needsQuotes ? '"' + value + '"' : value;
}

/// Where the first section named `section` is found, and within it the key.
struct Location {
    std::optional<std::size_t> section; ///< index of the header line
    std::optional<std::size_t> key;     ///< index of the key's line
    std::optional<std::size_t> lastKey; ///< index of the section's last key line
    std::string_view value;
};

Location Find(const std::string& text, const std::vector<Line>& lines, const std::string& section,
              const std::string& key) {
    Location found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = Parse(text, lines[i]);
        if (parsed.kind == Parsed::Section) {
            if (found.section)
                break; // only the first section of that name counts
            if (EqualsIgnoringCase(parsed.name, section))
                found.section = i;
        } else if (parsed.kind == Parsed::Key && found.section) {
            found.lastKey = i;
            if (!found.key && EqualsIgnoringCase(parsed.name, key)) {
                found.key = i;
                found.value = parsed.value;
            }
        }
    }
    return found;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // O_NONBLOCK: a pipe in the file's place must not hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    const bool whole = ReadAll(fd, content);
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return content;
}

bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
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
        target = link.front() == '/'
                     ? link
                     : target.substr(0, DirectoryPartLength(target, PathStyle::Posix)) + link;
    }
    return std::nullopt; // a loop of links
}

/// Creates a new file beside `target` that nobody else can have opened:
/// O_EXCL refuses an existing name, a planted link included.
int CreateTemporary(const std::string& target, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::size_t folderLength = DirectoryPartLength(target, PathStyle::Posix);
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
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncFolderOf(const std::string& file) {
    const std::size_t length = DirectoryPartLength(file, PathStyle::Posix);
    const std::string folder = length == 0 ? "." : file.substr(0, length);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Replaces `target` by a file holding `content`, all or nothing.
bool ReplaceFile(const std::string& target, const std::string& content,
                 const struct stat* existing) {
    std::string temporary;
    // A new file gets what the user's umask allows; a replaced one keeps its
    // owner and exact permission bits.
    const int fd = CreateTemporary(target, existing != nullptr ? 0600 : 0666, temporary);
    if (fd < 0)
        return false;
    bool ok = true;
    if (existing != nullptr) {
        if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
            ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Not ours to give away; the file then belongs to us.
        }
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

bool CanBeWritten(const std::string& section, const std::string& key, const std::string& value) {
    return !section.empty() && section.find_first_of("]\r\n") == std::string::npos &&
           !key.empty() && key.find_first_of("=\r\n") == std::string::npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#' && !IsBlank(key.front()) &&
           !IsBlank(key.back()) && value.find('\n') == std::string::npos;
}

std::string Edited(const std::string& text, const std::string& section, const std::string& key,
                   const std::string& value) {
    const std::vector<Line> lines = SplitLines(text);
    const Location found = Find(text, lines, section, key);
    // New lines end the way the file's lines already do.
    const std::string eol =
        !lines.empty() && lines[0].next - lines[0].end == 2 ? std::string("\r\n") : "\n";
    std::string result = text;
    if (found.key) {
        const Line& line = lines[*found.key];
        const std::string spelling(Parse(text, line).name);
        result.replace(line.begin, line.end - line.begin, spelling + "=" + Encoded(value));
    } else if (found.section) {
        const Line& after = lines[found.lastKey ? *found.lastKey : *found.section];
        const std::string ending = after.next == after.end ? eol : std::string();
        result.insert(after.next, ending + key + "=" + Encoded(value) + eol);
    } else {
        if (!result.empty() && result.back() != '\n')
            result += eol;
        result += "[" + section + "]" + eol + key + "=" + Encoded(value) + eol;
    }
    return result;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    const std::optional<std::string> text = ReadWholeFile(path_);
    if (!text)
        return fallback;
    const Location found = Find(*text, SplitLines(*text), section, key);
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

    struct stat st;
    std::string text;
    const bool exists = ::lstat(target->c_str(), &st) == 0;
    if (exists) {
        // Renaming over a folder, device or pipe would destroy it.
        if (!S_ISREG(st.st_mode))
            throw fail();
        std::optional<std::string> old = ReadWholeFile(*target);
        if (!old)
            throw fail(); // writing without it would drop the other settings
        text = std::move(*old);
    } else if (errno != ENOENT) {
        throw fail();
    }

    if (!ReplaceFile(*target, Edited(text, section, key, value), exists ? &st : nullptr))
        throw fail();
}

} // namespace platform
