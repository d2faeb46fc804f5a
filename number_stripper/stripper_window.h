// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The number stripper's one window: a folder browser, a preview of the names
// the files would get without their leading numbers, and the renaming itself.

#include "platform/widgets/folder_browser.h"
#include "platform/widgets/memo/memo.h"

#include <QPushButton>
#include <QWidget>

/// The window Form1 (stripper_window.ui). It keeps no state of its own: the
/// folder is the browser's, the names are the file list's, and the results
/// live only as the memo's lines.
///
/// Neither button is the window's default: Enter presses a button only while
/// it has the focus, Esc presses neither. (The buttons are auto-default for
/// that: outside a dialog this lets the focused one, and only it, take Enter.)
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The controls of the form under its names; they belong to the window.
    platform::DirectoryListBox* Dirlist = nullptr;
    platform::FileListBox* Filelist = nullptr;
    platform::DriveComboBox* Drive = nullptr;
    QPushButton* Button1 = nullptr;
    platform::Memo* Memo = nullptr;
    QPushButton* Button2 = nullptr;

public slots:
    /// "Vorschau": the memo shows, for every entry of the file list in its
    /// order, the name the stripping rule gives it (the rule's result as is,
    /// its error text included). Nothing on disk changes; the folder need not
    /// exist any more.
    void Button1Click();

    /// "Ausführung": opens the folder once and makes it the working directory,
    /// then renames inside that open folder, so that a path swapped meanwhile
    /// or longer than the system takes does not matter. Nothing is renamed,
    /// the memo stays empty and the error box shows the in/out error when the
    /// folder cannot be entered, when the file list was cut short by a failed
    /// read, or when the folder's path now leads to another folder than the
    /// one listed ("Datei nicht gefunden": the listed folder is not there).
    /// Otherwise it takes the file list's entries in order, each renamed
    /// before the next is looked at, and adds one line for each:
    /// - the new full path when the file took its stripped name;
    /// - "Fehler beim Umbenennen! " and the old full path when the rename was
    ///   refused (the name is taken, access is denied, the file is gone); an
    ///   existing entry is never replaced;
    /// - the error text of the rule directly followed by the old full path
    ///   when the name strips to nothing; that file keeps its name;
    /// - the full path alone when the rule leaves the name as it is; no rename
    ///   is attempted.
    /// Full paths are the folder, "/" and the name. The file list is not read
    /// again afterwards.
    /// On a network or FUSE file system, whose server finds the folder by its
    /// path, the folder's identity is checked again before each rename; when
    /// another folder stands at its path now (or the folder is gone), the run
    /// stops there with the in/out error ("Datei nicht gefunden"), the lines
    /// of the files taken so far staying in the memo.
    void Button2Click();
};
