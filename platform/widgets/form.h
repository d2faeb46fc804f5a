// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every window of the three programs shares: the form font, labels that
// take the width their text needs, the designed place on the screen, outer
// sizes, and the program's start.

#include <QApplication>
#include <QWidget>

namespace platform {

/// The forms are laid out for an 8-point sans font at 96 dpi: an 11-pixel
/// sans face of similar width, set on the whole application.
void ApplyFormFont(QApplication& app);

/// Lays out a form after its .ui was loaded: every label that does not wrap
/// takes the size its text needs from its designed left and top, and the
/// window goes to its designed place (`left`, `top` of its frame on the
/// screen). A label whose text changes later keeps its size: size it again
/// with adjustSize() where that can happen.
void PrepareForm(QWidget* form, int left, int top);

/// Sets the window's outer width (frame included) as far as the window
/// manager reports a frame; without one the client width is used. A width
/// set while there is no frame yet (before the window is first shown) is set
/// once more when the window manager gives the shown window its frame.
void SetOuterWidth(QWidget* window, int width);

/// Sets the window's outer size (frame and title bar included) in the same
/// way: without a frame the client size, and once more when the window
/// manager gives the shown window its frame. A later SetOuterWidth before
/// that keeps the height asked for here.
void SetOuterSize(QWidget* window, int width, int height);

/// Loads Qt's own German texts (the standard context menus of edit boxes,
/// standard buttons, ...) from Qt's translations folder into `app`, whatever
/// the user's locale: the forms' own texts are German. False, and Qt's
/// texts stay English, when the translation is not installed.
bool LoadQtGermanTexts(QApplication& app);

/// What every program's start does to the application before the first
/// window: the form font, Qt's German texts and the roles a screen reader
/// needs (InstallAccessibleRoles).
void PrepareApplication(QApplication& app);

/// The common start: initialise the toolkit, create the main window, run the
/// event loop until it is closed; always returns 0.
template <class Form> int RunApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareApplication(app);
    Form form;
    form.show();
    app.exec();
    return 0;
}

} // namespace platform
