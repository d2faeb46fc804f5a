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

/// Whether a text box writes `line` right to left, and so moves its caret
/// and tells its direction that way: by the line's first letter with a
/// strong direction, also one inside an isolate (U+2066 to U+2069), unlike
/// QString::isRightToLeft; left to right without one.
bool WrittenRightToLeft(const QString& line);

} // namespace platform
