// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <string>
#include <vector>

using platform::Memo;

namespace {

// The document's lines as the user sees them, one per block.
QStringList Shown(const Memo& memo) {
    QStringList lines;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// Runs `handler` the way an event does: from the event loop, which then goes
// on to whatever the handler left queued.
template <class Handler> void RunAsEvent(Handler handler) {
    bool done = false;
    QTimer::singleShot(0, [&] {
        handler();
        done = true;
    });
    QTRY_VERIFY(done);
    QCoreApplication::processEvents();
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT
private slots:
    void linesReachTheScreenWhenTheHandlerEnds() {
        Memo memo;
        memo.Clear();
        QStringList seenInHandler;
        RunAsEvent([&] {
            memo.Add("01 Eins.mp3 -> Eins.mp3");
            memo.Add("02 Zwei.mp3 -> Zwei.mp3");
            seenInHandler = Shown(memo);
        });
        QCOMPARE(seenInHandler, QStringList{QString()}); // nothing yet while it runs
        QCOMPARE(Shown(memo), (QStringList{QStringLiteral("01 Eins.mp3 -> Eins.mp3"),
                                           QStringLiteral("02 Zwei.mp3 -> Zwei.mp3")}));
        QCOMPARE(memo.LineCount(), 2);
    }

    // The .ui gives the box the text "Memo"; Clear removes it.
    void clearRemovesDesignedText() {
        Memo memo;
        memo.setPlainText(QStringLiteral("Memo"));
        memo.Clear();
        QCOMPARE(memo.toPlainText(), QString());
        memo.Add("a");
        QTest::qWait(0);
        QCOMPARE(Shown(memo), QStringList{QStringLiteral("a")});
    }

    void clearBetweenTwoHandlers() {
        Memo memo;
        RunAsEvent([&] {
            memo.Clear();
            memo.Add("first 1");
            memo.Add("first 2");
        });
        RunAsEvent([&] {
            memo.Clear();
            memo.Add("second");
        });
        QCOMPARE(Shown(memo), QStringList{QStringLiteral("second")});
        QCOMPARE(memo.LineCount(), 1);
        QCOMPARE(memo.Line(0), std::string("second"));
    }

    void clearAfterAddInOneHandler() {
        Memo memo;
        RunAsEvent([&] {
            memo.Add("dropped");
            memo.Clear();
            memo.Add("kept");
        });
        QCOMPARE(Shown(memo), QStringList{QStringLiteral("kept")});
    }

    void addAcrossHandlersAppends() {
        Memo memo;
        RunAsEvent([&] { memo.Add("a"); });
        RunAsEvent([&] { memo.Add("b"); });
        QCOMPARE(Shown(memo), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    // Each added line is one block: empty lines are not lost at the start,
    // in the middle or at the end, nor when the first one was shown alone.
    void emptyLines_data() {
        QTest::addColumn<QList<QStringList>>("handlers"); // lines added per handler
        QTest::addColumn<QStringList>("shown");
        const QString e;
        QTest::newRow("one empty line") << QList<QStringList>{{e}} << QStringList{e};
        QTest::newRow("empty, then a line in the same handler")
            << QList<QStringList>{{e, QStringLiteral("x")}} << QStringList{e, QStringLiteral("x")};
        QTest::newRow("empty line shown alone, then a line")
            << QList<QStringList>{{e}, {QStringLiteral("x")}}
            << QStringList{e, QStringLiteral("x")};
        QTest::newRow("two empty lines in two handlers")
            << QList<QStringList>{{e}, {e}} << QStringList{e, e};
        QTest::newRow("empty in the middle and at the end")
            << QList<QStringList>{{QStringLiteral("a"), e, QStringLiteral("b"), e}}
            << QStringList{QStringLiteral("a"), e, QStringLiteral("b"), e};
    }

    void emptyLines() {
        QFETCH(QList<QStringList>, handlers);
        QFETCH(QStringList, shown);
        Memo memo;
        memo.Clear();
        for (const QStringList& lines : handlers) {
            RunAsEvent([&] {
                for (const QString& l : lines)
                    memo.Add(l.toStdString());
            });
        }
        QCOMPARE(Shown(memo), shown);
        QCOMPARE(memo.LineCount(), int(shown.size()));
    }

    void linesAreExactBytesAndShownDecoded_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << std::string("M\xC3\xBCller.mp3")
                               << QStringLiteral(u"M\u00FCller.mp3");
        QTest::newRow("not UTF-8")
            << std::string("M\xFCller.mp3") << QStringLiteral("M\\xFCller.mp3");
        QTest::newRow("line break in a name stays one line")
            << std::string("a\nb\r.mp3") << QStringLiteral("a\\x0Ab\\x0D.mp3");
        QTest::newRow("paragraph separator in a name stays one line")
            << std::string("a\xE2\x80\xA9" "b\xEF\xB7\x90.mp3")
            << QStringLiteral("a\\u2029b\\uFDD0.mp3");
        QTest::newRow("tab") << std::string("a\tb") << QStringLiteral("a\tb");
    }

    void linesAreExactBytesAndShownDecoded() {
        QFETCH(std::string, line);
        QFETCH(QString, shown);
        Memo memo;
        memo.Add(line);
        QCOMPARE(memo.Line(0), line); // before it is shown
        memo.Flush();
        QCOMPARE(memo.Line(0), line);
        QCOMPARE(Shown(memo), QStringList{shown});
    }

    void longLinesDoNotWrap() {
        Memo memo;
        memo.resize(200, 150);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        const std::string longLine(400, 'x');
        memo.Add(longLine);
        memo.Add("short");
        QTest::qWait(0);
        QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
        const QTextBlock first = memo.document()->begin();
        QCOMPARE(first.layout()->lineCount(), 1);
        QCOMPARE(memo.document()->blockCount(), 2);
        QVERIFY(memo.horizontalScrollBar()->maximum() > 0);
    }

    void userMayEdit() {
        Memo memo;
        QVERIFY(!memo.isReadOnly());
        memo.Add("a");
        memo.Flush();
        memo.appendPlainText(QStringLiteral("typed"));
        memo.Add("b");
        memo.Flush();
        QCOMPARE(Shown(memo),
                 (QStringList{QStringLiteral("a"), QStringLiteral("typed"), QStringLiteral("b")}));
        QCOMPARE(memo.LineCount(), 2); // only what was added
    }

    void manyLinesInOneHandler() {
        Memo memo;
        memo.resize(300, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        constexpr int kLines = 100000;
        QElapsedTimer clock;
        clock.start();
        RunAsEvent([&] {
            memo.Clear();
            for (int i = 0; i < kLines; ++i)
                memo.Add("Datei " + std::to_string(i) + ".mp3 -> " + std::to_string(i) + ".mp3");
        });
        const qint64 ms = clock.elapsed();
        qInfo("%d lines added and shown in %lld ms", kLines, ms);
        // Generous for a loaded machine and a sanitizer build; one repaint
        // per line takes minutes.
        QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
        QCOMPARE(memo.document()->blockCount(), kLines);
        QCOMPARE(memo.document()->findBlockByNumber(54321).text(),
                 QStringLiteral("Datei 54321.mp3 -> 54321.mp3"));
        QCOMPARE(memo.LineCount(), kLines);
    }
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
