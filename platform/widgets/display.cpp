// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/display.h"

#include <algorithm>

namespace platform {

// `at` must be below the size of `s`, since the lead byte is read unchecked; both loops in
// ToDisplay test that first.
std::size_t ValidSequenceLength(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80)
        return 1;
    std::size_t len;
    // Bounds for the second byte only, narrowed by some leads: E0 80 80 would be an overlong form,
    // ED A0 80 the surrogate U+D800, and F4 90 80 80 lies above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end on a cut sequence.
    if (at + len > s.size())
        return 0;
    if (byte(at + 1) < lo || byte(at + 1) > hi)
        return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return len;
}

// The ones Qt's text layout breaks a line at, and the control characters,
// which fonts draw as an empty box or not at all (a tab is seen as a gap and
// stays).
bool EscapedInLine(char32_t c) {
    if (c < 0x20)
        return c != U'\t';
    return c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFDD0 ||
           c == 0xFDD1;
}

namespace {

void AppendHex(QString& out, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Highest digit first: 0x0A with two digits gives "0" at shift 4, then "A" at shift 0.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += QLatin1Char(kHex[(value >> shift) & 0xF]);
}

} // namespace

QString ToDisplay(std::string_view bytes) {
    // Fast path: most names are valid UTF-8 and decode in one call.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t len = ValidSequenceLength(bytes, at);
        if (len == 0)
            break;
        at += len;
    }
    if (at == bytes.size())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    QString out = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(at));
    // Valid bytes from here up to `at` are not yet in `out`; they are decoded as one run when a
    // bad byte or the end is reached.
    std::size_t runStart = at;
    while (at < bytes.size()) {
        const std::size_t len = ValidSequenceLength(bytes, at);
        if (len != 0) {
            at += len;
            continue;
        }
        out += QString::fromUtf8(bytes.data() + runStart, static_cast<qsizetype>(at - runStart));
        const auto b = static_cast<unsigned char>(bytes[at]);
        out += QLatin1String("\\x");
        AppendHex(out, b, 2);
        // Only one byte is skipped, so what follows is tried afresh: E2 82 41 shows as \xE2\x82A.
        ++at;
        runStart = at;
    }
    out += QString::fromUtf8(bytes.data() + runStart, static_cast<qsizetype>(at - runStart));
    return out;
}

QString ToDisplayLine(std::string_view bytes) {
    QString shown = ToDisplay(bytes);
    // Testing single UTF-16 units is enough: no escaped character lies above U+FFFF, and surrogate
    // halves are not escaped, so pairs stay whole.
    if (std::none_of(shown.cbegin(), shown.cend(),
                     [](QChar c) { return EscapedInLine(c.unicode()); }))
        return shown;
    QString out;
    out.reserve(shown.size() + 8);
    for (QChar c : shown) {
        const char16_t u = c.unicode();
        if (!EscapedInLine(u)) {
            out += c;
        } else if (u < 0x80) {
            out += QLatin1String("\\x");
            AppendHex(out, u, 2);
        } else {
            out += QLatin1String("\\u");
            AppendHex(out, u, 4);
        }
    }
    return out;
}

} // namespace platform
