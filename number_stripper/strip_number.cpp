// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_number.h"

namespace digitpeel {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ' ' || c == '-'; }
} // namespace

std::string StripLeadingNumber(std::string Name) {
    if (Name.empty())
        return std::string(kConversionError);
    if (!IsDigit(Name[0]) && !IsSeparator(Name[0]))
        return Name;

    std::size_t cut = 0;
    while (cut < Name.size() && IsDigit(Name[cut]))
        ++cut;
    if (cut < Name.size()) {
        if (!IsSeparator(Name[cut]))
            return Name;
        ++cut;
    }
    if (cut == Name.size())
        return std::string(kConversionError) + Name;
    Name.erase(0, cut);
    return Name;
}

bool IsConversionError(std::string_view result, std::string_view name) {
    return result.size() == kConversionError.size() + name.size() &&
           result.substr(0, kConversionError.size()) == kConversionError &&
           result.substr(kConversionError.size()) == name;
}

} // namespace digitpeel
