// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roles a screen reader needs to take a window's containers as parts of
// the window. Qt exposes a plain QFrame with the role of a bordered frame,
// which the AT-SPI bridge maps to "frame", a top-level window of its own; a
// screen reader then takes every control inside for part of a window that is
// not active and says nothing of it. A window made from a plain QWidget gets
// the role of a client area ("filler"), not of a window.

namespace platform {

/// Makes Qt expose, from now on, a plain QFrame inside a window as a panel (a
/// line drawn with one as a separator) and a window of a QWidget subclass with
/// a meta-object of its own (Q_OBJECT) as a window (AT-SPI "frame"). Nothing
/// drawn changes.
/// Call after the QApplication is made (the widgets' own roles are installed
/// with it, and the one installed last is asked first) and before the first
/// window; more calls do nothing.
void InstallAccessibleRoles();

} // namespace platform
