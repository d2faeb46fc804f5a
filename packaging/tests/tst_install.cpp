// SPDX-License-Identifier: GPL-3.0-or-later
// An install into an empty prefix must hold what a desktop looks for: the
// programs, a valid desktop entry and metainfo for each, and their icons; and
// each installed program must start.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
        const Run meta = RunTool("appstreamcli", {"validate", "--no-net", "--pedantic",
                                                  Installed("share/metainfo/" + id + ".metainfo.xml")});
        QVERIFY2(meta.exitCode == 0, qPrintable(meta.output));
    }

    void installedProgramStarts_data() { filesInPlace_data(); }

    // A started program that is still running after a moment has come up: all
    // three wait for the user when they get no argument.
    void installedProgramStarts() {
        QFETCH(QString, app);
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Installed("bin/" + app), {});
        QVERIFY2(p.waitForStarted(10000), qPrintable(p.errorString()));
        QTest::qWait(1500);
        QVERIFY2(p.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(p.readAll())));
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
