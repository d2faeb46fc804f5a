// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"

#include "platform/widgets/edit_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A window of a class of its own, as each program's is.
class OwnWindow : public QWidget {
    Q_OBJECT
};

} // namespace

Q_DECLARE_METATYPE(std::function<QWidget*(QWidget*)>)
Q_DECLARE_METATYPE(QAccessible::Role)

class TestForm : public QObject {
    Q_OBJECT
private slots:
    // As every program starts.
    void initTestCase() { platform::PrepareApplication(*qApp); }

    // What a screen reader is told each widget is: a plain frame is a panel
    // of the window, not a window of its own; a line drawn with one is a
    // separator; the window itself is a window. What Qt knows better, also
    // of its QFrame subclasses and of a QFrame that is a window, stays Qt's.
    void accessibleRoles_data() {
        using Make = std::function<QWidget*(QWidget*)>;
        QTest::addColumn<Make>("make");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("window") << Make([](QWidget* window) { return window; })
                                << QAccessible::Window;
        QTest::newRow("plain frame")
            << Make([](QWidget* window) { return new QFrame(window); }) << QAccessible::Pane;
        QTest::newRow("frame drawn as a line") << Make([](QWidget* window) {
            auto* line = new QFrame(window);
            line->setFrameShape(QFrame::HLine);
            return line;
        }) << QAccessible::Separator;
        QTest::newRow("a combo box's popup, a QFrame window") << Make([](QWidget* window) {
            auto* box = new QComboBox(window);
            box->addItem(QStringLiteral("/"));
            return box->view()->window();
        }) << QAccessible::Border;
        QTest::newRow("group box")
            << Make([](QWidget* window) { return new QGroupBox(window); }) << QAccessible::Grouping;
        QTest::newRow("label, a QFrame")
            << Make([](QWidget* window) { return new QLabel(window); }) << QAccessible::StaticText;
        QTest::newRow("list, a QFrame")
            << Make([](QWidget* window) { return new QListView(window); }) << QAccessible::List;
        QTest::newRow("edit box") << Make([](QWidget* window) {
            return new platform::EditBox(window);
        }) << QAccessible::EditableText;
        QTest::newRow("plain widget inside")
            << Make([](QWidget* window) { return new QWidget(window); }) << QAccessible::Client;
    }
    void accessibleRoles() {
        QFETCH(std::function<QWidget*(QWidget*)>, make);
        QFETCH(QAccessible::Role, role);
        OwnWindow window;
        QWidget* widget = make(&window);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), role);
    }

    void formFont() {
        const QFont font = QApplication::font();
        QCOMPARE(font.pixelSize(), 11);
        QVERIFY(font.families().size() >= 2); // a generic sans face behind the first choice
        QCOMPARE(font.families().front(), QStringLiteral("Liberation Sans"));
        // New widgets get it.
        QLabel label;
        QCOMPARE(QFontInfo(label.font()).pixelSize(), 11);
        if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            QFAIL("Liberation Sans is not installed (tools/deps installs fonts-liberation2)");
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Liberation Sans"));
    }

    // Qt's own texts, such as the edit box's standard context menu, are
    // German like the forms around them.
    void qtTextsAreGerman() {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
        if (!QFile::exists(file))
            QSKIP(qPrintable(file + QStringLiteral(" is missing (tools/deps installs "
                                                   "qt6-translations-l10n)")));
        platform::EditBox edit;
        edit.setText(QStringLiteral("Titel.mp3"));
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        for (const char* german : {"&Kopieren", "Alles auswählen", "Einf&ügen", "&Rückgängig"})
            QVERIFY2(texts.contains(QString::fromUtf8(german)), qPrintable(texts.join(" | ")));
    }

    // Labels laid out in the designer with a guessed width: each takes the
    // width its text needs and keeps its place; other controls stay.
    void labelsTakeTheirTextWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("designed");
        QTest::newRow("too narrow")
            << QStringLiteral("Verzeichnis der Dateien:") << QRect(8, 12, 20, 13);
        QTest::newRow("far too wide") << QStringLiteral("Von") << QRect(200, 40, 300, 13);
        QTest::newRow("umlauts") << QStringLiteral(u"Ausgewählte Größe") << QRect(8, 70, 1, 13);
        QTest::newRow("mnemonic") << QStringLiteral("&Nach:") << QRect(8, 90, 10, 13);
    }

    void labelsTakeTheirTextWidth() {
        QFETCH(QString, text);
        QFETCH(QRect, designed);
        QWidget form;
        form.resize(600, 200);
        auto* label = new QLabel(text, &form);
        label->setGeometry(designed);
        auto* edit = new QLineEdit(&form);
        edit->setGeometry(60, 150, 100, 21);

        platform::PrepareForm(&form, 30, 40);

        const QString shown = QString(text).remove(QLatin1Char('&'));
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(shown),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(label->width())
                                .arg(label->fontMetrics().horizontalAdvance(shown))));
        // Not wider than the text and the label's own margins need.
        QVERIFY(label->width() <= label->fontMetrics().horizontalAdvance(shown) + 8);
        QCOMPARE(label->pos(), designed.topLeft());
        QVERIFY(label->height() >= label->fontMetrics().height());
        QCOMPARE(edit->geometry(), QRect(60, 150, 100, 21));
    }

    void wrappingLabelKeepsItsWidth() {
        QWidget form;
        auto* label = new QLabel(QStringLiteral("ein langer Hinweis, der umbricht"), &form);
        label->setWordWrap(true);
        label->setGeometry(8, 8, 80, 40);
        platform::PrepareForm(&form, 0, 0);
        QCOMPARE(label->width(), 80);
    }

    void windowGoesToItsPlace() {
        QWidget form;
        form.resize(300, 200);
        platform::PrepareForm(&form, 123, 87);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry().topLeft(), QPoint(123, 87));
        QCOMPARE(form.size(), QSize(300, 200));
    }

    // The offscreen platform reports a thin frame, as a window manager would.
    void outerWidth() {
        QWidget form;
        form.resize(300, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int frame = form.frameGeometry().width() - form.width();
        platform::SetOuterWidth(&form, 450);
        QCOMPARE(form.frameGeometry().width(), 450);
        QCOMPARE(form.width(), 450 - frame);
        QCOMPARE(form.height(), 200);
    }

    // Set while the window has no frame yet: the width holds for the frame the
    // window gets when shown, once; a size the user gives it later stays.
    void outerWidthSetBeforeShow() {
        QWidget form;
        form.resize(300, 200);
        platform::SetOuterWidth(&form, 450);
        QCOMPARE(form.width(), 450);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.frameGeometry().width() > form.width());
        QCOMPARE(form.frameGeometry().width(), 450);
        QCOMPARE(form.height(), 200);

        form.resize(380, 200);
        form.move(form.pos() + QPoint(5, 5));
        QCoreApplication::processEvents();
        QCOMPARE(form.width(), 380);
    }

    // The outer size holds whether it is set before the window has a frame or
    // after; a width set before the frame comes keeps the height.
    void outerSize_data() {
        QTest::addColumn<bool>("beforeShow");
        QTest::addColumn<int>("laterWidth"); // 0: none
        QTest::addColumn<QSize>("outer");
        QTest::newRow("after show") << false << 0 << QSize(450, 300);
        QTest::newRow("before show") << true << 0 << QSize(450, 300);
        QTest::newRow("before show, then a width") << true << 500 << QSize(500, 300);
        QTest::newRow("after show, then a width") << false << 500 << QSize(500, 300);
    }

    void outerSize() {
        QFETCH(bool, beforeShow);
        QFETCH(int, laterWidth);
        QFETCH(QSize, outer);
        QWidget form;
        form.resize(300, 200);
        const auto show = [&] {
            form.show();
            return QTest::qWaitForWindowExposed(&form);
        };
        if (!beforeShow)
            QVERIFY(show());
        platform::SetOuterSize(&form, 450, 300);
        if (laterWidth != 0)
            platform::SetOuterWidth(&form, laterWidth);
        if (beforeShow)
            QVERIFY(show());
        QVERIFY(form.frameGeometry().width() > form.width());
        QVERIFY(form.frameGeometry().height() > form.height());
        QTRY_COMPARE(form.frameGeometry().size(), outer);
    }
};

QTEST_MAIN(TestForm)
#include "tst_form.moc"
