// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/message_box.h"
#include "test_bytes.h"
#include "test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <string>

using testsupport::RunClosingBoxes;
using testsupport::SeenBox;

namespace {

// The box caption: the test program's file name, all lower case already.
const QString kTitle = QStringLiteral("tst_dispatch");

// A window whose constructor runs a failing handler. Dispatch has to keep the exception inside,
// since one that left the constructor would mean there is no form at all.
struct ThrowsInConstructor : QWidget {
    bool handlerEnded = false;
    ThrowsInConstructor() {
        // Set before the handler runs, so that a box that took this form as its parent would
        // report "Form" as its parent title.
        setWindowTitle(QStringLiteral("Form"));
        platform::Dispatch([this] {
            throw platform::Error("Datei nicht gefunden");
            handlerEnded = true; // never reached
        });
    }
};

} // namespace

// Most tests run their code inside RunClosingBoxes and then check the list it returns. The size is
// compared first: a failed QCOMPARE leaves the test, so front() is not reached on an empty list.
class TestDispatch : public QObject {
    Q_OBJECT
private slots:
    // The rule is a byte comparison, not a look at punctuation: a full stop is added when the last
    // byte is above '.' (0x2E). So '/' (0x2F) gets one, while ')' (0x29) and the blank (0x20) do
    // not. Bytes from 0x80 up count as above, hence unsigned, whether or not they form valid
    // UTF-8. An empty message has no last byte and stays empty.
    void errorBoxText_data() {
        QTest::addColumn<std::string>("message");
        QTest::addColumn<std::string>("text");
        QTest::newRow("letter gets a full stop") << std::string("abc") << std::string("abc.");
        QTest::newRow("full stop stays single") << std::string("abc.") << std::string("abc.");
        QTest::newRow("'!' is below '.'") << std::string("abc!") << std::string("abc!");
        QTest::newRow("',' is below '.'") << std::string("a,") << std::string("a,");
        QTest::newRow("'/' is above '.'") << std::string("/tmp/") << std::string("/tmp/.");
        QTest::newRow("digit") << std::string("E/A-Fehler 32") << std::string("E/A-Fehler 32.");
        QTest::newRow("closing parenthesis is below '.'")
            << std::string("(x)") << std::string("(x)");
        QTest::newRow("blank at the end") << std::string("abc ") << std::string("abc ");
        QTest::newRow("empty") << std::string() << std::string();
        QTest::newRow("UTF-8 last byte")
            << std::string("Gr\xC3\xB6\xC3\x9F") << std::string("Gr\xC3\xB6\xC3\x9F.");
        QTest::newRow("invalid last byte") << std::string("Caf\xE9") << std::string("Caf\xE9.");
    }

    void errorBoxText() {
        QFETCH(std::string, message);
        QFETCH(std::string, text);
        QCOMPARE(platform::ErrorBoxText(message), text);
    }

    // The expected texts are those after the full stop rule: "bad thing!" stays as it is because
    // '!' is below '.', the others gain a stop.
    void thrownErrorShowsOneErrorBox_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("platform error") << 0 << QStringLiteral("Datei nicht gefunden.");
        QTest::newRow("standard exception") << 1 << QStringLiteral("bad thing!");
        QTest::newRow("something that is no exception")
            << 2 << QStringLiteral("Unbekannter Fehler.");
        // The expected text holds a backslash, an x and two hex digits: the byte that is no UTF-8
        // is spelled out instead of being lost in the conversion.
        QTest::newRow("message not UTF-8") << 3 << QStringLiteral("Caf\\xE9.");
    }

    void thrownErrorShowsOneErrorBox() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        bool returned = false;
        const QList<SeenBox> boxes = RunClosingBoxes([&] {
            platform::Dispatch([kind] {
                switch (kind) {
                case 0:
                    throw platform::Error("Datei nicht gefunden");
                case 1:
                    throw std::runtime_error("bad thing!");
                case 2:
                    // An int carries no message, so the box falls back to a fixed text.
                    throw 42;
                default:
                    throw platform::Error("Caf\xE9");
                }
            });
            // Reached only when Dispatch returns normally, which shows that no exception got past
            // it.
            returned = true;
        });
        QVERIFY(returned);
        QCOMPARE(boxes.size(), 1);
        const SeenBox& box = boxes.front();
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(box.defaultButton, QStringLiteral("OK"));
        QCOMPARE(box.modality, int(Qt::ApplicationModal));
    }

    void handlerWithoutErrorShowsNothing() {
        int ran = 0;
        const QList<SeenBox> boxes = RunClosingBoxes([&] { platform::Dispatch([&] { ++ran; }); });
        QCOMPARE(ran, 1);
        QVERIFY(boxes.isEmpty());
    }

    // An error ends its handler only: the event loop goes on and the next
    // handler runs.
    void eventLoopGoesOnAfterAnError() {
        bool secondRan = false;
        bool loopEnded = false;
        const QList<SeenBox> boxes = RunClosingBoxes([&] {
            QEventLoop loop;
            // Both timers are due as soon as the loop starts. The second one is what quits the
            // loop, so loop.exec() returns only if events are still delivered after the first
            // handler's error.
            QTimer::singleShot(0,
                               [] { platform::Dispatch([] { throw platform::InOutError(5); }); });
            QTimer::singleShot(0, [&] {
                platform::Dispatch([&] { secondRan = true; });
                loop.quit();
            });
            loop.exec();
            loopEnded = true;
        });
        QVERIFY(secondRan);
        QVERIFY(loopEnded);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front().text, QStringLiteral("Dateizugriff verweigert."));
    }

    void errorInCreationStillOpensTheWindow() {
        bool shown = false;
        // Starts as true so that the check for false can pass only with the value copied from the
        // form, which is gone once the action returns.
        bool handlerEnded = true;
        const QList<SeenBox> boxes = RunClosingBoxes([&] {
            ThrowsInConstructor form;
            handlerEnded = form.handlerEnded;
            form.show();
            shown = QTest::qWaitForWindowExposed(&form);
        });
        QVERIFY(shown);
        QVERIFY(!handlerEnded);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front().text, QStringLiteral("Datei nicht gefunden."));
        // Shown while the form was still being built: it belongs to no window.
        QCOMPARE(boxes.front().parentTitle, QString());
    }

    void errorBoxBelongsToTheActiveWindow() {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Hauptfenster"));
        window.show();
        window.activateWindow();
        // Activation comes from the window system some time after the request. Without the wait
        // the box could open while no window is active and would have no parent to report.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QList<SeenBox> boxes = RunClosingBoxes(
            [] { platform::Dispatch([] { throw platform::Error("Zu wenig Speicherplatz"); }); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front().parentTitle, QStringLiteral("Hauptfenster"));
        // Having a parent does not narrow the modality: the box blocks the whole application, not
        // just that window.
        QCOMPARE(boxes.front().modality, int(Qt::ApplicationModal));
    }

    void messageBox() {
        // A window is up, but the plain box still centres on the screen.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Hauptfenster"));
        // Small and near the corner, its centre is at about (110, 60), so a box centred on this
        // window instead of the screen would be far off and fail the check below.
        window.setGeometry(10, 10, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const QList<SeenBox> boxes =
            RunClosingBoxes([] { platform::ShowMessage("3 Dateien umbenannt"); });
        QCOMPARE(boxes.size(), 1);
        const SeenBox& box = boxes.front();
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.text, QStringLiteral("3 Dateien umbenannt")); // no full stop added
        QCOMPARE(box.icon, int(QMessageBox::NoIcon));
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(box.defaultButton, QStringLiteral("OK"));
        QCOMPARE(box.escapeButton, QStringLiteral("OK"));
        QCOMPARE(box.modality, int(Qt::ApplicationModal));
        QCOMPARE(box.parentTitle, QString());
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Halving odd sizes may shift a centre by a pixel. The distance is the sum of both axes:
        // one pixel off in each gives 2 and passes, two and one gives 3 and fails.
        QVERIFY2((box.geometry.center() - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box centre %1,%2, screen centre %3,%4")
                                .arg(box.geometry.center().x())
                                .arg(box.geometry.center().y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
    }

    void messageBoxWithoutAnyWindow() {
        // The precondition of this case: widgets may be left over, but none of them may be the
        // active window.
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                QApplication::activeWindow() == nullptr);
        const QList<SeenBox> boxes = RunClosingBoxes([] { platform::ShowMessage("Fertig"); });
        QCOMPARE(boxes.size(), 1);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY((boxes.front().geometry.center() - screenCentre).manhattanLength() <= 2);
    }

    void messageBoxClosesWithKey_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void messageBoxClosesWithKey() {
        QFETCH(int, key);
        // Without this the watch for unexpected boxes would fail the test and close the box with
        // its default button.
        const testsupport::ExpectBoxes expected; // the test presses its key itself
        bool pressed = false;
        QTimer presser;
        // ShowMessage blocks until the box is closed, so the key has to come from a timer that
        // runs in the box's own event loop. It polls, because the box is not up yet when the timer
        // starts.
        presser.setInterval(20);
        connect(&presser, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // Only one key is ever sent, so the box must close on the first press.
            if (box == nullptr || pressed)
                return;
            pressed = true;
            // The key goes to the widget with the focus, where a real key press would arrive, or
            // to the box itself if none has it.
            QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
            QTest::keyClick(target, static_cast<Qt::Key>(key));
        });
        presser.start();
        // A box that ignored the key would keep the test waiting: give up on
        // it after a while and fail.
        QTimer rescue;
        rescue.setSingleShot(true);
        bool rescued = false;
        connect(&rescue, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                rescued = true;
                // Ends the box without any key, so that ShowMessage returns and the test can fail
                // on `rescued` instead of hanging.
                box->done(0);
            }
        });
        // Both timers must be running before ShowMessage, as nothing after that call runs until
        // the box is gone.
        rescue.start(3000);
        platform::ShowMessage("Fertig");
        QVERIFY(pressed);
        QVERIFY(!rescued);
    }
};

// Makes a full QApplication, which the widgets, boxes and timers here need.
QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
