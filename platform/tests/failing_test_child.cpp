// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test of its own: a test program that fails on purpose, each function
// one way a broken change makes a test fail, for tst_test_support to run and
// time. Never registered with CTest.
#include "platform/widgets/message_box.h"

#include <QTest>

#include <cstdlib>

class FailingTest : public QObject {
    Q_OBJECT
private slots:
    // An error box where no test expects one: nobody is there to press "OK".
    void unexpectedBox() { platform::ShowErrorBox("Platte voll"); }

    // A block freed twice: the allocator finds it with its lock held and
    // aborts, and nothing in the crash's handling may wait for that lock.
    void corruptedHeap() {
        char* volatile block = static_cast<char*>(std::malloc(4096));
        std::free(block);
        std::free(block);
    }
};

QTEST_MAIN(FailingTest)
#include "failing_test_child.moc"
