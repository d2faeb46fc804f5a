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

} // namespace platform
