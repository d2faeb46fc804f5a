// SPDX-License-Identifier: GPL-3.0-or-later
#include "end_to_end.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnterFolder;
using testsupport::RunClosingBoxes;
using testsupport::ScratchFolder;
using testsupport::SeenBox;
using testsupport::WorkingDirectory;

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone. An error of any
// kind, not just a missing entry, gives false.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Blocks in the box's own event loop until something closes the box, then returns the pressed
// button as an int, here Yes or No. Without a helper pressing a button the call would not come
// back by itself.
int Ask(const QString& text, QMessageBox::Icon icon = QMessageBox::Information) {
    QMessageBox box(icon, QStringLiteral("Frage"), text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec();
}

} // namespace

class TestTestSupport : public QObject {
    Q_OBJECT
private slots:
    void noBox() {
        bool ran = false;
        // An empty list alone would not show that the callback was called, hence the flag.
        QVERIFY(RunClosingBoxes([&] { ran = true; }).isEmpty());
        QVERIFY(ran);
    }

    void boxesOneAfterTheOther() {
        int first = 0, second = 0;
        // The second box is created only after the first exec() has returned, so the list has to
        // hold them in the order they appeared.
        const QList<SeenBox> boxes = RunClosingBoxes([&] {
            first = Ask(QStringLiteral("eins?"), QMessageBox::Warning);
            second = Ask(QStringLiteral("zwei?"));
        });
        // Checked before indexing: a shorter list ends the test here instead of reading past its
        // end.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text, QStringLiteral("eins?"));
        QCOMPARE(boxes[0].title, QStringLiteral("Frage"));
        QCOMPARE(boxes[0].icon, int(QMessageBox::Warning));
        QCOMPARE(boxes[0].buttons.size(), 2);
        QCOMPARE(boxes[1].text, QStringLiteral("zwei?"));
        // Closed with the default button.
        QCOMPARE(first, int(QMessageBox::No));
        QCOMPARE(second, int(QMessageBox::No));
    }

    // The answer to one box opens the next while the first is still closing.
    void boxOpenedWhileClosingAnother() {
        const QList<SeenBox> boxes = RunClosingBoxes([] {
            QMessageBox outer(QMessageBox::Critical, QStringLiteral("a"), QStringLiteral("außen"));
            QPushButton* ok = outer.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            outer.setDefaultButton(ok);
            // The slot runs inside the click that closes the outer box and starts a nested event
            // loop there. outer.exec() therefore can't return until the inner box has been
            // answered too.
            QObject::connect(ok, &QPushButton::clicked, [] { Ask(QStringLiteral("innen")); });
            outer.exec();
        });
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text, QStringLiteral(u"außen"));
        QCOMPARE(boxes[0].defaultButton, QStringLiteral("OK"));
        QCOMPARE(boxes[1].text, QStringLiteral("innen"));
    }

    void boxShownWithoutItsOwnLoop() {
        // Declared outside the callback so that the box outlives it; a local box would be
        // destroyed on return, and isVisible() below needs it as well.
        std::unique_ptr<QMessageBox> box;
        const QList<SeenBox> boxes = RunClosingBoxes([&] {
            box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("t"),
                                                QStringLiteral("nur gezeigt"));
            // show() returns at once, so the callback ends with the box still open. It must be
            // noticed and closed after that point.
            box->show();
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("nur gezeigt"));
        QVERIFY(!box->isVisible());
    }

    // A test that fails by a box nobody presses, or by a crash, ends within
    // seconds instead of at Qt Test's time limit, and says what happened.
    void failingTestEndsAtOnce_data() {
        QTest::addColumn<QString>("function"); // of failing_test_child
        QTest::addColumn<QString>("shows");
        QTest::newRow("a box no test expects")
            << "unexpectedBox" << "a box no test expects: \"Platte voll.\"";
        // Just this word, since glibc writes "double free" and AddressSanitizer "double-free".
        QTest::newRow("a corrupted heap") << "corruptedHeap" << "double";
    }
    void failingTestEndsAtOnce() {
        QFETCH(QString, function);
        QFETCH(QString, shows);
        // What CTest gives every test program: Qt Test's own stack dump can
        // wait forever after a heap corruption.
        QCOMPARE(qgetenv("QTEST_DISABLE_STACK_DUMP"), QByteArray("1"));
        QProcess child;
        // Abort messages and sanitizer reports go to stderr; merged, they are part of what
        // readAll() returns.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // In the ASan build, naming the frames of the child's own report takes
        // seconds of its own; the time asked about is the test's, not that.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Options are separated by colons, so "detect_leaks=0" becomes
        // "detect_leaks=0:symbolize=0" and the existing settings stay in force.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":symbolize=0"));
        child.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        // The function name as an argument makes a Qt Test program run that function alone. The
        // child is expected in the same directory as this program.
        child.start(QCoreApplication::applicationDirPath() + "/failing_test_child", {function});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(10000);
        if (!ended) {
            // The second wait reaps the killed child, so that its output up to then can be read
            // and shown by the check below.
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended, output.constData());
        // A child ended by a signal has no meaningful exit code, so the crash is asked about
        // first. Only a normal exit with code 0 fails here.
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
                 output.constData());
        QVERIFY2(output.contains(shows.toUtf8()), output.constData());
        qInfo("ended after %lld ms", static_cast<long long>(clock.elapsed()));
    }

    // A wait ends as soon as its condition holds, with the events flowing
    // meanwhile, and a wait that fails ends at its timeout, not at a multiple
    // of it, so that a broken program fails a test within the time it waits.
    void waitUntilEndsAtItsTimeout_data() {
        QTest::addColumn<int>("holdsAfterMs"); // -1: never
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("held");
        // A wait that holds has time to spare, so that a stalled event loop
        // cannot push it past its timeout.
        QTest::newRow("holds at once") << 0 << 3000 << true;
        QTest::newRow("holds after a while") << 300 << 3000 << true;
        QTest::newRow("never holds") << -1 << 1000 << false;
    }

    void waitUntilEndsAtItsTimeout() {
        QFETCH(int, holdsAfterMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, held);
        bool holds = holdsAfterMs == 0;
        if (holdsAfterMs > 0)
            QTimer::singleShot(holdsAfterMs, [&] { holds = true; });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(testsupport::WaitUntil([&] { return holds; }, timeoutMs), held);
        const qint64 took = timer.elapsed();
        if (held)
            QVERIFY2(took < timeoutMs, qPrintable(QString::number(took)));
        else
            QVERIFY2(took >= timeoutMs && took < 2 * timeoutMs, qPrintable(QString::number(took)));
    }

    void scratchFolderHoldsAnyName() {
        ScratchFolder folder;
        // Names that are awkward in different ways: bytes that are not valid UTF-8, a leading dot,
        // a newline, a leading dash, and 255 bytes, the usual limit for one name on Linux.
        const std::vector<std::string> names = {
            "\xFF\xFE", ".hidden", "a\nb", "-dash", std::string(255, 'n'), "Z", "a"};
        for (const std::string& n : names)
            folder.AddFile(n, "content of " + n);
        folder.AddFolder("sub");
        folder.AddFile("sub/inner", "x");

        std::vector<std::string> expected = names;
        // Only "sub" is expected, not "sub/inner": Names() lists the top level without descending.
        expected.push_back("sub");
        // std::string compares chars as unsigned, giving "-dash" (0x2D), ".hidden" (0x2E), "Z"
        // (0x5A), "a" (0x61), and the name starting with 0xFF last.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(folder.Names(), expected);
        QCOMPARE(folder.Names().front(), std::string("-dash")); // bytewise, not by locale
        QCOMPARE(folder.Names().back(), std::string("\xFF\xFE"));
        QCOMPARE(folder.Read("\xFF\xFE"), std::string("content of \xFF\xFE"));
        QCOMPARE(folder.Read("sub/inner"), std::string("x"));
        QCOMPARE(folder.Read("nothing"), std::string("<missing>"));
        // Adding a name that already exists throws instead of overwriting the file.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, folder.AddFile("a"));
    }

    // Read-only and unlistable fixtures go, and links are removed without
    // touching what they point to.
    void scratchFolderRemovesEverything() {
        ScratchFolder outside;
        outside.AddFile("keep", "k");
        std::string path;
        {
            ScratchFolder folder;
            // Copied out because the folder is destroyed at the end of this block, and the path is
            // checked afterwards.
            path = folder.path();
            folder.AddFolder("ro");
            folder.AddFile("ro/f");
            folder.AddFolder("ro/deeper");
            folder.AddFile("ro/deeper/g");
            // Mode 0500 forbids removing entries from a directory, so cleanup has to give write
            // permission back before it can delete "g". The files are added first for the same
            // reason.
            QCOMPARE(::chmod((folder / "ro/deeper").c_str(), 0500), 0);
            QCOMPARE(::chmod((folder / "ro").c_str(), 0500), 0);
            folder.AddFolder("locked");
            folder.AddFile("locked/h");
            // Mode 0 forbids listing as well, so "h" can't even be found until the mode is
            // changed.
            QCOMPARE(::chmod((folder / "locked").c_str(), 0), 0);
            // Following this link while deleting would remove "keep" from the other folder, which
            // the last check would notice.
            QCOMPARE(::symlink(outside.path().c_str(), (folder / "link").c_str()), 0);
            QCOMPARE(::symlink("/nowhere", (folder / "dangling").c_str()), 0);
        }
        QVERIFY(!Exists(path));
        QCOMPARE(outside.Read("keep"), std::string("k"));
    }

    // Tests compare paths with what getcwd gives, so the path must be spelled
    // that way even when $TMPDIR is a link; EnterFolder goes there and back.
    void scratchFolderPathAsGetcwdSpellsIt() {
        ScratchFolder base;
        base.AddFolder("tmp");
        base.AddLink("tmp-link", base / "tmp");
        const std::string started = WorkingDirectory();
        // qgetenv() returns an empty array both for an unset and for an empty variable, so this
        // flag tells them apart when restoring.
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // Runs on every return, including a failed check, so the other tests in this process don't
        // inherit the changed TMPDIR.
        const auto restore = qScopeGuard([&] {
            if (hadTmp)
                qputenv("TMPDIR", oldTmp);
            else
                qunsetenv("TMPDIR");
        });
        qputenv("TMPDIR", QByteArray::fromStdString(base / "tmp-link"));

        // Must come after the qputenv above to be created through the link. It is destroyed before
        // base, which contains it.
        ScratchFolder folder;
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // trailing slash matters: "/x/tmp-link/y" does not begin with "/x/tmp/".
        QCOMPARE(folder.path().rfind(base / "tmp/", 0), std::size_t(0));
        {
            const EnterFolder inside(folder.path());
            QVERIFY(inside.entered());
            QCOMPARE(WorkingDirectory(), folder.path());
        }
        QCOMPARE(WorkingDirectory(), started);
    }
};

// With Qt Widgets in the build this main creates a QApplication, which message boxes need. The moc
// include below is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTestSupport)
#include "tst_test_support.moc"
