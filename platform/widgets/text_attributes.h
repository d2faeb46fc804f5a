// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a text box tells assistive technology of the look of its plain text:
// one set of attributes for all of it, from the box's font and colours.

#include <QString>

class QWidget;

namespace platform {

/// The attributes of plain text shown in `box`, as
/// QAccessibleTextInterface::attributes gives them ("name:value;" each):
/// font family, size, weight and style, the colours, the alignment, and the
/// writing direction for a line written right to left.
QString PlainTextAttributes(const QWidget& box, bool rightToLeft);

/// The character whose run QAccessibleTextInterface::attributes(offset, ...)
/// asks for, in a text of `count` characters: -2 is the caret, `caret()`,
/// and -1 or `count` (behind the last character) the last character; -1
/// when there is no such character. The caret is asked for only for -2,
/// since finding it can mean decoding the lines before it.
template <typename Caret> int AttributeOffset(int offset, int count, const Caret& caret) {
    if (offset == -2) // the caret, in the accessibility bridge's terms
        offset = caret();
    // Behind the last character is no character: the run of the last.
    if (offset == -1 || offset == count)
        offset = count - 1;
    return offset < 0 || offset > count ? -1 : offset;
}

/// Whether a text box writes `line` right to left, and so moves its caret
/// and tells its direction that way: by the line's first letter with a
/// strong direction, also one inside an isolate (U+2066 to U+2069), unlike
/// QString::isRightToLeft; left to right without one.
bool WrittenRightToLeft(const QString& line);

} // namespace platform
