// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer window as a screen reader and a scaled screen show it: a German
// name for every control, the picture-only buttons included; the items of the
// folder browser's lists and of the grid; and at scale 2, captions that fit
// and pictures drawn for the scale.

#include "viewer_window.h"

#include "accessibility.h"
#include "test_support.h"

#include "platform/widgets/folder_browser.h"
#include "platform/widgets/string_grid.h"

#include <QApplication>
#include <QHash>
#include <QTest>

#include <memory>

#include <unistd.h>

using testsupport::AccessibleRows;
using testsupport::ScratchFolder;

class TestViewerAccessibility : public QObject {
    Q_OBJECT
    ScratchFolder settings_;

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        TForm1::SetIniPathForTesting(settings_ / "pairscope.ini");
    }
    void cleanup() { QVERIFY(::chdir(settings_.path().c_str()) == 0); }

    void everyControlHasItsGermanName() {
        ScratchFolder root;
        QVERIFY(::chdir(root.path().c_str()) == 0);
        TForm1 form;
        const QHash<QString, QString> expected = {
            {"Verzeichnis", "Titel"},
            {"Dirlist", "Ordner"},
            {"Filelist", "Dateien"},
            {"Drive", "Laufwerk"},
            {"verz", "Titel"},
            {"BitBtn1", "Explorer"},
            {"BitBtn2", "Ordnernamen kopieren"},
            {"Panel1", "Paare"},
            {"gitter", "Paartabelle"},
            {"Edit1", "Text der Zelle"},
            {"BitBtn3", "Text der Zelle kopieren"},
            {"cut", "Auszuschneidender Text"},
            {"SpeedButton1", "Text aus der linken Spalte ausschneiden"},
        };
        const QString problems = testsupport::NameMismatches(&form, expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The items are read as the screen shows them, a name that is not UTF-8
    // with its odd byte escaped, not as the bytes the widgets keep.
    void listsAndGridExposeTheirItems() {
        ScratchFolder root;
        root.AddFolder("shown");
        root.AddFolder("shown/sub");
        for (const char* name : {"A - 1.mp3", "Caf\xE9 - 2.mp3", "plain.txt"})
            root.AddFile(std::string("shown/") + name);
        QVERIFY(::chdir(root.path().c_str()) == 0);
        TForm1 form;
        form.Dirlist->SetDirectory(root / "shown");

        QCOMPARE(AccessibleRows(form.Filelist),
                 (QStringList{"A - 1.mp3", "Caf\\xE9 - 2.mp3", "plain.txt"}));
        QCOMPARE(AccessibleRows(form.gitter), (QStringList{"A\t1.mp3", "Caf\\xE9\t2.mp3"}));
        // The path's levels from the root down, then the subfolders.
        const QStringList folders = AccessibleRows(form.Dirlist);
        QVERIFY2(folders.size() >= 3, qPrintable(folders.join('|')));
        QCOMPARE(folders.mid(folders.size() - 2), (QStringList{"shown", "sub"}));
    }

    void captionsFitAndPicturesAreSharpAtScaleTwo() {
        TForm1 form;
        const QString faults = testsupport::ScaledFormFaults(&form, 2.0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

TIDY_SCALE_TWO_TEST_MAIN(TestViewerAccessibility)
#include "tst_viewer_accessibility.moc"
