// SPDX-License-Identifier: GPL-3.0-or-later
// The target-name rule on any path: the directory part stays, and the new
// name is what followed the first " - " of the old one, trimmed, at most 255
// bytes.

#include "fuzz_check.h"
#include "platform/core/text.h"
#include "target_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::string target = prefixdrop::TargetPath(source);

    const std::size_t dirLength = platform::DirectoryPartLength(source);
    FUZZ_CHECK(target.compare(0, dirLength, source, 0, dirLength) == 0);
    // The new name holds no delimiter, so the directory part is the same one.
    FUZZ_CHECK(platform::DirectoryPartLength(target) == dirLength);

    const std::string_view name = std::string_view(source).substr(dirLength);
    const std::size_t at = name.substr(0, prefixdrop::kMaxNameLength).find(" - ");
    if (at == std::string_view::npos) {
        FUZZ_CHECK(target == source);
        return 0;
    }
    const std::string_view newName = std::string_view(target).substr(dirLength);
    FUZZ_CHECK(newName.size() <= prefixdrop::kMaxNameLength);
    if (newName.empty())
        return 0;
    FUZZ_CHECK(!IsTrimmedAway(newName.front()) && !IsTrimmedAway(newName.back()));
    // It is what follows the separator within the 255 bytes looked at, with
    // only trimmed bytes around it there.
    const std::string_view after = name.substr(0, prefixdrop::kMaxNameLength).substr(at + 3);
    std::size_t start = 0;
    while (start < after.size() && IsTrimmedAway(after[start]))
        ++start;
    FUZZ_CHECK(after.substr(start, newName.size()) == newName);
    for (const char c : after.substr(start + newName.size()))
        FUZZ_CHECK(IsTrimmedAway(c));
    return 0;
}
