// SPDX-License-Identifier: GPL-3.0-or-later
// The renamer window as a screen reader and a scaled screen show it: a German
// name for every control, the two path boxes telling which path goes where;
// and at scale 2, captions that fit.

#include "renamer_window.h"

#include "accessibility.h"

#include <QApplication>
#include <QHash>
#include <QTest>

class TestRenamerAccessibility : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasItsGermanName() {
        TForm1 form;
        const QHash<QString, QString> expected = {
            {"Label1", "von"},           {"Label2", "nach"},
            {"von", "von (alter Pfad)"}, {"nach", "nach (neuer Pfad)"},
            {"Button1", "OK"},
        };
        const QString problems = testsupport::NameMismatches(&form, expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void captionsFitAndPicturesAreSharpAtScaleTwo() {
        TForm1 form;
        const QString faults = testsupport::ScaledFormFaults(&form, 2.0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

TIDY_SCALE_TWO_TEST_MAIN(TestRenamerAccessibility)
#include "tst_renamer_accessibility.moc"
