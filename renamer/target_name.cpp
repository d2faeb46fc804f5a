// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_name.h"

#include "platform/core/text.h"

namespace prefixdrop {

// Splits off the directory, searches only the name for the separator, and joins the unchanged
// directory to the trimmed rest.
std::string TargetPath(std::string_view source) {
    const std::size_t dirLength = platform::DirectoryPartLength(source);
    const std::string_view directory = source.substr(0, dirLength);
    const std::string_view name = source.substr(dirLength, kMaxNameLength);

    const std::size_t at = platform::FindSeparator(name);
    if (at == std::string_view::npos)
        return std::string(source);

    const std::string_view remainder =
        name.substr(at + platform::kSeparator.size(), kMaxNameLength);
    std::string target(directory);
    // With nothing left after the separator, the directory alone remains: "/m/Artist - " gives
    // "/m/".
    target += platform::Trim(remainder);
    return target;
}

} // namespace prefixdrop
