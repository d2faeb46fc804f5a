// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader gets from a window, asked through QAccessible as an
// assistive technology would ask, not through the widgets' own accessors;
// and what a scaled screen shows of it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

/// The controls a form's .ui made, found by their object names; the parts Qt
/// adds inside them (viewports, scroll bars) are left out.
QList<QWidget*> FormControls(QWidget* form);

/// The name a screen reader announces for `widget`: for a combo box its
/// description where it has one (its name is its current entry).
QString AccessibleName(QWidget* widget);

/// Compares the announced name of every control of `form` with `expected`
/// (object name to name): one line for each control whose name differs or
/// that `expected` lacks, and for each expected control the form lacks.
/// Empty when all agree.
QString NameMismatches(QWidget* form, const QHash<QString, QString>& expected);

/// The rows a screen reader reads from a list, grid or memo: for a view
/// with a table interface each row's cells joined by a tab, for a text box
/// its text split into lines. Empty when the widget exposes neither.
QStringList AccessibleRows(QWidget* widget);

/// Captions that do not fit: a label's or a button's text (with its picture)
/// wider or taller than the room its control gives it, or a shown control
/// that sticks out of its parent. One line each, empty when all fit.
QString ClippedCaptions(QWidget* form);

/// Pictures that a screen of the form's device pixel ratio would show blown
/// up: a button picture or a list item's picture without a pixmap of at least
/// its drawn size in device pixels. One line each, empty when all are sharp.
QString BlurredPictures(QWidget* form);

/// Shows `form`, waits until it is on screen and gives what a screen of the
/// expected device pixel ratio shows wrong: a ratio other than `ratio`,
/// clipped captions, blurred pictures. Empty when all is right.
QString ScaledFormFaults(QWidget* form, qreal ratio);

/// Where the attribute runs `box` gives assistive technology differ from
/// those of `reference`, a Qt text box holding the same text: one line for
/// each offset (from the caret's -2 to one past the end) whose run has other
/// bounds, or, inside the text, does not hold the character asked for, or
/// lacks an attribute the reference gives or gives it another value. Empty
/// when all agree.
QString AttributeRunMismatches(QWidget* box, QWidget* reference);

} // namespace testsupport

/// A test program whose whole run is scaled by 2, as on a high-density
/// screen: names and items do not depend on it, captions and pictures do.
#define TIDY_SCALE_TWO_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_SCALE_FACTOR", "2");                                                           \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
