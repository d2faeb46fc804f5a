// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer_window.h"

#include "pair_table.h"
#include "platform/core/errors.h"
#include "platform/core/ini_file.h"
#include "platform/core/process.h"
#include "platform/core/text.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/edit_box.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/form.h"
#include "platform/widgets/string_grid.h"
#include "ui_viewer_window.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>

// The buttons' pictures are compiled in and made straight from their XPM
// text. Loaded by file name (from a resource, as a form's icon set is), each
// would first go through Qt's search for a reader of its format, which loads
// every image plugin Qt has, the JPEG library included: time and fresh
// memory before the window shows.
#include "icons/clipboard.xpm"
#include "icons/clipboard@2x.xpm"
#include "icons/folder_search.xpm"
#include "icons/folder_search@2x.xpm"
#include "icons/scissors.xpm"
#include "icons/scissors@2x.xpm"

#include <string>
#include <utility>

namespace {

constexpr int kFormLeft = 221;
constexpr int kFormTop = 162;
// The designed size, frame and title bar included.
constexpr int kFormWidth = 713;
constexpr int kFormHeight = 378;
constexpr int kLeftColWidth = 120;
constexpr int kRightColWidth = 150;

const std::string kIniSection = "Start";
const std::string kIniKey = "Path";
const std::string kNoStartFolder = "*";
// Names the user's own settings file when the system does not tell where the
// executable lies.
const std::string kProgramName = "pairscope";
const char kFolderNotStorable[] =
    "Der Startordner bleibt, wie er war: der Pfad dieses Ordners enthält einen "
    "Zeilenumbruch und passt nicht in die Einstellungsdatei";

std::string& IniPathOverride() {
    static std::string path;
    return path;
}

// A scaled screen takes the large picture and draws it sharp.
QIcon Picture(const char* const* small, const char* const* large) {
    QIcon icon{QPixmap(small)};
    icon.addPixmap(QPixmap(large));
    return icon;
}

} // namespace

using pairscope::BuildPairTable;
using pairscope::PairLayout;
using pairscope::PairRow;
using pairscope::RemoveCutText;

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Ui::TForm1 form;
    form.setupUi(this);
    Dirlist = form.Dirlist;
    Filelist = form.Filelist;
    Drive = form.Drive;
    verz = form.verz;
    Verzeichnis = form.Verzeichnis;
    BitBtn1 = form.BitBtn1;
    BitBtn2 = form.BitBtn2;
    Panel1 = form.Panel1;
    gitter = form.gitter;
    Edit1 = form.Edit1;
    BitBtn3 = form.BitBtn3;
    cut = form.cut;
    SpeedButton1 = form.SpeedButton1;
    BitBtn1->setIcon(Picture(folder_search_xpm, folder_search_2x_xpm));
    const QIcon clipboard = Picture(clipboard_xpm, clipboard_2x_xpm);
    BitBtn2->setIcon(clipboard);
    BitBtn3->setIcon(clipboard);
    SpeedButton1->setIcon(Picture(scissors_xpm, scissors_2x_xpm));
    platform::LinkFolderBrowser(Drive, Dirlist, Filelist);

    // Before the start folder's rebuild, which sets the width again.
    platform::SetOuterSize(this, kFormWidth, kFormHeight);
    FormCreate();

    Dirlist->setFocus();
    platform::PrepareForm(this, kFormLeft, kFormTop);
}

std::string TForm1::IniPath() {
    return SettingsFile().path;
}

platform::SettingsFile TForm1::SettingsFile() {
    if (!IniPathOverride().empty())
        return {IniPathOverride(), false};
    return platform::SettingsFileFor(platform::ExecutablePath(), kProgramName);
}

void TForm1::SetIniPathForTesting(std::string path) {
    IniPathOverride() = std::move(path);
}

void TForm1::vorschauClick() {
    platform::Dispatch([&] {
        PairLayout layout{};
        {
            // The view hears of the rows once, not at every one of 100,000 steps.
            const platform::StringGrid::Batch batch(*gitter);
            gitter->SetRowCount(0);
            gitter->SetColWidth(0, kLeftColWidth);
            gitter->SetColWidth(1, kRightColWidth);
            int r = 0;
            layout = BuildPairTable(Filelist->Items(), [&](PairRow&& row) {
                gitter->SetRow(r, row.Left, row.Right);
                ++r;
                gitter->SetRowCount(r);
            });
        }
        platform::SetOuterWidth(this, layout.WindowWidth);
        Panel1->setVisible(layout.PanelVisible);
    });
}

void TForm1::FormCreate() {
    platform::Dispatch([&] {
        const platform::IniFile ini(IniPath());
        const std::string start = ini.ReadString(kIniSection, kIniKey, kNoStartFolder);
        if (start != kNoStartFolder)
            Dirlist->SetDirectory(start);
    });
}

void TForm1::FormClose() {
    platform::Dispatch([&] {
        const std::string folder = Dirlist->Directory();
        // A value is one line: the stored folder stays as it was.
        if (!platform::IniFile::CanHold(folder))
            throw platform::Error(kFolderNotStorable);
        const platform::SettingsFile file = SettingsFile();
        if (file.perUser)
            platform::MakeFoldersFor(file.path);
        platform::IniFile ini(file.path);
        ini.WriteString(kIniSection, kIniKey, folder);
    });
}

void TForm1::BitBtn1Click() {
    platform::Dispatch([&] { platform::StartFileManager(Dirlist->Directory()); });
}

void TForm1::DirlistChange() {
    platform::Dispatch([&] {
        verz->SetBytes(platform::LastComponent(Dirlist->Directory()));
        verz->selectAll();
        vorschauClick();
    });
}

void TForm1::BitBtn2Click() {
    platform::Dispatch([&] { verz->CopyToClipboard(); });
}

void TForm1::gitterClick() {
    platform::Dispatch([&] {
        // As the grid shows the cell: a line break or control character in
        // a name escaped, not a blank; the copy button copies what is shown.
        Edit1->SetLine(gitter->Cell(gitter->CurrentCol(), gitter->CurrentRow()));
    });
}

void TForm1::BitBtn3Click() {
    platform::Dispatch([&] { Edit1->CopyToClipboard(); });
}

void TForm1::SpeedButton1Click() {
    platform::Dispatch([&] {
        const std::string text = cut->Bytes();
        // The view hears of the changed cells once, not at every row.
        const platform::StringGrid::Batch batch(*gitter);
        const int rows = gitter->RowCount();
        // One buffer for every row: most rows keep their text, and a fresh
        // string each would be a heap block each.
        std::string left;
        for (int r = 0; r < rows; ++r) {
            left.assign(gitter->Cell(0, r));
            if (RemoveCutText(left, text))
                gitter->SetCell(0, r, left);
        }
    });
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
