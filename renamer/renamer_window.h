// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renamer's one window: a source path, a target path and an OK that
// renames the one to the other. Started with an argument, it does the whole
// run while it is being shown and never appears on the screen.

#include "platform/widgets/edit_box.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QCloseEvent;

/// The window Form1 (renamer_window.ui).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    /// Both boxes empty, focus in `von`, at its designed place; not shown.
    explicit TForm1(QWidget* parent = nullptr);

    // The controls of the form under its names; they belong to the window.
    platform::EditBox* von = nullptr;
    platform::EditBox* nach = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;

    /// The first show runs FormShow before the window is mapped. When that
    /// ended the run (the window was closed meanwhile), the window is never
    /// mapped, and the application's event loop quits as soon as it runs;
    /// outside an event loop that request is void.
    void setVisible(bool visible) override;

public slots:
    /// The OK action: renames `von`'s text to `nach`'s text, both exactly as
    /// they stand, never replacing anything; a refusal shows "Fehler beim
    /// Umbenennen!" and returns once the box is closed. Then, in every case,
    /// closes the window.
    void Button1Click();
    /// With no argument on the command line: nothing (the user fills in the
    /// boxes). Otherwise the first argument goes into `von`, `nach` gets its
    /// target, and the OK action runs, which closes the window.
    void FormShow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// `nach` gets the target path of `von`'s text.
    void DeriveTargetName();

    bool showHandled_ = false;
    bool closed_ = false;
};
