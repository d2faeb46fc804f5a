// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/bulk_memory.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using platform::BulkBlock;
using platform::kBulkThreshold;
using platform::kHugePageBytes;

class TestBulkMemory : public QObject {
    Q_OBJECT
private slots:
    // Every byte a block says it holds is its own, on both sides of the sizes
    // where blocks change kind: two blocks live at once, each filled with its
    // own byte, and neither may reach into the other or past its end.
    void blocksHoldWhatTheySay_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("one byte") << qulonglong{1};
        QTest::newRow("just below the threshold") << qulonglong{kBulkThreshold - 1};
        QTest::newRow("the threshold") << qulonglong{kBulkThreshold};
        QTest::newRow("one huge page") << qulonglong{kHugePageBytes};
        QTest::newRow("one byte more") << qulonglong{kHugePageBytes + 1};
        QTest::newRow("several huge pages") << qulonglong{5 * kHugePageBytes / 2};
    }

    void blocksHoldWhatTheySay() {
        QFETCH(qulonglong, bytes);
        std::vector<BulkBlock> blocks;
        for (int i = 0; i < 2; ++i) {
            BulkBlock& block = blocks.emplace_back(std::size_t(bytes));
            QVERIFY(block.size() >= bytes);
            std::memset(block.data(), 'a' + i, block.size());
        }
        // Moving hands the memory on; a block moved over gives its own back
        // (were it kept, the sanitizer build's leak check would tell).
        BulkBlock moved = std::move(blocks[1]);
        blocks[1] = BulkBlock(1);
        blocks[1] = std::move(moved);
        for (int i = 0; i < 2; ++i) {
            const BulkBlock& block = blocks[std::size_t(i)];
            const char* data = block.data();
            QVERIFY(std::all_of(data, data + block.size(), [&](char c) { return c == 'a' + i; }));
        }
    }
};

QTEST_MAIN(TestBulkMemory)
#include "tst_bulk_memory.moc"
