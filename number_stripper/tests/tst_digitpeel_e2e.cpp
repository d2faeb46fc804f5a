// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under X: started in a folder of numbered files, one click
// on "Ausführung" renames them. Under a real window manager the first window
// has its designed outer size.

#include "end_to_end.h"
#include "test_support.h"
#include "window_manager.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::ScratchFolder;
using testsupport::Xdotool;

namespace {

constexpr int kTimeoutMs = 20000;

} // namespace

class TestDigitpeelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const std::string problem = testsupport::EndToEndProblem({"digitpeel"});
        QVERIFY2(problem.empty(), problem.c_str());
    }

    void renamesTheFolderItStartsIn();
    void firstWindowHasItsOuterSizeUnderAWindowManager();
};

void TestDigitpeelEndToEnd::renamesTheFolderItStartsIn() {
    ScratchFolder dir;
    // name on disk before -> name after
    const std::vector<std::pair<std::string, std::string>> files = {
        {"01 Intro.mp3", "Intro.mp3"},
        {"02 Intro.mp3", "02 Intro.mp3"},
        {"03-Song.ogg", "Song.ogg"},
        {"07 Caf\xe9.mp3", "Caf\xe9.mp3"},
        {"12", "12"},
        {"1984.mp3", "1984.mp3"},
        {"Plain.txt", "Plain.txt"},
    };
    for (const auto& [name, renamed] : files)
        dir.AddFile(name, "content of " + name);
    dir.AddFolder("05 Sub");

    testsupport::StartedProgram program(testsupport::BuiltProgram("digitpeel"), dir.path());
    QVERIFY2(program.started(), "digitpeel did not start");

    const QString window =
        testsupport::WaitForWindowOf(program.process().processId(), "^Zahlen löschen!$");
    QVERIFY2(!window.isEmpty(), "no window captioned \"Zahlen löschen!\" came up");

    // Without a window manager the client area is the whole window.
    auto geometry = testsupport::WindowGeometry(window);
    QCOMPARE(geometry["X"], QByteArray("221"));
    QCOMPARE(geometry["Y"], QByteArray("177"));
    QCOMPARE(geometry["WIDTH"], QByteArray("719"));
    QCOMPARE(geometry["HEIGHT"], QByteArray("390"));

    // The centre of "Ausführung".
    QVERIFY(Xdotool({"mousemove", "--window", window, "312", "302", "click", "1"}).has_value());

    std::vector<std::string> expected = {"05 Sub"};
    for (const auto& [name, renamed] : files)
        expected.push_back(renamed);
    std::sort(expected.begin(), expected.end());
    TIDY_TRY_VERIFY(dir.Names() == expected, kTimeoutMs);
    for (const auto& [name, renamed] : files)
        QCOMPARE(QByteArray::fromStdString(dir.Read(renamed)),
                 QByteArray::fromStdString("content of " + name));
    QCOMPARE(program.process().state(), QProcess::Running);
}

// The designed size is the outer one, frame and title bar included.
void TestDigitpeelEndToEnd::firstWindowHasItsOuterSizeUnderAWindowManager() {
    ScratchFolder dir;
    const testsupport::TwmSession twm(dir.path());
    QVERIFY2(twm.running(), twm.error().c_str());

    testsupport::StartedProgram program(testsupport::BuiltProgram("digitpeel"), dir.path());
    QVERIFY2(program.started(), "digitpeel did not start");
    const QString window =
        testsupport::WaitForWindowOf(program.process().processId(), "^Zahlen löschen!$");
    QVERIFY2(!window.isEmpty(), "no window captioned \"Zahlen löschen!\" came up");

    const QSize outer(719, 390);
    TIDY_TRY_COMPARE(testsupport::OuterSizeOf(window.toULong()), outer, kTimeoutMs);
    // A frame that is really there, and no later change undoes the size.
    const auto geometry = testsupport::WindowGeometry(window);
    QVERIFY(geometry.at("WIDTH").toInt() < outer.width());
    QVERIFY(geometry.at("HEIGHT").toInt() < outer.height());
    QTest::qWait(300);
    QCOMPARE(testsupport::OuterSizeOf(window.toULong()), outer);
}

QTEST_GUILESS_MAIN(TestDigitpeelEndToEnd)
#include "tst_digitpeel_e2e.moc"
