// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <QByteArray>
#include <QList>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using platform::MemoLines;

class TestMemoLines : public QObject {
    Q_OBJECT
private slots:
    // The widest line is the one with the most characters on the screen: a
    // printable ASCII byte shows as one, every other byte as a four-character
    // escape. Each row sets a plain line against one whose escapes decide
    // which is wider; a byte counted twice or missed, or classed on the wrong
    // side of printable, picks the other line. Ties go to the first.
    void widestLine_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("widest");
        const QByteArray a16(16, 'a');
        const QByteArray b13(13, 'b');
        QTest::newRow("plain: the most bytes")
            << QList<QByteArray>{"abc", "abcdefghij", "abcde"} << 1;
        QTest::newRow("a blank is printable") << QList<QByteArray>{a16, " " + b13} << 0;
        QTest::newRow("a tilde is printable") << QList<QByteArray>{a16, "~" + b13} << 0;
        QTest::newRow("a control byte is not") << QList<QByteArray>{a16, "\x1F" + b13} << 1;
        QTest::newRow("DEL is not") << QList<QByteArray>{a16, "\x7F" + b13} << 1;
        QTest::newRow("0x80 is not") << QList<QByteArray>{a16, "\x80" + b13} << 1;
        QTest::newRow("0xFF is not") << QList<QByteArray>{a16, "\xFF" + b13} << 1;
        QTest::newRow("an escape in both reads counts once") << QList<QByteArray>{a16, "bbbbb\xE9"
                                                                                       "bbbbbbb"}
                                                             << 0;
        QTest::newRow("an escape in the last byte counts")
            << QList<QByteArray>{QByteArray(15, 'a'), QByteArray(12, 'b') + "\xE9"} << 1;
        QTest::newRow("a tie goes to the first")
            << QList<QByteArray>{a16, b13.left(12) + "\xE9"} << 0;
        QTest::newRow("short lines") << QList<QByteArray>{"abcd", "\xE9"} << 0;
        QTest::newRow("short lines, two escapes") << QList<QByteArray>{"abcdefg", "\xC3\xA9"} << 1;
        QTest::newRow("whole words, no rest")
            << QList<QByteArray>{QByteArray(20, 'a'), QByteArray(8, 'b') + "\x01\x02"
                                                                           "bbbbbb"}
            << 1;
        QTest::newRow("sixteen and more: an escape in the last byte")
            << QList<QByteArray>{QByteArray(21, 'a'), QByteArray(19, 'b') + "\xE9"} << 1;
        QTest::newRow("sixteen and more: an escape in the second sixteen")
            << QList<QByteArray>{QByteArray(40, 'a'), QByteArray(20, 'b') + "\x01" +
                                                         QByteArray(19, 'b')}
            << 1;
        QTest::newRow("sixteen and more: DEL is not printable")
            << QList<QByteArray>{QByteArray(20, 'a'), "\x7F" + QByteArray(18, 'b')} << 1;
        QTest::newRow("sixteen and more: in both reads, counted once")
            << QList<QByteArray>{QByteArray(24, 'a'), QByteArray(18, 'b') + "\x7F" + "b"} << 0;
        // 299 escapes and two letters show as 1,198 characters.
        const QByteArray escapes = QByteArray(299, '\xE9') + "bb";
        QTest::newRow("a long line of escapes")
            << QList<QByteArray>{QByteArray(1199, 'a'), escapes} << 0;
        QTest::newRow("a long line of escapes, wider")
            << QList<QByteArray>{QByteArray(1197, 'a'), escapes} << 1;
        QTest::newRow("empty lines") << QList<QByteArray>{"", ""} << 0;
    }

    void widestLine() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, widest);
        MemoLines store;
        for (const QByteArray& line : lines) {
            // Each line alone in a block of its own size, so that the
            // sanitizer build sees any read before or past it.
            const auto size = static_cast<std::size_t>(line.size());
            const std::unique_ptr<char[]> alone(new char[std::max<std::size_t>(size, 1)]);
            std::memcpy(alone.get(), line.constData(), size);
            store.Append(std::string_view(alone.get(), size));
        }
        QCOMPARE(store.Widest(), static_cast<std::size_t>(widest));
        // The store keeps every line's bytes as given.
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(QByteArray(store[static_cast<std::size_t>(i)].data(),
                                static_cast<qsizetype>(store[static_cast<std::size_t>(i)].size())),
                     lines[i]);
    }

    // A line's bytes never move once appended, however many lines follow
    // (past the first block and several more, one line longer than any
    // block), and a cleared store takes new lines with the same guarantee.
    void viewsStayWhereTheyAre() {
        MemoLines store;
        std::vector<const char*> places;
        std::vector<std::string> lines;
        const auto append = [&](std::string line) {
            store.Append(line);
            lines.push_back(std::move(line));
            places.push_back(store[store.Size() - 1].data());
        };
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 120000; ++i)
                append(std::to_string(i) + " Artist - Title.mp3");
            append(std::string(3 << 20, 'x'));
            append("after the long one");
            QCOMPARE(store.Size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (store[i].data() != places[i] || store[i] != lines[i])
                    QFAIL(qPrintable(QStringLiteral("round %1, line %2").arg(round).arg(i)));
            }
            QCOMPARE(store.Longest(), lines.size() - 2);
            store.Clear();
            QCOMPARE(store.Size(), std::size_t{0});
            QCOMPARE(store.Longest(), std::size_t{0});
            QCOMPARE(store.Widest(), std::size_t{0});
            lines.clear();
            places.clear();
        }
    }
};

QTEST_GUILESS_MAIN(TestMemoLines)
#include "tst_memo_lines.moc"
