// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <QTest>

#include <string>
#include <string_view>
#include <vector>

using platform::MemoLines;

class TestMemoLines : public QObject {
    Q_OBJECT
private slots:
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
            store.Clear();
            QCOMPARE(store.Size(), std::size_t{0});
            lines.clear();
            places.clear();
        }
    }
};

QTEST_GUILESS_MAIN(TestMemoLines)
#include "tst_memo_lines.moc"
