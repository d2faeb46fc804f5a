// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_name.h"
#include "test_bytes.h"

#include <QTest>

// Checks TargetPath against a table: target_data fills in pairs of source and expected target, and
// Qt Test runs target once for each row. No application object is needed, since the function works
// on byte strings alone. The rows at the end sit on both sides of the 255-byte limit, where one
// byte changes the outcome.
class TestTargetName : public QObject {
    Q_OBJECT
private slots:
    void target_data() {
        QTest::addColumn<std::string>("source");
        QTest::addColumn<std::string>("target");

        const auto row = [](const char* tag, std::string source, std::string target) {
            QTest::newRow(tag) << std::move(source) << std::move(target);
        };

        // Only "/" delimits.
        row("plain", "/home/u/Musik/Artist - Titel.mp3", "/home/u/Musik/Titel.mp3");
        row("first separator only", "/m/Eins - Zwei - Drei.mp3", "/m/Zwei - Drei.mp3");
        row("spare blanks trimmed", "/m/Artist -   Titel.mp3", "/m/Titel.mp3");
        row("blanks on both sides trimmed", "/m/Artist - \t Titel.mp3 \t\r", "/m/Titel.mp3");
        row("inner blank kept", "/m/Artist - Titel .mp3", "/m/Titel .mp3");
        row("separator in folder ignored", "/Eins - Zwei/Artist - Titel.mp3",
            "/Eins - Zwei/Titel.mp3");
        // The search runs on the untrimmed name; trimmed first, it would be "- Titel.mp3", which
        // holds no separator.
        row("name begins with separator", "/m/ - Titel.mp3", "/m/Titel.mp3");
        row("no directory part", "Artist - Titel.mp3", "Titel.mp3");
        row("relative stays relative", "sub/Artist - Titel.mp3", "sub/Titel.mp3");
        row("colon is part of the name", "/m/Live: Band - Song.mp3", "/m/Song.mp3");
        row("colon in the folder and the name", "/x:y/a:b - c", "/x:y/c");
        row("backslash is part of the name", "/m/A\\B - C.mp3", "/m/C.mp3");
        row("nothing after separator", "/m/Artist - ", "/m/");
        row("nothing after separator, no folder", "Artist - ", "");
        row("bytes not UTF-8 pass through", "/m\xE9/K\xFC - T\xE9.mp3", "/m\xE9/T\xE9.mp3");
        row("case kept", "/m/a - TITEL.Mp3", "/m/TITEL.Mp3");

        // No separator in the name: the target is the source, so the rename is
        // refused and nothing moves.
        row("no separator", "/m/Titel.mp3", "/m/Titel.mp3");
        row("separator only in folder", "/A - B/Titel.mp3", "/A - B/Titel.mp3");
        row("hyphen without blanks", "/m/A-B.mp3", "/m/A-B.mp3");

        // Only the first 255 bytes of the name are looked at.
        row("separator ending at byte 254 counts", "/m/" + std::string(251, 'a') + " - X", "/m/X");
        // 252 + 3 = 255, so the separator is still found whole, but X is byte 256 and falls away.
        row("separator ending at byte 255, rest cut", "/m/" + std::string(252, 'a') + " - X",
            "/m/");
        // One byte more and the cut name ends in " -": no separator is found, and the source comes
        // back uncut, X included.
        row("separator past byte 255 ignored", "/m/" + std::string(253, 'a') + " - X",
            "/m/" + std::string(253, 'a') + " - X");
        // "A - " takes 4 of the 255 bytes, which leaves room for 251 of the 300.
        row("name cut at its 255th byte", "/m/A - " + std::string(300, 'b'),
            "/m/" + std::string(251, 'b'));
        // 4 + 249 + 2 = 255: the cut falls right behind the two blanks, so they go only because
        // trimming comes after the cut.
        row("blanks before the cut trimmed", "/m/A - " + std::string(249, 'b') + "  cut",
            "/m/" + std::string(249, 'b'));
        row("long folder does not count", "/" + std::string(400, 'f') + "/A - B",
            "/" + std::string(400, 'f') + "/B");
    }

    void target() {
        QFETCH(std::string, source);
        QFETCH(std::string, target);
        QCOMPARE(testsupport::Bytes(prefixdrop::TargetPath(source)), testsupport::Bytes(target));
    }
};

QTEST_APPLESS_MAIN(TestTargetName)
#include "tst_target_name.moc"
