// The real program under X: started in a folder of numbered files, one click
// on "Ausführung" renames them.

#include "test_support.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testsupport::ScratchFolder;

namespace {

constexpr int kTimeoutMs = 20000;

// Runs xdotool and returns its standard output; nothing when it fails or hangs.
std::optional<QByteArray> Xdotool(const QStringList& args) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    if (!xdotool.waitForFinished(kTimeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return std::nullopt;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return std::nullopt;
    return xdotool.readAllStandardOutput();
}

std::map<QByteArray, QByteArray> ShellValues(const QByteArray& text) {
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1);
    }
    return values;
}

} // namespace

class TestDigitpeelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void renamesTheFolderItStartsIn();
};

void TestDigitpeelEndToEnd::renamesTheFolderItStartsIn() {
    const QByteArray bin = qgetenv("TIDY_BIN_DIR");
    QVERIFY2(!bin.isEmpty(), "TIDY_BIN_DIR is not set");
    QVERIFY2(!qgetenv("DISPLAY").isEmpty(), "no X display");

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

    QProcess program;
    program.setWorkingDirectory(QString::fromLocal8Bit(dir.path()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromLocal8Bit(bin) + QStringLiteral("/digitpeel"), {});
    QVERIFY2(program.waitForStarted(kTimeoutMs), "digitpeel did not start");
    const auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished();
        }
    });

    const std::optional<QByteArray> found =
        Xdotool({"search", "--sync", "--onlyvisible", "--all", "--pid",
                 QString::number(program.processId()), "--name", "^Zahlen löschen!$"});
    const QString window = QString::fromLatin1(found.value_or("").split('\n').first().trimmed());
    QVERIFY2(!window.isEmpty(), "no window captioned \"Zahlen löschen!\" came up");

    // Without a window manager the client area is the whole window.
    auto geometry =
        ShellValues(Xdotool({"getwindowgeometry", "--shell", window}).value_or(QByteArray()));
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
    QTRY_VERIFY_WITH_TIMEOUT(dir.Names() == expected, kTimeoutMs);
    for (const auto& [name, renamed] : files)
        QCOMPARE(QByteArray::fromStdString(dir.Read(renamed)),
                 QByteArray::fromStdString("content of " + name));
    QCOMPARE(program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDigitpeelEndToEnd)
#include "tst_digitpeel_e2e.moc"
