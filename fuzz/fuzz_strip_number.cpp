// SPDX-License-Identifier: GPL-3.0-or-later
// The stripping rule on any name: the result is the error form or a suffix of
// the name, and what went is a run of digits with one separator behind it.

#include "fuzz_check.h"
#include "strip_number.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsSeparator(char c) {
    return c == ' ' || c == '-';
}
// Digits, then exactly one separator at the end (the digits may be none).
bool IsNumberAndSeparator(const std::string& text) {
    if (text.empty() || !IsSeparator(text.back()))
        return false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string result = digitpeel::StripLeadingNumber(name);
    // The entry point without a copy agrees: the name's own tail, empty only
    // where the result is the error text.
    const std::string_view part = digitpeel::StrippedPart(name);
    FUZZ_CHECK(part.empty() == digitpeel::IsConversionError(result, name));
    FUZZ_CHECK(part.empty() ||
               (part == result && part.data() + part.size() == name.data() + name.size()));

    if (digitpeel::IsConversionError(result, name)) {
        // Only a name that is nothing but a number and a separator has nothing left.
        std::size_t digits = 0;
        while (digits < name.size() && IsDigit(name[digits]))
            ++digits;
        FUZZ_CHECK(digits == name.size() ||
                   (digits + 1 == name.size() && IsSeparator(name[digits])));
        return 0;
    }
    FUZZ_CHECK(!result.empty());
    FUZZ_CHECK(result.size() <= name.size());
    FUZZ_CHECK(name.compare(name.size() - result.size(), result.size(), result) == 0);
    const std::string removed = name.substr(0, name.size() - result.size());
    if (!removed.empty()) {
        FUZZ_CHECK(IsNumberAndSeparator(removed));
    } else if (!name.empty() && (IsDigit(name[0]) || IsSeparator(name[0]))) {
        // Unchanged although it begins with a digit: the digits run into
        // something other than a separator ("1984.mp3", "2Pac.mp3").
        std::size_t digits = 0;
        while (digits < name.size() && IsDigit(name[digits]))
            ++digits;
        FUZZ_CHECK(digits > 0 && digits < name.size() && !IsSeparator(name[digits]));
    }
    return 0;
}
