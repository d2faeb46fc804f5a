// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names are bytes; the screen wants Unicode. These turn one into the other for
// display only, never for anything that goes back to the file system.

#include <QString>
#include <cstddef>
#include <string_view>

namespace platform {

/// The length of the valid UTF-8 sequence that starts at `at` in `bytes`, or
/// 0 when none does (a stray byte, an overlong form, a surrogate, a code
/// point above U+10FFFF, a cut sequence): ToDisplay shows such a byte as an
/// escape.
std::size_t ValidSequenceLength(std::string_view bytes, std::size_t at);

/// Decodes UTF-8; every byte that is not part of a valid sequence is shown as
/// the four characters \xNN (upper-case hex), so it is visible, never replaced.
QString ToDisplay(std::string_view bytes);

/// ToDisplay for a text that must stay on one line of a list, grid or memo:
/// the characters that Qt takes as a line or paragraph break (CR, LF, VT, FF,
/// U+2028, U+2029, U+FDD0, U+FDD1) and the control characters other than tab
/// (U+0000 to U+001F, U+007F to U+009F) are shown as their escape (\x0A,
/// \x01, \u0085, \u2029, ...), so one name is always one visible line on
/// screen.
QString ToDisplayLine(std::string_view bytes);

/// Whether ToDisplayLine shows the character `c` as its escape.
bool EscapedInLine(char32_t c);

} // namespace platform
