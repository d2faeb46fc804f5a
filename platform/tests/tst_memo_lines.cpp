// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/line_store.h"

#include <QByteArray>
#include <QList>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

using platform::MemoLines;

class TestMemoLines : public QObject {
    Q_OBJECT
private slots:
    // Every line keeps its bytes as given, and its view stays valid while
    // more lines follow: lines that fill the first block and go on in the
    // next, a line longer than any block, empty lines, and the same again
    // after a Clear.
    void keepsEveryLine() {
        QList<QByteArray> lines;
        for (int i = 0; i < 5000; ++i)
            lines << QByteArray::number(i) + " Lied\xE9\x01.mp3";
        lines << QByteArray() << QByteArray(3 << 20, 'x') << QByteArray() << "Ende";
        MemoLines store;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string_view> views;
            for (const QByteArray& line : lines) {
                // Each line alone in a block of its own size, so that the
                // sanitizer build sees any read before or past it.
                const auto size = static_cast<std::size_t>(line.size());
                const std::unique_ptr<char[]> alone(new char[std::max<std::size_t>(size, 1)]);
                std::memcpy(alone.get(), line.constData(), size);
                store.Append(std::string_view(alone.get(), size));
                views.push_back(store[store.Size() - 1]);
            }
            QCOMPARE(store.Size(), static_cast<std::size_t>(lines.size()));
            for (int i = 0; i < lines.size(); ++i) {
                const std::string_view view = views[static_cast<std::size_t>(i)];
                QCOMPARE(QByteArray(view.data(), static_cast<qsizetype>(view.size())), lines[i]);
                QCOMPARE(store.At(static_cast<std::size_t>(i)), view);
            }
            store.Clear();
            QCOMPARE(store.Size(), std::size_t{0});
        }
    }
};

QTEST_GUILESS_MAIN(TestMemoLines)
#include "tst_memo_lines.moc"
