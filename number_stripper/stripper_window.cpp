// SPDX-License-Identifier: GPL-3.0-or-later
#include "stripper_window.h"

#include "strip_number.h"
#include "ui_stripper_window.h"

#include "platform/core/errors.h"
#include "platform/core/posix_io.h"
#include "platform/core/rename.h"
#include "platform/widgets/announcement.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/form.h"
#include "platform/widgets/memo/memo.h"

#include <QString>

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Where the window stands on the screen as designed.
constexpr int kLeft = 221;
constexpr int kTop = 177;
// The designed size, frame and title bar included.
constexpr int kWidth = 719;
constexpr int kHeight = 390;

/// Stops the run unless `dir` is still the folder `listed`: "Datei nicht
/// gefunden" when another folder stands in its place, the file system's own
/// error when it cannot say.
void ExpectFolder(const platform::OpenFolder& dir, const platform::FolderId& listed) {
    const platform::FolderId now = dir.currentId();
    if (now == platform::FolderId{})
        throw platform::InOutError::FromErrno(errno);
    if (now != listed)
        throw platform::InOutError::FromErrno(ENOENT);
}

/// Stops the run unless the file at `name` shows what it showed when the
/// folder was listed (`was`), asked of the server: where the server finds the
/// folder by its path and makes its inode up per path (sshfs), that is the
/// one sign left of another folder put at the path. A file the listing could
/// not look at cannot be told from another folder's.
void ExpectFile(const platform::OpenFolder& dir, const std::string& name,
                const platform::ListedLook& was) {
    if (was.error != 0)
        throw platform::InOutError::FromErrno(was.error);
    platform::FileLook now;
    if (!platform::LookNow(dir.fd(), name.c_str(), now))
        throw platform::InOutError::FromErrno(errno);
    if (!(now == was.look))
        throw platform::InOutError::FromErrno(ENOENT);
}

/// Tells a screen reader that the lines are there: the memo fills while the
/// focus stays on the button pressed, and nothing of the memo is spoken then.
void TellLineCount(QWidget* window, int lines) {
    platform::Announce(window, lines == 0 ? QStringLiteral("Das Feld Neue Namen ist leer")
                               : lines == 1
                                   ? QStringLiteral("1 Zeile im Feld Neue Namen")
                                   : QStringLiteral("%1 Zeilen im Feld Neue Namen").arg(lines));
}

} // namespace

using digitpeel::kConversionError;
using digitpeel::StrippedPart;

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Ui::TForm1 form;
    form.setupUi(this);
    Dirlist = form.Dirlist;
    Filelist = form.Filelist;
    Drive = form.Drive;
    Button1 = form.Button1;
    Memo = form.Memo;
    Button2 = form.Button2;
    platform::LinkFolderBrowser(Drive, Dirlist, Filelist);

    platform::SetOuterSize(this, kWidth, kHeight);
    platform::PrepareForm(this, kLeft, kTop);
}

void TForm1::Button1Click() {
    platform::Dispatch([&] {
        Memo->ClearLines();
        // One read of the list; the memo shows the lines when the handler is done.
        const std::span<const std::string_view> names = Filelist->Items();
        Memo->ReserveLines(names.size());
        // Each line is the kept tail of a name in the list's own store, so
        // that a name costs no copy; only a name that strips to nothing is
        // spelled out, after the error text.
        std::string line;
        for (const std::string_view name : names) {
            const std::string_view kept = StrippedPart(name);
            if (!kept.empty()) {
                Memo->AppendLine(kept);
                continue;
            }
            line.assign(kConversionError);
            line += name;
            Memo->AppendLine(line);
        }
    });
    TellLineCount(this, Memo->LineCount());
}

void TForm1::Button2Click() {
    platform::Dispatch([&] {
        Memo->ClearLines();
        const std::string folder = Dirlist->Directory();
        const std::span<const std::string_view> names = Filelist->Items();
        // A list cut short would rename some files and leave the rest as if
        // there were none.
        if (const int err = Filelist->ReadError(); err != 0)
            throw platform::InOutError::FromErrno(err);
        // The run stays in the folder opened here, whatever happens to its
        // path meanwhile, and at any depth.
        const platform::OpenFolder dir = platform::OpenFolderByPath(folder);
        const platform::FolderId listed = Filelist->ListedFolder();
        if (dir.id() != listed) {
            // The folder that was listed is no longer at its path (moved away,
            // replaced, or a link put there): its files are not found there.
            throw platform::InOutError::FromErrno(ENOENT);
        }
        platform::ChangeDirectory(dir);
        // Where the server finds the folder by its path, the open folder is
        // whatever stands at that path now: a folder replaced there would
        // take the remaining renames (and a rename's placeholder). There the
        // folder's identity is asked anew before each rename; local file
        // systems keep theirs, and cost nothing more per file.
        const bool followsPaths = dir.followsPaths();
        // There each file's look as the folder was listed is asked of the
        // server again right before the file's rename.
        const std::span<const platform::ListedLook> looks = Filelist->ListedLooks();
        if (followsPaths && looks.size() != names.size())
            throw platform::InOutError::FromErrno(ENOENT); // a list that took no looks
        // A folder put there whose files show all that the listed ones showed
        // is told apart by a file of our own that only the listed folder holds.
        // Where none can be made (a read-only folder) the run goes on without
        // it: its renames fail there anyway.
        std::optional<platform::FolderMarker> marker;
        if (followsPaths)
            marker.emplace(dir.fd());

        // The stripped names and the memo's paths are built in buffers that
        // live through the loop, so a name costs its memo line, nothing more.
        Memo->ReserveLines(names.size());
        std::string oldPath = folder + "/";
        std::string newPath = oldPath;
        const std::size_t base = oldPath.size();
        std::string from;
        std::string stripped;
        std::string line;
        for (std::size_t index = 0; index < names.size(); ++index) {
            const std::string_view name = names[index];
            // The part the rule keeps, where the list keeps the name: the
            // whole name when nothing is stripped, empty when nothing would
            // be left.
            const std::string_view kept = StrippedPart(name);
            oldPath.resize(base);
            oldPath += name;
            if (kept.size() == name.size()) {
                Memo->AppendLine(oldPath);
                continue;
            }
            if (kept.empty()) {
                // The error text makes a valid name, but a file named after
                // an error helps nobody: it keeps its own.
                line.assign(kConversionError);
                line += oldPath;
                Memo->AppendLine(line);
                continue;
            }
            stripped.assign(kept);
            newPath.resize(base);
            newPath += stripped;
            from.assign(name);
            if (followsPaths) {
                ExpectFolder(dir, listed);
                ExpectFile(dir, from, looks[index]);
                if (marker->placed() && !marker->StillThere())
                    throw platform::InOutError::FromErrno(errno);
            }
            // The file shows what the listing saw, as just asked: the rename
            // need not ask again.
            std::optional<platform::KnownFolder> known;
            if (followsPaths && marker->placed())
                known.emplace(platform::KnownFolder{*marker, looks[index].look});
            const platform::RenameResult renamed = platform::RenameNoReplaceAt(
                dir.fd(), from, dir.fd(), stripped, known ? &*known : nullptr);
            if (renamed.ok) {
                Memo->AppendLine(newPath);
            } else {
                line.assign(platform::kRenameFailed);
                line += ' ';
                line += oldPath;
                Memo->AppendLine(line);
                // Another folder stood at the path during the rename: the
                // new name did not show what the old one did, or the marker
                // was gone before the old name went.
                if (followsPaths && renamed.error == EBUSY)
                    throw platform::InOutError::FromErrno(ENOENT);
            }
        }
    });
    TellLineCount(this, Memo->LineCount());
}
