// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name a file takes once its leading number and the one separator behind
// it are gone: "01 Title.mp3" becomes "Title.mp3". Plain byte strings; no
// toolkit, no file system.

#include <string>
#include <string_view>

namespace digitpeel {

/// What a name that strips to nothing is prefixed with.
inline constexpr std::string_view kConversionError = "Fehler bei Konvertierung!";

/// Deletes the leading run of digits 0-9 and then one separator (a space or a
/// hyphen-minus); a name that begins with a separator loses that one byte.
/// A name that begins with neither comes back unchanged, and so does a name
/// whose digits are followed by anything else ("1984.mp3", "2Pac.mp3",
/// "01_Title.mp3"): dropping only the digits would make "1984.mp3" the hidden
/// ".mp3" and "2Pac.mp3" another name. A name that strips to nothing gives
/// kConversionError followed by the unchanged name. Any other name is stripped
/// in place: a name moved in comes back in its own buffer.
std::string StripLeadingNumber(std::string Name);

/// The same rule without a copy: the part of `name` that StripLeadingNumber
/// leaves, as a view into `name` (its tail); empty when the name strips to
/// nothing, whose result is kConversionError followed by the name.
std::string_view StrippedPart(std::string_view name);

/// Whether a result of StripLeadingNumber is the error text for `name`.
bool IsConversionError(std::string_view result, std::string_view name);

} // namespace digitpeel
