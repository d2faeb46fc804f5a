// SPDX-License-Identifier: GPL-3.0-or-later
// The stripper window as a screen reader and a scaled screen show it: a German
// name for every control, the items of the folder browser's lists and the
// memo's lines; and at scale 2, captions that fit.

#include "stripper_window.h"

#include "accessibility.h"
#include "test_support.h"

#include "platform/widgets/folder_browser.h"
#include "platform/widgets/memo/memo.h"

#include <QApplication>
#include <QHash>
#include <QTest>

#include <unistd.h>

using testsupport::AccessibleRows;
using testsupport::ScratchFolder;

class TestStripperAccessibility : public QObject {
    Q_OBJECT
    ScratchFolder home_;

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { QVERIFY(::chdir(home_.path().c_str()) == 0); }

    void everyControlHasItsGermanName() {
        TForm1 form;
        const QHash<QString, QString> expected = {
            {"Dirlist", "Ordner"},   {"Filelist", "Dateien"}, {"Drive", "Laufwerk"},
            {"Button1", "Vorschau"}, {"Memo", "Neue Namen"},  {"Button2", "Ausführung"},
        };
        const QString problems = testsupport::NameMismatches(&form, expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Read through the accessible interface, whatever kind of view the memo
    // is: its lines as shown, the one line of the form first.
    void listsAndMemoExposeTheirLines() {
        ScratchFolder root;
        root.AddFolder("sub");
        for (const char* name : {"01 Intro.mp3", "02 Caf\xE9.mp3"})
            root.AddFile(name);
        QVERIFY(::chdir(root.path().c_str()) == 0);
        TForm1 form;

        QCOMPARE(AccessibleRows(form.Filelist), (QStringList{"01 Intro.mp3", "02 Caf\\xE9.mp3"}));
        QCOMPARE(AccessibleRows(form.Dirlist).last(), QStringLiteral("sub"));
        QTRY_COMPARE(AccessibleRows(form.Memo), QStringList{"Memo"});

        form.Button1Click();
        QTRY_COMPARE(AccessibleRows(form.Memo), (QStringList{"Intro.mp3", "Caf\\xE9.mp3"}));
    }

    void captionsFitAndPicturesAreSharpAtScaleTwo() {
        TForm1 form;
        const QString faults = testsupport::ScaledFormFaults(&form, 2.0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

TIDY_SCALE_TWO_TEST_MAIN(TestStripperAccessibility)
#include "tst_stripper_accessibility.moc"
