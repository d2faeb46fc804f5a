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
// neither a hook in the programs nor a screenshot.

#include "end_to_end.h"
#include "scratch_folder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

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

// True once the log shows the toplevel titled `title` configured by the
// compositor and given a buffer.
bool WindowShown(const QString& log, const QString& title) {
    const auto captured = [&](const QString& pattern) {
        return QRegularExpression(pattern).match(log).captured(1);
    };
    const QString toplevel = captured(QStringLiteral("xdg_toplevel@(\\d+)\\.set_title\\(\"%1\"\\)")
                                          .arg(QRegularExpression::escape(title)));
    if (toplevel.isEmpty())
        return false;
    const QString xdgSurface =
        captured(QStringLiteral("xdg_surface@(\\d+)\\.get_toplevel\\(new id xdg_toplevel@%1\\)")
                     .arg(toplevel));
    if (xdgSurface.isEmpty())
        return false;
    const QString surface =
        captured(QStringLiteral("get_xdg_surface\\(new id xdg_surface@%1, wl_surface@(\\d+)\\)")
                     .arg(xdgSurface));
    if (surface.isEmpty())
        return false;
    const qsizetype acked =
        log.indexOf(QStringLiteral("xdg_surface@%1.ack_configure(").arg(xdgSurface));
    const qsizetype attached =
        log.indexOf(QStringLiteral("wl_surface@%1.attach(wl_buffer@").arg(surface), acked);
    return acked >= 0 && attached >= 0;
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
        QProcess p;
        p.setProcessEnvironment(WaylandClientEnvironment(true));
        p.setWorkingDirectory(QString::fromStdString(dir.path()));
        p.start(QString::fromStdString(BuiltProgram(program.toStdString())), {});
        QVERIFY2(p.waitForStarted(10000), qPrintable(p.errorString()));

        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!WindowShown(QString::fromUtf8(err), title) && p.state() == QProcess::Running &&
               clock.elapsed() < 60000) {
            p.waitForReadyRead(200);
            err += p.readAllStandardError();
        }
        const bool shown = WindowShown(QString::fromUtf8(err), title);
        // Let it settle a moment: warnings often come right after the first frame.
        QTest::qWait(500);
        const bool stillRunning = p.state() == QProcess::Running;
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
        err += p.readAllStandardError();

        QVERIFY2(shown, qPrintable(program + " showed no window; its log ends:\n" +
                                   QString::fromUtf8(err.right(3000))));
        QVERIFY2(stillRunning, qPrintable(program + " ended by itself"));
        QCOMPARE(Diagnostics(err), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
