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
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.devicePixelRatioF(), 2.0);
        const QString clipped = testsupport::ClippedCaptions(&form);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        const QString blurred = testsupport::BlurredPictures(&form);
        QVERIFY2(blurred.isEmpty(), qPrintable(blurred));
    }
};

// The whole test runs scaled by 2, as on a high-density screen: names and
// items do not depend on it, the captions and pictures do.
int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestRenamerAccessibility test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_renamer_accessibility.moc"
