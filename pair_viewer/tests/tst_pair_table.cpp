// SPDX-License-Identifier: GPL-3.0-or-later
#include "pair_table.h"

#include <QTest>

Q_DECLARE_METATYPE(std::string)

namespace {
QByteArray Q(const std::string& s) { return QByteArray::fromStdString(s); }
} // namespace

class TestPairTable : public QObject {
    Q_OBJECT
private slots:
    void split_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<std::string>("left");
        QTest::addColumn<std::string>("right");

        QTest::newRow("plain, extension kept") << std::string("Artist - Title.mp3") << true
                                               << std::string("Artist") << std::string("Title.mp3");
        QTest::newRow("only the first separator") << std::string("A - B - C.mp3") << true
                                                  << std::string("A") << std::string("B - C.mp3");
        QTest::newRow("no blank before hyphen") << std::string("A-B.mp3") << false << std::string()
                                                << std::string();
        QTest::newRow("blank before only") << std::string("A -B.mp3") << false << std::string()
                                           << std::string();
        QTest::newRow("blank after only") << std::string("A- B.mp3") << false << std::string()
                                          << std::string();
        QTest::newRow("wider gap trimmed") << std::string("A  -  B.mp3") << true << std::string("A")
                                           << std::string("B.mp3");
        QTest::newRow("begins with separator") << std::string(" - B.mp3") << true << std::string()
                                               << std::string("B.mp3");
        QTest::newRow("extension alone") << std::string("A - .mp3") << true << std::string("A")
                                         << std::string(".mp3");
        QTest::newRow("ends with separator") << std::string("A - ") << true << std::string("A")
                                             << std::string();
        QTest::newRow("case and inner blanks kept")
            << std::string("The Band  X - a  B.MP3") << true << std::string("The Band  X")
            << std::string("a  B.MP3");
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
        QTest::newRow("right part of exactly 255") << "A - " + std::string(255, 'y') << true
                                                   << std::string("A") << std::string(255, 'y');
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

        const auto row = pairscope::SplitPairName(name);
        QCOMPARE(row.has_value(), hasRow);
        if (row) {
            QCOMPARE(Q(row->Left), Q(left));
            QCOMPARE(Q(row->Right), Q(right));
        }
    }

    void buildKeepsOrderWithoutGaps() {
        const pairscope::PairTable table =
            pairscope::BuildPairTable({"a.mp3", "B - 1.mp3", "c", "A - 2.mp3", "d-e.mp3", " - 3"});
        QCOMPARE(table.Rows.size(), size_t(3));
        QCOMPARE(Q(table.Rows[0].Left), QByteArray("B"));
        QCOMPARE(Q(table.Rows[1].Left), QByteArray("A"));
        QCOMPARE(Q(table.Rows[2].Left), QByteArray(""));
        QCOMPARE(Q(table.Rows[2].Right), QByteArray("3"));
        QCOMPARE(table.Layout.WindowWidth, 713);
        QVERIFY(table.Layout.PanelVisible);
    }

    void layoutFollowsRowCount_data() {
        QTest::addColumn<std::vector<std::string>>("names");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::newRow("no files") << std::vector<std::string>{} << 0 << 400 << false;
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
        const pairscope::PairTable table = pairscope::BuildPairTable(names);
        QCOMPARE(int(table.Rows.size()), rows);
        QCOMPARE(table.Layout.WindowWidth, width);
        QCOMPARE(table.Layout.PanelVisible, panel);
    }

    void removeCut_data() {
        QTest::addColumn<std::string>("left");
        QTest::addColumn<std::string>("cut");
        QTest::addColumn<std::string>("afterOne");
        QTest::addColumn<std::string>("afterTwo");

        QTest::newRow("with its blank") << std::string("The Band") << std::string("The ")
                                        << std::string("Band") << std::string("Band");
        QTest::newRow("case differs") << std::string("The Band") << std::string("the ")
                                      << std::string("The Band") << std::string("The Band");
        QTest::newRow("nothing trimmed after") << std::string("The Band") << std::string("The")
                                               << std::string(" Band") << std::string(" Band");
        QTest::newRow("one occurrence per press") << std::string("Banana") << std::string("a")
                                                  << std::string("Bnana") << std::string("Bnna");
        QTest::newRow("empty cut") << std::string("Band") << std::string() << std::string("Band")
                                   << std::string("Band");
        QTest::newRow("not present") << std::string("Band") << std::string("xyz")
                                     << std::string("Band") << std::string("Band");
        QTest::newRow("whole text") << std::string("Band") << std::string("Band") << std::string()
                                    << std::string();
        QTest::newRow("bytes, not characters") << std::string("Caf\xC3\xA9 X") << std::string("\xC3")
                                               << std::string("Caf\xA9 X")
                                               << std::string("Caf\xA9 X");
    }

    void removeCut() {
        QFETCH(std::string, left);
        QFETCH(std::string, cut);
        QFETCH(std::string, afterOne);
        QFETCH(std::string, afterTwo);

        std::vector<pairscope::PairRow> rows{{left, "right The Band a"}};
        pairscope::RemoveCutText(rows, cut);
        QCOMPARE(Q(rows[0].Left), Q(afterOne));
        pairscope::RemoveCutText(rows, cut);
        QCOMPARE(Q(rows[0].Left), Q(afterTwo));
        QCOMPARE(Q(rows[0].Right), QByteArray("right The Band a"));
    }

    void removeCutChangesEveryRow() {
        std::vector<pairscope::PairRow> rows{{"x1", "r"}, {"no", "x"}, {"1x1", "r"}};
        pairscope::RemoveCutText(rows, "1");
        QCOMPARE(Q(rows[0].Left), QByteArray("x"));
        QCOMPARE(Q(rows[1].Left), QByteArray("no"));
        QCOMPARE(Q(rows[2].Left), QByteArray("x1"));
    }
};

QTEST_APPLESS_MAIN(TestPairTable)
#include "tst_pair_table.moc"
