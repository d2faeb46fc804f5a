// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer window: the folder browser on the left, the pair table of the
// shown folder on the right, and the start folder kept in the INI file beside
// the executable.

#include "platform/widgets/edit_box.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/string_grid.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <string>

class QCloseEvent;

namespace platform {
struct SettingsFile;
}

/// The window Form1 (viewer_window.ui).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    /// Builds the window from its form, links the folder browser, reads the
    /// start folder (FormCreate: an error there is shown and the window still
    /// opens) and puts the window at its designed place, focus on Dirlist.
    explicit TForm1(QWidget* parent = nullptr);

    // The controls of the form under its names; they belong to the window.
    platform::DirectoryListBox* Dirlist = nullptr;
    platform::FileListBox* Filelist = nullptr;
    platform::DriveComboBox* Drive = nullptr;
    platform::EditBox* verz = nullptr;
    QLabel* Verzeichnis = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QFrame* Panel1 = nullptr;
    platform::StringGrid* gitter = nullptr;
    platform::EditBox* Edit1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    platform::EditBox* cut = nullptr;
    QToolButton* SpeedButton1 = nullptr;

    /// The settings file: beside the executable and named after it with
    /// ".ini" where one lies there or its folder can be written, else the
    /// user's own (in $XDG_CONFIG_HOME); or the path set for testing.
    static std::string IniPath();
    /// Makes every window use `path` as its settings file; "" restores the
    /// one beside the executable.
    static void SetIniPathForTesting(std::string path);

    // The handlers. None throws: an error ends the handler and is shown in
    // the error box.
public slots:
    /// Rebuilds the grid from Filelist's names (the rows of the names that
    /// hold " - ", nothing else) and makes the window 400 wide with Panel1
    /// hidden when there is no row, else 713 wide with Panel1 shown. Reports
    /// no grid click; the current cell ends in row 0, Edit1 keeps its text.
    void vorschauClick();
    /// Reads the start folder; a value other than "*" is entered.
    void FormCreate();
    /// Writes the current folder as the start folder.
    void FormClose();
    /// Opens the current folder in the desktop's file manager; not waited
    /// for, a failed start silent.
    void BitBtn1Click();
    /// Shows the folder's own name in verz, all selected, then rebuilds.
    void DirlistChange();
    /// Copies verz's text to the clipboard; an empty box leaves it alone.
    void BitBtn2Click();
    /// Shows the text of the grid's current cell in Edit1.
    void gitterClick();
    /// Copies Edit1's text to the clipboard, although Edit1 is disabled.
    void BitBtn3Click();
    /// Removes the first occurrence of cut's text from every left cell.
    void SpeedButton1Click();

protected:
    /// Runs FormClose, then closes whatever became of the write: a failed
    /// write has been shown, and a window that cannot be closed helps nobody.
    void closeEvent(QCloseEvent* event) override;

private:
    static platform::SettingsFile SettingsFile();
};
