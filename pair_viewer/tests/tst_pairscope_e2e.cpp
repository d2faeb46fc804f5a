// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under X: a copy of it beside its own settings file opens
// the stored folder of pairs, changes folder by keyboard, and a close request
// stores the new folder and leaves the rest of the file alone. Under a real
// window manager the first window already has its outer size.

#include "close_request.h"
#include "end_to_end.h"
#include "test_bytes.h"
#include "test_support.h"
#include "window_manager.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <string>

#include <sys/stat.h>

using testsupport::Bytes;
using testsupport::ScratchFolder;
using testsupport::WindowGeometry;
using testsupport::Xdotool;

namespace {

constexpr int kTimeoutMs = 20000;

// Whether some pixel of `area` is dark, as the letters of a cell are.
bool HasDarkPixel(const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

} // namespace

class TestPairscopeEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const std::string problem = testsupport::EndToEndProblem({"pairscope"});
        QVERIFY2(problem.empty(), problem.c_str());
    }

    void opensTheStoredFolderAndStoresTheLastOne();
    void firstWindowHasItsOuterSizeUnderAWindowManager_data();
    void firstWindowHasItsOuterSizeUnderAWindowManager();
};

void TestPairscopeEndToEnd::opensTheStoredFolderAndStoresTheLastOne() {
    ScratchFolder dir;
    dir.AddFolder("app");
    dir.AddFolder("elsewhere");
    dir.AddFolder("pairs");
    dir.AddFolder("pairs/aaa ohne Paare");
    dir.AddFile("pairs/Band - Lied.mp3");
    dir.AddFile("pairs/Chor - Hymne.ogg");
    dir.AddFile("pairs/notiz.txt");
    dir.AddFile("pairs/aaa ohne Paare/nur.txt");

    // A copy under another name uses the settings file beside it, named after it.
    const std::string program = dir / "app/viewer";
    QVERIFY(QFile::copy(QFile::decodeName(testsupport::BuiltProgram("pairscope").c_str()),
                        QFile::decodeName(program.c_str())));
    QCOMPARE(::chmod(program.c_str(), 0755), 0);
    const std::string head = "; von Hand\n[Andere]\nSchluessel=Wert\n\n[Start]\n";
    const std::string tail = "[Ende]\nPath=bleibt\n";
    dir.AddFile("app/viewer.ini", head + "Path=" + (dir / "pairs") + "\n" + tail);

    testsupport::StartedProgram run(program, dir / "elsewhere");
    QVERIFY2(run.started(), "the viewer did not start");
    QProcess& viewer = run.process();

    const QString window =
        testsupport::WaitForWindowOf(viewer.processId(), "^Verzeichnis anzeigen$");
    QVERIFY2(!window.isEmpty(), "no window captioned \"Verzeichnis anzeigen\" came up");

    // Without a window manager there is no frame: the client is the window.
    auto geometry = WindowGeometry(window);
    QCOMPARE(geometry["X"], QByteArray("221"));
    QCOMPARE(geometry["Y"], QByteArray("162"));
    QCOMPARE(geometry["WIDTH"], QByteArray("713"));
    QCOMPARE(geometry["HEIGHT"], QByteArray("378"));

    // The table was built before the window came up: letters in the right
    // column of its two rows (the panel starts at x 390, the grid 1 px in and
    // 5 px down, its left column is 120 wide; the current cell, highlighted,
    // is in the left one).
    const QString shot = QString::fromStdString(dir / "shot.png");
    TIDY_TRY_VERIFY(
        testsupport::RunTool("import", {"-window", window, shot}).has_value() &&
            HasDarkPixel(QImage(shot), QRect(515, 7, 130, 26)),
        kTimeoutMs);

    // The folder list has the focus with the current folder selected; the
    // entry below it is the first subfolder.
    QVERIFY(Xdotool({"windowfocus", "--sync", window}).has_value());
    QVERIFY(Xdotool({"key", "Down", "Return"}).has_value());
    TIDY_TRY_COMPARE(WindowGeometry(window)["WIDTH"], QByteArray("400"), kTimeoutMs);

    QVERIFY(testsupport::RequestClose(window.toULong()));
    QVERIFY2(viewer.waitForFinished(kTimeoutMs), "the viewer did not end after the close");
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    QCOMPARE(Bytes(dir.Read("app/viewer.ini")),
             Bytes(head + "Path=" + (dir / "pairs/aaa ohne Paare") + "\n" + tail));
    QCOMPARE(dir.Read("app/pairscope.ini"), std::string("<missing>"));
}

void TestPairscopeEndToEnd::firstWindowHasItsOuterSizeUnderAWindowManager_data() {
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("folder of pairs") << true << QSize(713, 378);
    QTest::newRow("folder without pairs") << false << QSize(400, 378);
}

// The designed size is the outer one, title bar included. The start folder is
// entered while the window is built, before it is shown and before the window
// manager has given it a frame.
void TestPairscopeEndToEnd::firstWindowHasItsOuterSizeUnderAWindowManager() {
    QFETCH(bool, pairs);
    QFETCH(QSize, outer);

    ScratchFolder dir;
    dir.AddFolder("app");
    dir.AddFolder("start");
    dir.AddFile("start/notiz.txt");
    if (pairs)
        dir.AddFile("start/Band - Lied.mp3");
    const std::string program = dir / "app/pairscope";
    QVERIFY(QFile::copy(QFile::decodeName(testsupport::BuiltProgram("pairscope").c_str()),
                        QFile::decodeName(program.c_str())));
    QCOMPARE(::chmod(program.c_str(), 0755), 0);
    dir.AddFile("app/pairscope.ini", "[Start]\nPath=" + (dir / "start") + "\n");

    // Started before the program, as a desktop's would be: the program then
    // must not come up before twm has taken over the screen.
    const testsupport::TwmSession twm(dir.path());
    QVERIFY2(twm.running(), twm.error().c_str());

    testsupport::StartedProgram run(program, dir / "app");
    QVERIFY2(run.started(), "the viewer did not start");
    const QString window =
        testsupport::WaitForWindowOf(run.process().processId(), "^Verzeichnis anzeigen$");
    QVERIFY2(!window.isEmpty(), "no window captioned \"Verzeichnis anzeigen\" came up");

    TIDY_TRY_COMPARE(testsupport::OuterSizeOf(window.toULong()), outer, kTimeoutMs);
    // A frame that is really there, and no later change undoes the size.
    const auto geometry = WindowGeometry(window);
    QVERIFY(geometry.at("WIDTH").toInt() < outer.width());
    QVERIFY(geometry.at("HEIGHT").toInt() < outer.height());
    QTest::qWait(300);
    QCOMPARE(testsupport::OuterSizeOf(window.toULong()), outer);
}

QTEST_GUILESS_MAIN(TestPairscopeEndToEnd)
#include "tst_pairscope_e2e.moc"
