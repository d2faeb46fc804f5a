// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the tests of all three programs. The scratch folders come with it
// (they live apart, free of Qt, for the tests of the plain C++ core).

#include "scratch_folder.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

/// What a modal box showed before the watcher closed it.
struct SeenBox {
    QString title;
    QString text;
    int icon = 0; ///< QMessageBox::Icon
    QStringList buttons;
    QString defaultButton; ///< text of the button Enter presses, "" when none is set
    QString escapeButton;  ///< text of the button Esc presses, "" when none is set
    int modality = 0;      ///< Qt::WindowModality
    QString parentTitle;   ///< title of the window it belongs to, "" when none
    QRect geometry;        ///< its frame on the screen
};

/// Watches for modal message boxes while `action` runs, records each one and
/// closes it with its default button (a box without one is accepted), so that
/// code under test that shows a box does not block the test. Boxes opened with
/// exec() inside `action`, also one after the other or from the closing of an
/// earlier box, are all seen; so is a message box merely shown and still up
/// when `action` returns. In the order they appeared.
QList<SeenBox> RunClosingBoxes(const std::function<void()>& action);

/// While one lives, modal boxes are expected: the test closes them itself
/// (RunClosingBoxes holds one while its action runs). A modal box that opens
/// while none lives fails the running test at once, with the box's text, and
/// is closed with its default button; without this it would wait for a press
/// until Qt Test's time limit ends the whole program.
class ExpectBoxes {
public:
    ExpectBoxes();
    ~ExpectBoxes();
    ExpectBoxes(const ExpectBoxes&) = delete;
    ExpectBoxes& operator=(const ExpectBoxes&) = delete;
};

/// Starts the watch for boxes no test expects on the running QApplication.
/// Every test program that links the test support starts it as its
/// application is made (fail_on_boxes.cpp); nothing to call by hand.
void FailOnUnexpectedBoxes();

/// The exit status CTest counts as "skipped" for every test registered with
/// tidy_add_test.
constexpr int kSkippedStatus = 77;

/// Ends the test program at once with kSkippedStatus after printing `why`,
/// so that the CTest summary lists it as not run instead of passed (a QSKIP
/// in initTestCase skips every case, yet the program passes). Only for what
/// the project's scripts cannot provide, such as a platform without a
/// working clipboard; a missing package that tools/deps installs fails.
[[noreturn]] void SkipWholeProgram(const char* why);

} // namespace testsupport
