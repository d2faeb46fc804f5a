// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_name.h"
#include "test_bytes.h"

#include <QTest>

// Table-driven Qt Test checks for prefixdrop::TargetPath, which drops everything in a file name up
// to and including the first " - " and keeps the folder part. Qt pairs target_data() with target()
// by name: the first fills the table once, then the second runs for each row. Paths are compared
// byte for byte, and the tests touch no files. The metatype declaration lets PathStyle be stored
// as a column of that table.
Q_DECLARE_METATYPE(platform::PathStyle)

using platform::PathStyle;

class TestTargetName : public QObject {
    Q_OBJECT
private slots:
    void target_data() {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<std::string>("source");
        QTest::addColumn<std::string>("target");

        // The parameters are std::string because the stored type must match the column type
        // exactly; streaming a bare literal would fail Qt's check.
        const auto row = [](const char* tag, PathStyle style, std::string source,
                            std::string target) {
            QTest::newRow(tag) << style << std::move(source) << std::move(target);
        };
        const PathStyle W = PathStyle::Windows;
        const PathStyle P = PathStyle::Posix;

        // Windows paths: the backslash and the drive colon delimit.
        row("W plain", W, "C:\\Musik\\Artist - Titel.mp3", "C:\\Musik\\Titel.mp3");
        row("W first separator only", W, "C:\\Musik\\Eins - Zwei - Drei.mp3",
            "C:\\Musik\\Zwei - Drei.mp3");
        row("W spare blanks trimmed", W, "C:\\Musik\\Artist -   Titel.mp3", "C:\\Musik\\Titel.mp3");
        row("W trailing blanks trimmed", W, "C:\\Musik\\Artist - Titel.mp3  ",
            "C:\\Musik\\Titel.mp3");
        row("W inner blank kept", W, "C:\\Musik\\Artist - Titel .mp3", "C:\\Musik\\Titel .mp3");
        row("W separator in folder ignored", W, "C:\\Eins - Zwei\\Artist - Titel.mp3",
            "C:\\Eins - Zwei\\Titel.mp3");
        row("W name begins with separator", W, "C:\\Musik\\ - Titel.mp3", "C:\\Musik\\Titel.mp3");
        row("W no directory part", W, "Artist - Titel.mp3", "Titel.mp3");
        row("W drive colon delimits", W, "C:Artist - Titel.mp3", "C:Titel.mp3");
        // The last delimiter here is the drive colon, so the name is "/Musik/Artist - Titel.mp3"
        // and its folder-like text goes with the prefix.
        row("W forward slash is no delimiter", W, "C:/Musik/Artist - Titel.mp3", "C:Titel.mp3");
        // Blanks after the separator are trimmed too, so the name ends up empty and only the
        // folder remains.
        row("W nothing after separator", W, "C:\\Musik\\Artist -   ", "C:\\Musik\\");
        row("W nothing after, no folder", W, "Artist - ", "");

        // The same cases in Linux form: "/" alone delimits.
        row("P plain", P, "/home/u/Musik/Artist - Titel.mp3", "/home/u/Musik/Titel.mp3");
        row("P first separator only", P, "/m/Eins - Zwei - Drei.mp3", "/m/Zwei - Drei.mp3");
        row("P spare blanks trimmed", P, "/m/Artist -   Titel.mp3", "/m/Titel.mp3");
        row("P blanks on both sides trimmed", P, "/m/Artist - \t Titel.mp3 \t\r", "/m/Titel.mp3");
        row("P inner blank kept", P, "/m/Artist - Titel .mp3", "/m/Titel .mp3");
        row("P separator in folder ignored", P, "/Eins - Zwei/Artist - Titel.mp3",
            "/Eins - Zwei/Titel.mp3");
        row("P name begins with separator", P, "/m/ - Titel.mp3", "/m/Titel.mp3");
        row("P no directory part", P, "Artist - Titel.mp3", "Titel.mp3");
        row("P relative stays relative", P, "sub/Artist - Titel.mp3", "sub/Titel.mp3");
        row("P colon is part of the name", P, "/m/Live: Band - Song.mp3", "/m/Song.mp3");
        // Under Windows rules the name would start at B and the result would be "/m/A\C.mp3".
        row("P backslash is part of the name", P, "/m/A\\B - C.mp3", "/m/C.mp3");
        row("P nothing after separator", P, "/m/Artist - ", "/m/");
        // A hex escape takes in every hex digit after it, so each one here must be followed by a
        // character that is not one.
        row("P bytes not UTF-8 pass through", P, "/m\xE9/K\xFC - T\xE9.mp3", "/m\xE9/T\xE9.mp3");
        row("P case kept", P, "/m/a - TITEL.Mp3", "/m/TITEL.Mp3");

        // No separator in the name: the target is the source, so the rename is
        // refused and nothing moves.
        row("W no separator", W, "C:\\Musik\\Titel.mp3", "C:\\Musik\\Titel.mp3");
        row("P no separator", P, "/m/Titel.mp3", "/m/Titel.mp3");
        row("P separator only in folder", P, "/A - B/Titel.mp3", "/A - B/Titel.mp3");
        row("P hyphen without blanks", P, "/m/A-B.mp3", "/m/A-B.mp3");

        // Only the first 255 bytes of the name are looked at.
        row("P separator ending at byte 254 counts", P, "/m/" + std::string(251, 'a') + " - X",
            "/m/X");
        // 252 + 3 = 255: the separator just fits, X is byte 256 and is cut, which leaves an empty
        // name.
        row("P separator ending at byte 255, rest cut", P, "/m/" + std::string(252, 'a') + " - X",
            "/m/");
        // Only " -" fits into the 255 bytes, so no separator is found and the source comes back
        // whole, not cut.
        row("P separator past byte 255 ignored", P, "/m/" + std::string(253, 'a') + " - X",
            "/m/" + std::string(253, 'a') + " - X");
        // "A - " takes 4 of the 255 bytes, which leaves 251 for the b's.
        row("P name cut at its 255th byte", P, "/m/A - " + std::string(300, 'b'),
            "/m/" + std::string(251, 'b'));
        // 4 + 249 + 2 = 255: the cut drops "cut" first, and the two blanks then at the end are
        // trimmed.
        row("P blanks before the cut trimmed", P, "/m/A - " + std::string(249, 'b') + "  cut",
            "/m/" + std::string(249, 'b'));
        row("W name cut at its 255th byte", W, "C:\\A - " + std::string(300, 'b'),
            "C:\\" + std::string(251, 'b'));
        row("P long folder does not count", P, "/" + std::string(400, 'f') + "/A - B",
            "/" + std::string(400, 'f') + "/B");
    }

    void target() {
        QFETCH(PathStyle, style);
        QFETCH(std::string, source);
        QFETCH(std::string, target);
        QCOMPARE(testsupport::Bytes(prefixdrop::TargetPath(source, style)),
                 testsupport::Bytes(target));
    }

    void nativeStyleIsPosix() {
        // No style is passed, so this checks the default. Windows rules would split at the last
        // colon and give "/x:y/a:c".
        QCOMPARE(testsupport::Bytes(prefixdrop::TargetPath("/x:y/a:b - c")),
                 QByteArray("/x:y/c"));
    }
};

// Runs the tests without creating an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(TestTargetName)
#include "tst_target_name.moc"
