// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A message for a screen reader that the window does not show: what a press
// changed in a control the focus is not on. A screen reader speaks changes
// of the focused control only, except for a notification that appears, which
// it speaks wherever the focus is; this is such a notification, with no
// widget and nothing drawn.

#include <QString>

class QWidget;

namespace platform {

/// Has a screen reader speak `text` now as a notification of `window`. Does
/// nothing while no assistive technology listens; the window does not change.
void Announce(QWidget* window, const QString& text);

} // namespace platform
