// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_number.h"

namespace digitpeel {

namespace {
// Finds the part of a name to keep as a view of its tail, then builds the owned result by erasing
// the front or prefixing the error text.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ' ' || c == '-'; }
} // namespace

std::string_view StrippedPart(std::string_view name) {
    if (name.empty())
        return name;
    if (!IsDigit(name[0]) && !IsSeparator(name[0]))
        return name;

    // A leading separator leaves cut at 0, so just that byte goes; "12" runs cut to the end and
    // gives an empty view.
    std::size_t cut = 0;
    while (cut < name.size() && IsDigit(name[cut]))
        ++cut;
    if (cut < name.size()) {
        if (!IsSeparator(name[cut]))
            return name;
        ++cut;
    }
    return name.substr(cut);
}

std::string StripLeadingNumber(std::string Name) {
    const std::size_t kept = StrippedPart(Name).size();
    if (kept == 0)
        return std::string(kConversionError) + Name;
    Name.erase(0, Name.size() - kept);
    return Name;
}

bool IsConversionError(std::string_view result, std::string_view name) {
    // The size test comes first because substr throws when its start lies past the end of a
    // shorter result.
    return result.size() == kConversionError.size() + name.size() &&
           result.substr(0, kConversionError.size()) == kConversionError &&
           result.substr(kConversionError.size()) == name;
}

} // namespace digitpeel
