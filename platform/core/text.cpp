// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/text.h"

#include <cstring>

namespace platform {

namespace {
bool IsTrimmed(unsigned char c) {
    return c <= 32;
}
} // namespace

std::size_t FindSeparator(std::string_view name) {
    // The search goes from hyphen to hyphen, which names hold more rarely
    // than blanks; every separator has its hyphen in the middle, so the first
    // hyphen with a blank on both sides is the first separator.
    const char* const data = name.data();
    const std::size_t size = name.size();
    for (std::size_t from = 1; from + 1 < size;) {
        const void* hit = std::memchr(data + from, '-', size - 1 - from);
        if (hit == nullptr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (data[at - 1] == ' ' && data[at + 1] == ' ')
            return at - 1;
        from = at + 1;
    }
    return std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::size_t DirectoryPartLength(std::string_view path) {
    const std::size_t last = path.rfind('/');
    return last == std::string_view::npos ? 0 : last + 1;
}

std::string LastComponent(std::string_view path) {
    return std::string(path.substr(DirectoryPartLength(path)));
}

std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

} // namespace platform
