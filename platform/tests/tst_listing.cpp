// SPDX-License-Identifier: GPL-3.0-or-later
#include "cut_listings.h"
#include "deep_folder.h"
#include "fuse_mount.h"
#include "hard_names.h"
#include "platform/core/errors.h"
#include "platform/core/listing.h"
#include "platform/core/posix_io.h"
#include "test_bytes.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::DeepFolder;
using testsupport::Join;
using testsupport::KeepWorkingDirectory;
using testsupport::ScratchFolder;
using testsupport::WorkingDirectory;

// Checks how the platform layer lists, opens, enters and names folders, against real entries made
// in a scratch folder. Qt Test runs each private slot as a test, and one with a twin ending in
// _data once per row of that twin, whose columns QFETCH reads by name. Lists of names are mostly
// compared as one joined string with "|" after each name, so that content, order and count are
// checked at once. The working directory belongs to the whole process, so tests that change it
// first create a KeepWorkingDirectory, ahead of any scratch folder.
class TestListing : public QObject {
    Q_OBJECT
private slots:
    // The expected lists come from the same helpers as the entries, and are compared in order:
    // HardFiles and HardFolders must hold what FillHardNames creates, sorted as a listing sorts.
    void hardNamesListedWhole() {
        ScratchFolder s;
        browsertest::FillHardNames(s);
        const platform::FolderListing listing = platform::ListFolder(s.path());
        QCOMPARE(Join(listing.files), Join(browsertest::HardFiles()));
        QCOMPARE(Join(listing.folders), Join(browsertest::HardFolders()));
        // The dangling link's failed look leaves an errno behind; a complete
        // listing must not report it.
        QCOMPARE(listing.error, 0);
    }

    // Each name given back must reach the same entry again.
    void namesGivenBackOpenTheirEntries() {
        ScratchFolder s;
        browsertest::FillHardNames(s);
        const platform::FolderListing listing = platform::ListFolder(s.path());
        for (const std::string_view view : listing.files) {
            // A view promises no closing NUL, which the failure message's c_str() needs, hence the
            // copy.
            const std::string name(view);
            struct stat st;
            // lstat looks at the entry itself, so a dangling link among the files still counts as
            // found; stat would fail on it with ENOENT.
            QVERIFY2(lstat((s / name).c_str(), &st) == 0, name.c_str());
            QVERIFY(!S_ISDIR(st.st_mode));
        }
        for (const std::string_view view : listing.folders) {
            const std::string name(view);
            struct stat st;
            // stat follows links, so a link to a folder, which a listing puts among the folders,
            // passes the S_ISDIR check; lstat would report the link.
            QVERIFY2(stat((s / name).c_str(), &st) == 0, name.c_str());
            QVERIFY(S_ISDIR(st.st_mode));
        }
    }

    // Each row is a list already in the order wanted. ASCII letters compare as small letters, all
    // other bytes by value, and names that differ only in case are settled by their raw bytes.
    void order_data() {
        QTest::addColumn<std::vector<std::string>>("sorted");
        using V = std::vector<std::string>;
        // Plain byte order would give Banana, Date, apple, cherry, as capitals (0x41 to 0x5A) lie
        // below small letters (0x61 to 0x7A).
        QTest::newRow("case is ignored") << V{"apple", "Banana", "cherry", "Date"};
        // All four fold to "abc". The raw bytes then decide at the first difference: the third
        // byte parts ABC from ABc, the second ABc from Abc, the first Abc from abc.
        QTest::newRow("case-only ties by bytes") << V{"ABC", "ABc", "Abc", "abc"};
        // Folded letters lie above "_" (0x5F), so "Z" no longer sorts before it.
        QTest::newRow("letters after punctuation") << V{"-x", "0", "_a", "b", "Z"};
        // "a" ends where the others go on, so it leads; then "." (0x2E) comes before "b" (0x62),
        // whatever the case of the first letter.
        QTest::newRow("prefix first") << V{"a", "A.b", "ab"};
        QTest::newRow("digits by bytes, not by value") << V{"1", "10", "2"};
        // 0xC1 carries 'A' in its low seven bits: folded, it would pass 0xE0.
        QTest::newRow("high bytes after ASCII, unfolded")
            << V{"z", "\xC1", "\xC3\x84rger", "\xC3\xA4rger", "\xE0", "\xFF"};
        // Names alike in their first eight bytes, differing in the next eight.
        QTest::newRow("long: letters around punctuation")
            << V{"12345678-x123456", "12345678@1234567", "12345678[1234567", "12345678_a123456",
                 "12345678`1234567", "12345678b1234567", "12345678Z1234567", "12345678{1234567"};
        // The first two names differ only in their tenth byte, J (0x4A) against j (0x6A), so a tie
        // has to be settled past the first eight bytes.
        QTest::newRow("long: case-only ties by bytes")
            << V{"ABCDEFGHIJ", "ABCDEFGHIj", "abcdefghij"};
        // Sixteen letters are equal once folded, and the seventeenth byte decides. If case were
        // looked at too early, the name in capitals would come first.
        QTest::newRow("long: case differs, a later byte decides")
            << V{"abcdefghijklmnop0", "ABCDEFGHIJKLMNOP1", "abcdefghijklmnop2"};
        // The first name ends after exactly eight bytes, just where the other two begin to differ.
        QTest::newRow("long: prefix first") << V{"abcdefgh", "ABCDEFGH.b", "abcdefghb"};
        // Fifteen bytes are alike and the sixteenth decides: 0x7A, 0xC1, 0xE0. Folded like a
        // letter by adding 0x20, 0xC1 would become 0xE1 and land last.
        QTest::newRow("long: high bytes unfolded")
            << V{"abcdefghijklmnoz", "abcdefghijklmno\xC1", "abcdefghijklmno\xE0"};
    }
    void order() {
        QFETCH(std::vector<std::string>, sorted);
        ScratchFolder s;
        // Created in reverse, so that creation order cannot pass for sorting.
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            s.AddFile(*it);
        QCOMPARE(Join(platform::ListFolder(s.path()).files), Join(sorted));
    }

    void manyEntries() {
        ScratchFolder s;
        std::vector<std::string> expected;
        // Numbers run downwards and the case of the first letter alternates: f01999.dat,
        // F01998.dat, f01997.dat and so on. A sort that minds case would put all the F names
        // first.
        for (int i = 0; i < 2000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%05d.dat", i % 2 ? "F" : "f", 1999 - i);
            s.AddFile(name);
            expected.emplace_back(name);
        }
        // More folders than a listing first makes room for: its index grows.
        std::vector<std::string> folders;
        // The names run from d1299 down to d1000. With four digits in each, byte order is also
        // number order, so a plain std::sort gives the expected list.
        for (int i = 0; i < 300; ++i)
            folders.push_back("d" + std::to_string(1299 - i));
        for (const std::string& folder : folders)
            s.AddFolder(folder);
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return a.substr(1) < b.substr(1); // unique numbers: the case letter never decides
        });
        std::sort(folders.begin(), folders.end());
        const platform::FolderListing listing = platform::ListFolder(s.path());
        QCOMPARE(Join(listing.files), Join(expected));
        QCOMPARE(Join(listing.folders), Join(folders));
    }

    // The lists are handed on by moving them (into the file list, the folder
    // list): their views must stay valid, and in place, through every move.
    void namesStayWhereTheyAreWhenTheListMoves() {
        ScratchFolder s;
        s.AddFile("one");
        s.AddFile("two");
        s.AddFile("Caf\xE9");
        platform::FolderListing listing = platform::ListFolder(s.path());
        // The address of the array of views is kept for comparison: finding the same address after
        // a move shows that the array was handed over, not built anew.
        const std::string_view* const views = listing.files.Views().data();
        // 3 + 3 + 4 bytes, as \xE9 is a single byte; nothing is counted for separators or closing
        // NULs.
        QCOMPARE(listing.files.Bytes(), std::size_t(10)); // what a reservation for them takes
        platform::NameList moved(std::move(listing.files));
        // A list moved from must read as empty and hold no bytes. The two checks pin this down as
        // part of what NameList promises.
        QVERIFY(listing.files.empty());
        QCOMPARE(listing.files.Bytes(), std::size_t(0));
        QCOMPARE(moved.Views().data(), views);
        QCOMPARE(Join(moved), QByteArray("Caf\xE9|one|two|"));

        ScratchFolder other;
        other.AddFile("three");
        // This list holds a name of its own before the next move lands on it, so that move
        // assignment is tried on a full target: "three" must be gone and the moved names in place.
        platform::NameList assigned = std::move(platform::ListFolder(other.path()).files);
        assigned = std::move(moved);
        QCOMPARE(assigned.Views().data(), views);
        QCOMPARE(Join(assigned), QByteArray("Caf\xE9|one|two|"));
        QCOMPARE(assigned[0].size(), std::size_t(4));
        QCOMPARE(assigned.Bytes(), std::size_t(10));
    }

    void unreadableFolderGivesEmptyLists_data() {
        QTest::addColumn<std::string>("relative");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << std::string("missing") << ENOENT;
        QTest::newRow("a file") << std::string("file") << ENOTDIR;
        // Opening a folder follows the link, so the error is that of the absent target.
        QTest::newRow("a dangling link") << std::string("dangling") << ENOENT;
    }
    void unreadableFolderGivesEmptyLists() {
        QFETCH(std::string, relative);
        QFETCH(int, error);
        ScratchFolder s;
        s.AddFile("file");
        s.AddLink("dangling", "nowhere");
        const platform::FolderListing listing = platform::ListFolder(s / relative);
        QVERIFY(listing.files.empty());
        QVERIFY(listing.folders.empty());
        QCOMPARE(listing.error, error);
        // An empty path names nothing and must not be taken for the working directory.
        QVERIFY(platform::ListFolder("").files.empty());
        QCOMPARE(platform::ListFolder("").error, ENOENT);
    }

    void relativeFolderIsListedFromTheWorkingDirectory() {
        KeepWorkingDirectory keep;
        ScratchFolder s;
        s.AddFolder("sub");
        s.AddFile("sub/inner");
        // chdir is called directly, so the result depends on ListFolder alone and not on
        // ChangeDirectory as well.
        QCOMPARE(chdir(s.path().c_str()), 0);
        QCOMPARE(Join(platform::ListFolder("sub").files), QByteArray("inner|"));
    }

    void changeDirectory_data() {
        QTest::addColumn<std::string>("target"); // relative to the scratch folder
        QTest::addColumn<std::string>("cwd");    // ditto, as getcwd spells it
        QTest::newRow("plain") << std::string("sub") << std::string("sub");
        QTest::newRow("closing slash") << std::string("sub/") << std::string("sub");
        // getcwd gives the path with links resolved, so entering "link" is reported as "sub".
        QTest::newRow("through a link, resolved") << std::string("link") << std::string("sub");
        QTest::newRow("dot-dot") << std::string("sub/../other") << std::string("other");
        QTest::newRow("not UTF-8") << std::string("\xE9t\xE9") << std::string("\xE9t\xE9");
        QTest::newRow("leading dash") << std::string("-x") << std::string("-x");
    }
    void changeDirectory() {
        QFETCH(std::string, target);
        QFETCH(std::string, cwd);
        KeepWorkingDirectory keep;
        ScratchFolder s;
        for (const char* name : {"sub", "other", "\xE9t\xE9", "-x"})
            s.AddFolder(name);
        s.AddLink("link", "sub");
        platform::ChangeDirectory(s / target);
        // The comparison is byte for byte, which the names that are not UTF-8 need. It also relies
        // on the scratch folder's own path having no links in it, since the current directory is
        // reported resolved.
        QCOMPARE(QByteArray::fromStdString(platform::CurrentDirectory()),
                 QByteArray::fromStdString(s / cwd));
    }

    void changeDirectoryRelative() {
        KeepWorkingDirectory keep;
        ScratchFolder s;
        s.AddFolder("sub");
        platform::ChangeDirectory(s.path());
        // The second call is resolved against the folder the first one entered.
        platform::ChangeDirectory("sub");
        QCOMPARE(QByteArray::fromStdString(platform::CurrentDirectory()),
                 QByteArray::fromStdString(s / "sub"));
    }

    // The codes are those of InOutError, not errno: 2 for an absent target, 3 where a file stands
    // in the way, 5 for a missing right. The messages are compared as text, so a change of wording
    // must be made here too.
    void changeDirectoryFails_data() {
        QTest::addColumn<std::string>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("empty") << std::string() << 2 << "Datei nicht gefunden" << false;
        QTest::newRow("missing") << std::string("missing") << 2 << "Datei nicht gefunden" << false;
        QTest::newRow("dangling link")
            << std::string("dangling") << 2 << "Datei nicht gefunden" << false;
        QTest::newRow("a file") << std::string("file") << 3
                                << QString::fromUtf8("Ungültiger Dateiname") << false;
        QTest::newRow("below a file")
            << std::string("file/x") << 3 << QString::fromUtf8("Ungültiger Dateiname") << false;
        // The length is passed because a string built from the bare literal would end at the NUL.
        // The folder "sub" exists, so a path cut off there would be entered without an error; the
        // call must raise code 2 instead.
        QTest::newRow("embedded NUL")
            << std::string("sub\0x", 5) << 2 << "Datei nicht gefunden" << false;
        // ENAMETOOLONG has no code of its own: its errno is the code.
        QTest::newRow("name too long") << std::string(256, 'n') << ENAMETOOLONG
                                       << QString("E/A-Fehler %1").arg(ENAMETOOLONG) << false;
        // The kernel does not hold root to the search right, so the test skips this row when the
        // effective user is root.
        QTest::newRow("no search right")
            << std::string("locked") << 5 << "Dateizugriff verweigert" << true;
    }
    void changeDirectoryFails() {
        QFETCH(std::string, target);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, needsNonRoot);
        if (needsNonRoot && geteuid() == 0)
            QSKIP("root may enter any folder");
        KeepWorkingDirectory keep;
        ScratchFolder s;
        s.AddFolder("sub");
        s.AddFile("file");
        s.AddLink("dangling", "nowhere");
        s.AddFolder("locked");
        // 0600 keeps the rights to read and write and drops only the search right, the one chdir
        // needs.
        QCOMPARE(chmod((s / "locked").c_str(), 0600), 0);
        // The targets are relative, so they are looked up from here; this is also the folder the
        // last check expects to be in still.
        QCOMPARE(chdir(s.path().c_str()), 0);
        try {
            platform::ChangeDirectory(target);
            QFAIL("no error raised");
        } catch (const platform::InOutError& e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // A failed change must leave the working directory as it was.
        QCOMPARE(QByteArray::fromStdString(WorkingDirectory()),
                 QByteArray::fromStdString(s.path()));
    }

    // getcwd needs a buffer as long as the path; deep folders outgrow any
    // first guess.
    void currentDirectoryLongerThanABuffer() {
        KeepWorkingDirectory keep;
        ScratchFolder s;
        std::string relative;
        // Each pass adds one level of 200 equal letters, its parent made by the pass before. Six
        // levels and five slashes make 1205 bytes, even before the scratch folder's own path is
        // added.
        for (int i = 0; i < 6; ++i) {
            relative += (i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
            s.AddFolder(relative);
        }
        platform::ChangeDirectory(s / relative);
        const std::string cwd = platform::CurrentDirectory();
        QVERIFY(cwd.size() > 1200);
        QCOMPARE(QByteArray::fromStdString(cwd), QByteArray::fromStdString(s / relative));
    }

    void currentDirectoryOfTheRoot() {
        KeepWorkingDirectory keep;
        platform::ChangeDirectory("/");
        QCOMPARE(platform::CurrentDirectory(), std::string("/"));
    }

    // A readdir that fails partway leaves what it read and says why; a
    // complete read says nothing.
    void listingCutShort_data() {
        // The folder has five entries, so 4 means that only the last one fails to be read. The
        // entries "." and ".." are not part of the count.
        QTest::addColumn<int>("entriesRead");
        QTest::addColumn<int>("failWith");
        QTest::newRow("fails at once") << 0 << EIO;
        QTest::newRow("fails partway") << 3 << EIO;
        QTest::newRow("fails on the last entry") << 4 << ENOTCONN;
    }
    void listingCutShort() {
        QFETCH(int, entriesRead);
        QFETCH(int, failWith);
        ScratchFolder s;
        for (const char* name : {"a", "b", "c", "d"})
            s.AddFile(name);
        s.AddFolder("sub");
        platform::FolderListing listing;
        {
            // The cut lasts only for this block, while the listing is declared outside it so that
            // its result can be checked afterwards.
            testsupport::CutListingsShort cut(entriesRead, failWith);
            listing = platform::ListFolder(s.path());
        }
        QCOMPARE(listing.error, failWith);
        // readdir promises no order, so which names were read before the failure is unknown; only
        // the sum of files and folders is fixed.
        QCOMPARE(static_cast<int>(listing.files.size() + listing.folders.size()), entriesRead);

        // With the cut gone, the same folder must read whole, with no error left over from the
        // listing before.
        const platform::FolderListing whole = platform::ListFolder(s.path());
        QCOMPARE(whole.error, 0);
        QCOMPARE(Join(whole.files), QByteArray("a|b|c|d|"));
    }

    // The listing names the folder it read, so that a later look can tell
    // whether a path still leads there.
    void listingNamesItsFolder() {
        ScratchFolder s;
        s.AddFolder("one");
        s.AddFolder("two");
        s.AddLink("link", "one");
        struct stat st;
        QCOMPARE(stat((s / "one").c_str(), &st), 0);
        // Device and inode number together identify a folder. The casts are there because their
        // types differ between platforms and braces refuse a narrowing conversion.
        const platform::FolderId one{static_cast<unsigned long long>(st.st_dev),
                                     static_cast<unsigned long long>(st.st_ino)};
        QCOMPARE(platform::ListFolder(s / "one").folder, one);
        // The link is followed, so the identity is that of the folder it leads to.
        QCOMPARE(platform::ListFolder(s / "link").folder, one);
        QCOMPARE(platform::OpenFolderByPath(s / "one").id(), one);
        QVERIFY(!(platform::ListFolder(s / "two").folder == one));
        // A listing that could not open its folder carries the default identity.
        QCOMPARE(platform::ListFolder(s / "missing").folder, platform::FolderId{});
    }

    // An open folder on a file system that finds folders by their paths (the
    // tests' FUSE mount, as a network share) says so, and its identity, asked
    // anew, is that of whatever folder stands at its path on the server now;
    // a local folder keeps its own.
    void folderFollowedByItsPath_data() {
        QTest::addColumn<bool>("onMount");
        QTest::newRow("local") << false;
        QTest::newRow("FUSE mount") << true;
    }

    void folderFollowedByItsPath() {
        QFETCH(bool, onMount);
        ScratchFolder s;
        s.AddFolder("one");
        // Locals are destroyed in reverse order: first the open folder, then the mount, then the
        // scratch folder the mount serves. Keep the declarations in this order.
        std::optional<testsupport::FuseMount> mount;
        if (onMount) {
            mount.emplace(s.path());
            if (!mount->mounted())
                QSKIP(mount->reason().c_str());
        }
        const platform::OpenFolder folder =
            platform::OpenFolderByPath((onMount ? mount->path() : s.path()) + "/one");
        const platform::FolderId listed = folder.id();
        QCOMPARE(folder.followsPaths(), onMount);
        QCOMPARE(folder.currentId(), listed);

        // The rename is made in the scratch folder itself, not through the mount. An open local
        // folder is still the same one under its new name, while the mount finds nothing at "/one"
        // any more.
        QCOMPARE(::rename((s / "one").c_str(), (s / "moved").c_str()), 0);
        // Cleared so that the ENOENT checked below cannot be a leftover from an earlier call.
        errno = 0;
        QCOMPARE(folder.currentId(), onMount ? platform::FolderId{} : listed);
        if (onMount)
            QCOMPARE(errno, ENOENT);

        // The old folder lives on as "moved", so its inode number cannot be given to the new one.
        // On the mount the identity must therefore be a third value, neither the old one nor the
        // empty one.
        s.AddFolder("one");
        if (onMount)
            QVERIFY(!(folder.currentId() == listed || folder.currentId() == platform::FolderId{}));
        else
            QCOMPARE(folder.currentId(), listed);
    }

    // Paths as long as one system call takes, and longer: opened, listed,
    // entered and named all the same, however they are spelled. PATH_MAX
    // counts the closing NUL, so a path of PATH_MAX - 1 bytes is the longest
    // one call takes, and one of PATH_MAX bytes must be walked in pieces.
    void deepPaths_data() {
        // An empty "reached" stands for the deep folder itself; it decides both the path expected
        // and the names the listing must hold.
        QTest::addColumn<std::size_t>("length"); // of the deep folder's path
        QTest::addColumn<std::string>("suffix");  // added to the deep folder's path
        QTest::addColumn<std::string>("reached"); // relative to the deep folder
        QTest::newRow("the folder") << std::size_t(4500) << std::string() << std::string();
        QTest::newRow("a closing slash") << std::size_t(4500) << std::string("/") << std::string();
        QTest::newRow("doubled slashes")
            << std::size_t(4500) << std::string("//inner//") << std::string("inner");
        QTest::newRow("a subfolder")
            << std::size_t(4500) << std::string("/inner") << std::string("inner");
        QTest::newRow("through a link")
            << std::size_t(4500) << std::string("/link") << std::string("inner");
        QTest::newRow("dot-dot") << std::size_t(4500) << std::string("/inner/..") << std::string();
        // Each side of the limit, and pieces that end exactly at it.
        constexpr std::size_t limit = PATH_MAX;
        // With Linux's PATH_MAX of 4096 the lengths are 4095, 4096 and 4097. The closing slash
        // adds one byte, so the 4095 row with a slash is itself at 4096.
        for (const std::size_t length : {limit - 1, limit, limit + 1}) {
            QTest::addRow("%zu bytes", length) << length << std::string() << std::string();
            QTest::addRow("%zu bytes and a closing slash", length)
                << length << std::string("/") << std::string();
        }
    }
    void deepPaths() {
        QFETCH(std::size_t, length);
        QFETCH(std::string, suffix);
        QFETCH(std::string, reached);
        KeepWorkingDirectory keep;
        ScratchFolder s;
        DeepFolder deep(s.path(), length);
        // The rows around the limit mean something only if the path has exactly the length asked
        // for, so this is checked first.
        QCOMPARE(deep.path().size(), length);
        deep.AddFolder("inner");
        deep.AddFile("file");
        deep.AddLink("link", "inner");
        // The expected path is spelled plainly: doubled slashes, "..", a closing slash and the
        // link's name must not show up in what the calls report.
        const std::string expected = reached.empty() ? deep.path() : deep.path() + "/" + reached;
        // Cuts off the scratch folder's path and the slash after it, leaving the same target as
        // seen from the scratch folder.
        const std::string relative = deep.path().substr(s.path().size() + 1) + suffix;

        const platform::OpenFolder folder = platform::OpenFolderByPath(deep.path() + suffix);
        QCOMPARE(QByteArray::fromStdString(platform::FolderPath(folder)),
                 QByteArray::fromStdString(expected));
        const platform::FolderListing listing = platform::ListFolder(deep.path() + suffix);
        QCOMPARE(listing.error, 0);
        QCOMPARE(listing.folder, folder.id());
        // "inner" is empty, so both lists are empty when it is the folder reached. In the deep
        // folder the link counts as a folder, as it leads to one.
        QCOMPARE(Join(listing.files), QByteArray(reached.empty() ? "file|" : ""));
        QCOMPARE(Join(listing.folders), QByteArray(reached.empty() ? "inner|link|" : ""));

        platform::ChangeDirectory(s.path());
        QCOMPARE(platform::ListFolder(relative).folder, folder.id());
        platform::ChangeDirectory(relative);
        QCOMPARE(QByteArray::fromStdString(platform::CurrentDirectory()),
                 QByteArray::fromStdString(expected));
        // Leaves the target first; otherwise the next call could do nothing and still pass.
        platform::ChangeDirectory("/");
        platform::ChangeDirectory(deep.path() + suffix);
        QCOMPARE(QByteArray::fromStdString(platform::CurrentDirectory()),
                 QByteArray::fromStdString(expected));
        // Opening "." checks by identity, and not only by its name, that the folder entered is the
        // one opened at the start.
        QCOMPARE(platform::OpenFolderByPath(".").id(), folder.id());
    }

    void deepPathErrors_data() {
        QTest::addColumn<std::string>("suffix");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << std::string("/missing") << 2;
        QTest::newRow("missing on the way") << std::string("/missing/inner") << 2;
        QTest::newRow("a file") << std::string("/file") << 3;
        QTest::newRow("below a file") << std::string("/file/x") << 3;
        QTest::newRow("a name too long") << "/" + std::string(256, 'n') << ENAMETOOLONG;
        QTest::newRow("a dangling link") << std::string("/dangling") << 2;
    }
    void deepPathErrors() {
        QFETCH(std::string, suffix);
        QFETCH(int, code);
        KeepWorkingDirectory keep;
        ScratchFolder s;
        DeepFolder deep(s.path(), 4500);
        deep.AddFile("file");
        deep.AddLink("dangling", "nowhere");
        QCOMPARE(chdir(s.path().c_str()), 0);
        const std::string path = deep.path() + suffix;
        // The first pass opens the path and the second enters it; both must raise the same code.
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0)
                    platform::OpenFolderByPath(path);
                else
                    platform::ChangeDirectory(path);
                QFAIL("no error raised");
            } catch (const platform::InOutError& e) {
                QCOMPARE(e.code(), code);
            }
        }
        // A path this long takes more than one call to walk, so an error can come partway; the
        // working directory must not be left at some folder on the way.
        QCOMPARE(QByteArray::fromStdString(WorkingDirectory()),
                 QByteArray::fromStdString(s.path()));
        // ListFolder reports its errno in the result instead of raising an error; mapped to a
        // code, it must agree with what the two calls above raised.
        QCOMPARE(platform::InOutCodeFromErrno(platform::ListFolder(path).error), code);
    }
};

// Provides a main without an application object, as nothing here needs an event loop. The moc
// output is included after it because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_APPLESS_MAIN(TestListing)
#include "tst_listing.moc"
