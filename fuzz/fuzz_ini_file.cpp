// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's reader and writer on any file and any section, key and
// value. The input is the file's content, then NUL, section, NUL, key, NUL,
// value (the value may hold NULs); an empty content stands for a missing file.
// Reading never crashes; a write that succeeds changes one line or adds
// lines, and nothing else, and the value reads back exactly; a write that is
// refused leaves the file as it was; other keys read the same afterwards.

#include "fuzz_check.h"
#include "platform/core/errors.h"
#include "platform/core/ini_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// No value can hold a line break, so this fallback means "not there".
const std::string kMissing = "\n";

// One folder for the whole run, on a tmpfs where there is one: every write
// syncs, and a disk would make the run slow.
const std::string& Folder() {
    static const std::string folder = [] {
        std::vector<std::string> bases = {"/dev/shm"};
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
            bases.emplace_back(tmp);
        bases.emplace_back("/tmp");
        for (const std::string& base : bases) {
            std::string pattern = base + "/fuzz_ini_file.XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr)
                return pattern;
        }
        std::abort();
    }();
    return folder;
}

std::string Path() {
    return Folder() + "/settings.ini";
}

void RemoveFolder() {
    ::unlink(Path().c_str());
    ::rmdir(Folder().c_str());
}

bool Put(const std::string& content) {
    ::unlink(Path().c_str());
    if (content.empty())
        return true;
    const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && ok;
}

std::string Get() {
    std::string content;
    const int fd = ::open(Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return content;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

struct Probe {
    std::string section, key, before;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Registered after the folder's name exists, so that it runs before that goes.
    static const bool cleanup = (Folder(), std::atexit(RemoveFolder) == 0);
    (void)cleanup;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (parts.size() < 3) {
        const std::size_t nul = input.find('\0', begin);
        if (nul == std::string_view::npos)
            break;
        parts.emplace_back(input.substr(begin, nul - begin));
        begin = nul + 1;
    }
    parts.emplace_back(input.substr(std::min(begin, input.size())));
    const std::string content = parts[0];
    const std::string section = parts.size() > 1 ? parts[1] : "Start";
    const std::string key = parts.size() > 2 ? parts[2] : "Path";
    const std::string value = parts.size() > 3 ? parts[3] : "";

    FUZZ_CHECK(Put(content));
    platform::IniFile ini(Path());
    const bool present = ini.ReadString(section, key, kMissing) != kMissing;

    std::vector<Probe> probes;
    for (const auto& [s, k] : {std::pair<std::string, std::string>{"Start", "Path"},
                               {"Start", "Other"},
                               {section, "x"},
                               {"Other", key},
                               {section + "x", key}}) {
        if (!(SameIgnoringCase(s, section) && SameIgnoringCase(k, key)))
            probes.push_back({s, k, ini.ReadString(s, k, kMissing)});
    }

    bool written = true;
    try {
        ini.WriteString(section, key, value);
    } catch (const platform::Error&) {
        written = false;
    }
    const std::string after = Get();
    if (!written) {
        FUZZ_CHECK(after == content);
        return 0;
    }

    FUZZ_CHECK(ini.ReadString(section, key, kMissing) == value);
    for (const Probe& probe : probes)
        FUZZ_CHECK(ini.ReadString(probe.section, probe.key, kMissing) == probe.before);

    // What differs between before and after lies between a common start and
    // a common end: within one line when the key was there (its line was
    // rewritten), nothing of the old text at all when it was not (lines were
    // added).
    std::size_t head = 0;
    while (head < content.size() && head < after.size() && content[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < content.size() - head && tail < after.size() - head &&
           content[content.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const std::string_view oldMiddle =
        std::string_view(content).substr(head, content.size() - head - tail);
    const std::string_view newMiddle =
        std::string_view(after).substr(head, after.size() - head - tail);
    if (present) {
        FUZZ_CHECK(oldMiddle.find_first_of("\r\n") == std::string_view::npos);
        FUZZ_CHECK(newMiddle.find_first_of("\r\n") == std::string_view::npos);
    } else {
        FUZZ_CHECK(oldMiddle.empty());
    }
    return 0;
}
