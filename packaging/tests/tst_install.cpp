// SPDX-License-Identifier: GPL-3.0-or-later
// An install into an empty prefix must hold what a desktop looks for: the
// programs, a valid desktop entry and metainfo for each, and their icons; and
// each installed program must start and show its window on the private X
// display.

#include "end_to_end.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// The caption of each program's window.
const std::map<QString, QString> kTitles = {
    {QStringLiteral("pairscope"), QStringLiteral("^Verzeichnis anzeigen$")},
    {QStringLiteral("prefixdrop"), QStringLiteral("^Umbennenen$")},
    {QStringLiteral("digitpeel"), QStringLiteral("^Zahlen löschen!$")},
};

struct Run {
    int exitCode = -1;
    QString output;
};

Run RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {-1, QStringLiteral("did not finish: ") + program};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir prefix_;
    QStringList apps_ = QString(TIDY_APPS).split(QLatin1Char(','));

    QString Installed(const QString& relative) const { return prefix_.filePath(relative); }

private slots:
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        const Run install =
            RunTool("cmake", {"--install", TIDY_BUILD_DIR, "--prefix", prefix_.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void filesInPlace_data() {
        QTest::addColumn<QString>("app");
        for (const QString& app : apps_)
            QTest::newRow(qPrintable(app)) << app;
    }

    void filesInPlace() {
        QFETCH(QString, app);
        const QString id = "org.tidynames." + app;
        QVERIFY(QFileInfo(Installed("bin/" + app)).isExecutable());
        QVERIFY(QFileInfo::exists(Installed("share/applications/" + id + ".desktop")));
        QVERIFY(QFileInfo::exists(Installed("share/icons/hicolor/scalable/apps/" + id + ".svg")));
        QVERIFY(QFileInfo::exists(Installed("share/metainfo/" + id + ".metainfo.xml")));
    }

    void entriesAndMetainfoValidate_data() { filesInPlace_data(); }

    void entriesAndMetainfoValidate() {
        QFETCH(QString, app);
        const QString id = "org.tidynames." + app;
        const Run desktop =
            RunTool("desktop-file-validate", {Installed("share/applications/" + id + ".desktop")});
        QVERIFY2(desktop.exitCode == 0 && desktop.output.trimmed().isEmpty(),
                 qPrintable(desktop.output));
        const Run meta =
            RunTool("appstreamcli", {"validate", "--no-net", "--pedantic",
                                     Installed("share/metainfo/" + id + ".metainfo.xml")});
        QVERIFY2(meta.exitCode == 0, qPrintable(meta.output));
    }

    void installedProgramStarts_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("title");
        for (const QString& app : apps_) {
            const auto title = kTitles.find(app);
            QVERIFY2(title != kTitles.end(), qPrintable("no caption known for " + app));
            QTest::newRow(qPrintable(app)) << app << title->second;
        }
    }

    // All three show their window and wait for the user when they get no
    // argument; a program that hangs before its window, or shows an error box
    // instead of it (or beside it), fails.
    void installedProgramStarts() {
        QFETCH(QString, app);
        QFETCH(QString, title);
        const std::string problem = testsupport::EndToEndProblem();
        QVERIFY2(problem.empty(), problem.c_str());
        QTemporaryDir home;
        testsupport::StartedProgram run(Installed("bin/" + app).toStdString(),
                                        home.path().toStdString());
        QVERIFY2(run.started(), qPrintable(run.process().errorString()));
        const qint64 pid = run.process().processId();
        const QString window = testsupport::WaitForWindowOf(pid, title);
        QVERIFY2(!window.isEmpty(), qPrintable("no window captioned " + title + " came up"));
        const std::optional<QByteArray> shown = testsupport::Xdotool(
            {"search", "--onlyvisible", "--all", "--pid", QString::number(pid), "--name", "."});
        QVERIFY2(shown.has_value(), "xdotool failed");
        QCOMPARE(shown->trimmed(), window.toLatin1());
        QCOMPARE(run.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
