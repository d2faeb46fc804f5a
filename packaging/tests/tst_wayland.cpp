// SPDX-License-Identifier: GPL-3.0-or-later
// The real programs as native Wayland clients of a headless weston
// (tools/with-weston): prefixdrop's command-line run renames and ends with 0,
// pairscope and digitpeel get their windows onto the screen, and none of them
// prints a warning.
//
// Whether a window showed is read from the client's own protocol log
// (WAYLAND_DEBUG=client): the toplevel with the window's title, the
// compositor's configure acknowledged, and a buffer attached to that
// surface. That is what "mapped" means to a Wayland compositor, and it needs
// neither a hook in the programs nor a screenshot. The log also gives the
// window's outer width.

#include "end_to_end.h"
#include "scratch_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <string>
#include <utility>

using testsupport::BuiltProgram;
using testsupport::ScratchFolder;

namespace {

QProcessEnvironment WaylandClientEnvironment(bool protocolLog) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (protocolLog)
        env.insert("WAYLAND_DEBUG", "client");
    return env;
}

bool IsProtocolLine(const QByteArray& line) {
    // libwayland's log lines begin with a time stamp: "[1234567.890] ...".
    static const QRegularExpression stamp(QStringLiteral("^\\[\\s*\\d+\\.\\d+\\]"));
    return stamp.match(QString::fromLatin1(line)).hasMatch();
}

// Standard error without the protocol log: what a user would see.
QByteArray Diagnostics(const QByteArray& stderrText) {
    QByteArray out;
    for (const QByteArray& line : stderrText.split('\n'))
        if (!line.isEmpty() && !IsProtocolLine(line))
            out += line + '\n';
    return out;
}

// What the protocol log tells of the toplevel titled `title`.
struct Toplevel {
    bool shown = false; ///< configured by the compositor and given a buffer
    int width = -1;     ///< the last window geometry's width: the outer width,
                        ///< Qt's own decoration included; -1 when none was set
};

Toplevel ReadToplevel(const QString& log, const QString& title) {
    const auto captured = [&](const QString& pattern) {
        return QRegularExpression(pattern).match(log).captured(1);
    };
    Toplevel result;
    const QString toplevel = captured(QStringLiteral("xdg_toplevel@(\\d+)\\.set_title\\(\"%1\"\\)")
                                          .arg(QRegularExpression::escape(title)));
    if (toplevel.isEmpty())
        return result;
    const QString xdgSurface =
        captured(QStringLiteral("xdg_surface@(\\d+)\\.get_toplevel\\(new id xdg_toplevel@%1\\)")
                     .arg(toplevel));
    if (xdgSurface.isEmpty())
        return result;
    const QString surface =
        captured(QStringLiteral("get_xdg_surface\\(new id xdg_surface@%1, wl_surface@(\\d+)\\)")
                     .arg(xdgSurface));
    if (surface.isEmpty())
        return result;
    const qsizetype acked =
        log.indexOf(QStringLiteral("xdg_surface@%1.ack_configure(").arg(xdgSurface));
    const qsizetype attached =
        log.indexOf(QStringLiteral("wl_surface@%1.attach(wl_buffer@").arg(surface), acked);
    result.shown = acked >= 0 && attached >= 0;
    const QRegularExpression geometry(
        QStringLiteral("xdg_surface@%1\\.set_window_geometry\\(-?\\d+, -?\\d+, (\\d+), \\d+\\)")
            .arg(xdgSurface));
    for (const QRegularExpressionMatch& m : geometry.globalMatch(log))
        result.width = m.captured(1).toInt();
    return result;
}

// Starts `program` (raw bytes) in `folder` with the protocol log, waits until
// its window titled `title` shows (or 60 s pass), lets it settle, ends it, and
// gives what the log told and everything else it printed.
std::pair<Toplevel, QByteArray> RunUntilShown(const std::string& program, const std::string& folder,
                                              const QString& title) {
    QProcess p;
    p.setProcessEnvironment(WaylandClientEnvironment(true));
    p.setWorkingDirectory(QString::fromStdString(folder));
    p.start(QString::fromStdString(program), {});
    if (!p.waitForStarted(10000))
        return {{}, "did not start: " + p.errorString().toUtf8()};

    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!ReadToplevel(QString::fromUtf8(err), title).shown && p.state() == QProcess::Running &&
           clock.elapsed() < 60000) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
    }
    // Warnings often come right after the first frame, and a width set once
    // the decoration is known a little later.
    QTest::qWait(500);
    const bool ranOn = p.state() == QProcess::Running;
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill();
    err += p.readAllStandardError();

    const Toplevel toplevel = ReadToplevel(QString::fromUtf8(err), title);
    QByteArray diagnostics = Diagnostics(err);
    if (!toplevel.shown)
        diagnostics += "no window showed; the log ends:\n" + err.right(3000);
    if (!ranOn)
        diagnostics += "it ended by itself\n";
    return {toplevel, diagnostics};
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under tools/with-weston");
    }

    void prefixdropRenamesFromTheCommandLine() {
        ScratchFolder dir;
        dir.AddFile("Artist - Title.mp3", "x");
        QProcess p;
        p.setProcessEnvironment(WaylandClientEnvironment(false));
        p.setWorkingDirectory(QString::fromStdString(dir.path()));
        p.start(QString::fromStdString(BuiltProgram("prefixdrop")),
                {QString::fromStdString(dir / "Artist - Title.mp3")});
        QVERIFY2(p.waitForFinished(60000), "prefixdrop did not end");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(dir.Names(), (std::vector<std::string>{"Title.mp3"}));
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

    void windowShows_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("pairscope") << "pairscope"
                                   << "Verzeichnis anzeigen";
        QTest::newRow("digitpeel") << "digitpeel" << QStringLiteral("Zahlen löschen!");
    }

    void windowShows() {
        QFETCH(QString, program);
        QFETCH(QString, title);
        ScratchFolder dir; // the folder it starts in
        dir.AddFile("01 Artist - Title.mp3");
        const auto [toplevel, diagnostics] =
            RunUntilShown(BuiltProgram(program.toStdString()), dir.path(), title);
        QVERIFY(toplevel.shown);
        QCOMPARE(diagnostics, QByteArray());
    }

    // The compositor places the window, but the width that a rebuild of the
    // pair table sets is the outer width all the same: a copy of pairscope
    // beside a settings file starts in a folder with or without pairs.
    void pairscopeWidthAfterRebuild_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::newRow("pairs") << "Artist - Title.mp3" << 713;
        QTest::newRow("no pairs") << "plain.txt" << 400;
    }

    void pairscopeWidthAfterRebuild() {
        QFETCH(QString, file);
        QFETCH(int, width);
        ScratchFolder dir;
        dir.AddFolder("app");
        dir.AddFolder("start");
        dir.AddFile("start/" + file.toStdString());
        QVERIFY(QFile::copy(QFile::decodeName(BuiltProgram("pairscope").c_str()),
                            QFile::decodeName((dir / "app/pairscope").c_str())));
        dir.AddFile("app/pairscope.ini", "[Start]\nPath=" + (dir / "start") + "\n");

        const auto [toplevel, diagnostics] = RunUntilShown(dir / "app/pairscope", dir.path(),
                                                           QStringLiteral("Verzeichnis anzeigen"));
        QVERIFY(toplevel.shown);
        QCOMPARE(diagnostics, QByteArray());
        QCOMPARE(toplevel.width, width);
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
