// SPDX-License-Identifier: GPL-3.0-or-later
#include "pair_table.h"
#include "test_bytes.h"

#include <QTest>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using testsupport::Bytes;

namespace {

// What a caller of the build keeps: the rows in the order they came, and the
// layout. The rows are views of the names, which the table keeps too.
struct Built {
    std::vector<std::string> names;
    // These point into the strings of names, so a copy of a Built would hold rows that still look
    // into the original's strings.
    std::vector<pairscope::PairRow> rows;
    pairscope::PairLayout layout;
};

Built Build(std::vector<std::string> names) {
    // The parameter is emptied by this move, so the views below must be taken from built.names.
    Built built{std::move(names), {}, {}};
    // This list may die with the function: a row's view points at the characters in built.names,
    // not at an element here.
    const std::vector<std::string_view> views(built.names.begin(), built.names.end());
    built.layout = pairscope::BuildPairTable(
        views, [&](pairscope::PairRow&& row) { built.rows.push_back(row); });
    // Returning moves the vector at most, which leaves its strings where they are in memory, so
    // the rows stay valid even for short names held inside the string objects.
    return built;
}
} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data; the names given
// to QFETCH must match the columns added there.
class TestPairTable : public QObject {
    Q_OBJECT
private slots:
    // Where hasRow is false the left and right columns stay empty and are not compared.
    void split_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<std::string>("left");
        QTest::addColumn<std::string>("right");

        QTest::newRow("plain, extension kept") << std::string("Artist - Title.mp3") << true
                                               << std::string("Artist") << std::string("Title.mp3");
        // The separator is found at byte 1, so the right part starts at byte 4 and keeps the
        // second " - " as plain text.
        QTest::newRow("only the first separator") << std::string("A - B - C.mp3") << true
                                                  << std::string("A") << std::string("B - C.mp3");
        QTest::newRow("no blank before hyphen") << std::string("A-B.mp3") << false << std::string()
                                                << std::string();
        QTest::newRow("blank before only") << std::string("A -B.mp3") << false << std::string()
                                           << std::string();
        QTest::newRow("blank after only") << std::string("A- B.mp3") << false << std::string()
                                          << std::string();
        // The first " - " starts at byte 2, which leaves "A " and " B.mp3"; trimming takes the
        // spare blank from each side.
        QTest::newRow("wider gap trimmed") << std::string("A  -  B.mp3") << true << std::string("A")
                                           << std::string("B.mp3");
        // An empty left part still makes a row, and so counts for the layout.
        QTest::newRow("begins with separator") << std::string(" - B.mp3") << true << std::string()
                                               << std::string("B.mp3");
        QTest::newRow("extension alone") << std::string("A - .mp3") << true << std::string("A")
                                         << std::string(".mp3");
        // The right part starts at byte 4 of a 4-byte name, which substr allows and answers with
        // an empty view.
        QTest::newRow("ends with separator") << std::string("A - ") << true << std::string("A")
                                             << std::string();
        QTest::newRow("case and inner blanks kept")
            << std::string("The Band  X - a  B.MP3") << true << std::string("The Band  X")
            << std::string("a  B.MP3");
        // Trimming takes the tab, the 0x01, the blank and the line feed, but stops at 0x7F, which
        // counts as text here.
        QTest::newRow("control bytes trimmed, high bytes kept")
            << std::string("\tA\x01 - \xE9t\xE9\x7F \n") << true << std::string("A")
            << std::string("\xE9t\xE9\x7F");
        QTest::newRow("not UTF-8 on both sides") << std::string("Caf\xE9 - M\xFCller.mp3") << true
                                                 << std::string("Caf\xE9")
                                                 << std::string("M\xFCller.mp3");
        // The right part is cut to 255 bytes before it is trimmed: the blank that
        // stands at byte 255 is trimmed away, the text behind it is gone.
        QTest::newRow("right part cut to 255, then trimmed")
            << "A - " + std::string(254, 'x') + " tail" << true << std::string("A")
            << std::string(254, 'x');
        // The longest right part that passes whole, one byte more than the row above keeps.
        QTest::newRow("right part of exactly 255") << "A - " + std::string(255, 'y') << true
                                                   << std::string("A") << std::string(255, 'y');
        // Of the 260 bytes after the separator the first 255 are kept, 10 blanks and 245 letters,
        // and the trim leaves the 245. Trimming first would let all 250 letters through.
        QTest::newRow("leading blanks count toward the 255")
            << "A - " + std::string(10, ' ') + std::string(250, 'z') << true << std::string("A")
            << std::string(245, 'z');
        QTest::newRow("left part is not cut") << std::string(300, 'L') + " - R" << true
                                              << std::string(300, 'L') << std::string("R");
    }

    void split() {
        QFETCH(std::string, name);
        QFETCH(bool, hasRow);
        QFETCH(std::string, left);
        QFETCH(std::string, right);

        // The row only views name, which lives until the end of this slot.
        const auto row = pairscope::SplitPairName(name);
        QCOMPARE(row.has_value(), hasRow);
        if (row) {
            QCOMPARE(Bytes(row->Left), Bytes(left));
            QCOMPARE(Bytes(row->Right), Bytes(right));
        }
    }

    void buildKeepsOrderWithoutGaps() {
        // The pairs stand at places 1, 3 and 5 and must arrive as rows 0, 1 and 2; B coming before
        // A shows that nothing is sorted.
        const Built table = Build({"a.mp3", "B - 1.mp3", "c", "A - 2.mp3", "d-e.mp3", " - 3"});
        // A failed QCOMPARE leaves the slot, so the indexing below never reaches past the end.
        QCOMPARE(table.rows.size(), size_t(3));
        QCOMPARE(Bytes(table.rows[0].Left), QByteArray("B"));
        QCOMPARE(Bytes(table.rows[1].Left), QByteArray("A"));
        QCOMPARE(Bytes(table.rows[2].Left), QByteArray(""));
        QCOMPARE(Bytes(table.rows[2].Right), QByteArray("3"));
        QCOMPARE(table.layout.WindowWidth, 713);
        QVERIFY(table.layout.PanelVisible);
    }

    void layoutFollowsRowCount_data() {
        QTest::addColumn<std::vector<std::string>>("names");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::newRow("no files") << std::vector<std::string>{} << 0 << 400 << false;
        // A hyphen without blanks around it is no separator, so these files give the same layout
        // as an empty folder.
        QTest::newRow("no pair") << std::vector<std::string>{"a.mp3", "b-c.mp3"} << 0 << 400
                                 << false;
        QTest::newRow("one pair among many")
            << std::vector<std::string>{"a", "b", "X - y", "c", "d"} << 1 << 713 << true;
    }

    void layoutFollowsRowCount() {
        QFETCH(std::vector<std::string>, names);
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(bool, panel);
        const Built table = Build(names);
        QCOMPARE(int(table.rows.size()), rows);
        QCOMPARE(table.layout.WindowWidth, width);
        QCOMPARE(table.layout.PanelVisible, panel);
    }

    // The columns build on each other: afterOne is the cell after the first cut, afterTwo the same
    // cell after a second cut with the same text.
    void removeCut_data() {
        QTest::addColumn<std::string>("left");
        QTest::addColumn<std::string>("cut");
        QTest::addColumn<std::string>("afterOne");
        QTest::addColumn<std::string>("afterTwo");

        QTest::newRow("with its blank") << std::string("The Band") << std::string("The ")
                                        << std::string("Band") << std::string("Band");
        QTest::newRow("case differs") << std::string("The Band") << std::string("the ")
                                      << std::string("The Band") << std::string("The Band");
        // The blank behind the word stays and now leads the cell.
        QTest::newRow("nothing trimmed after") << std::string("The Band") << std::string("The")
                                               << std::string(" Band") << std::string(" Band");
        // The first cut takes the "a" at byte 1, giving "Bnana"; the second takes the one now at
        // byte 2, giving "Bnna".
        QTest::newRow("one occurrence per press") << std::string("Banana") << std::string("a")
                                                  << std::string("Bnana") << std::string("Bnna");
        // A search for an empty string succeeds at position 0, so without its early return
        // RemoveCutText would report a change that did not happen.
        QTest::newRow("empty cut") << std::string("Band") << std::string() << std::string("Band")
                                   << std::string("Band");
        QTest::newRow("not present") << std::string("Band") << std::string("xyz")
                                     << std::string("Band") << std::string("Band");
        QTest::newRow("whole text") << std::string("Band") << std::string("Band") << std::string()
                                    << std::string();
        // The cut takes the first byte of a two-byte UTF-8 letter and leaves the second alone,
        // since no character borders are looked at.
        QTest::newRow("bytes, not characters") << std::string("Caf\xC3\xA9 X") << std::string("\xC3")
                                               << std::string("Caf\xA9 X")
                                               << std::string("Caf\xA9 X");
        QTest::newRow("at the end")
            << std::string("x1") << std::string("1") << std::string("x") << std::string("x");
        QTest::newRow("first of two, then the second")
            << std::string("1x1") << std::string("1") << std::string("x1") << std::string("x");
    }

    void removeCut() {
        QFETCH(std::string, left);
        QFETCH(std::string, cut);
        QFETCH(std::string, afterOne);
        QFETCH(std::string, afterTwo);

        // One cell, two presses; the grid tells its view of a cell only when
        // the cut says it changed.
        std::string cell = left;
        // The expected answer is worked out from the columns: true just when the row's text
        // differs before and after the cut.
        QCOMPARE(pairscope::RemoveCutText(cell, cut), afterOne != left);
        QCOMPARE(Bytes(cell), Bytes(afterOne));
        // This works on the cell as the first cut left it, so "The " is no longer found in "Band"
        // and the answer is false.
        QCOMPARE(pairscope::RemoveCutText(cell, cut), afterTwo != afterOne);
        QCOMPARE(Bytes(cell), Bytes(afterTwo));

    }
};

// No application object is created; the slots handle only byte strings and need no event loop.
QTEST_APPLESS_MAIN(TestPairTable)
#include "tst_pair_table.moc"
