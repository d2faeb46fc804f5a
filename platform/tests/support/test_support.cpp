// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace testsupport {

namespace {

// Deals with the boxes that come up while a test runs, so that none waits for a user.
// RunClosingBoxes expects them: a timer has BoxWatcher look for open boxes, record each through
// Describe and queue its closing. At other times the event filter installed by
// FailOnUnexpectedBoxes catches a modal box as it is shown, fails the test and closes the box the
// same way. The two are kept apart by g_expectingBoxes, which ExpectBoxes raises for its lifetime
// and which silences the filter while above zero.
SeenBox Describe(QWidget* widget) {
    SeenBox seen;
    seen.title = widget->windowTitle();
    seen.modality = static_cast<int>(widget->windowModality());
    if (QWidget* parent = widget->parentWidget())
        seen.parentTitle = parent->window()->windowTitle();
    seen.geometry = widget->frameGeometry();
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        seen.text = box->text();
        seen.icon = static_cast<int>(box->icon());
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* b : buttons)
            seen.buttons << b->text();
        if (QAbstractButton* def = box->defaultButton())
            seen.defaultButton = def->text();
        if (QAbstractButton* esc = box->escapeButton())
            seen.escapeButton = esc->text();
    } else {
        // A dialog of another kind has no text, icon or escape button to ask for, so those fields
        // keep their initial values. The search covers nested children, and check boxes and radio
        // buttons count as buttons too.
        const QList<QAbstractButton*> buttons = widget->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons)
            seen.buttons << b->text();
    }
    return seen;
}

// Closes a box the way a user pressing Enter would.
void CloseWithDefault(QWidget* widget) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        if (QAbstractButton* def = box->defaultButton()) {
            def->click();
            return;
        }
        // Without a default button the box is still closed, so that an exec() waiting on it
        // returns.
        box->accept();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->isDefault()) {
                b->click();
                return;
            }
        }
        dialog->accept();
        return;
    }
    widget->close();
}

// Remembers in handled_ the boxes already recorded, because one may stay up over several scans
// before its queued close runs.
class BoxWatcher {
public:
    void Scan(QList<SeenBox>& seen) {
        // Forgetting hidden boxes lets the same object count again when it is shown a second time.
        // A deleted one turns its QPointer null, so a new box at the same address is not mistaken
        // for it.
        handled_.erase(std::remove_if(handled_.begin(), handled_.end(),
                                      [](const QPointer<QWidget>& w) {
                                          return w.isNull() || !w->isVisible();
                                      }),
                       handled_.end());
        std::vector<QWidget*> found;
        // The active modal widget may be of any class, such as a plain QDialog. The loop below
        // adds only message boxes, including modeless ones and those beneath another box, and the
        // find keeps the modal one from being listed twice.
        if (QWidget* modal = QApplication::activeModalWidget())
            found.push_back(modal);
        const QList<QWidget*> tops = QApplication::topLevelWidgets();
        for (QWidget* w : tops) {
            if (w->isVisible() && qobject_cast<QMessageBox*>(w) != nullptr &&
                std::find(found.begin(), found.end(), w) == found.end())
                found.push_back(w);
        }
        for (QWidget* w : found) {
            const bool known = std::any_of(handled_.begin(), handled_.end(),
                                           [w](const QPointer<QWidget>& h) { return h == w; });
            if (known || !w->isVisible())
                continue;
            seen.append(Describe(w));
            handled_.emplace_back(w);
            // Closed from the event loop rather than from here: closing may run
            // code that opens the next box with exec(), and a timer's slot that
            // has not returned is not called again.
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, w, [target] {
                if (!target.isNull() && target->isVisible())
                    CloseWithDefault(target.data());
            });
        }
    }

private:
    std::vector<QPointer<QWidget>> handled_;
};

// A count rather than a flag, so that scopes can nest: with two open it is 2, and when the inner
// one ends it is 1 and the filter stays silent.
int g_expectingBoxes = 0;

bool IsModalBox(const QWidget* widget) {
    return widget->isWindow() && widget->windowModality() != Qt::NonModal &&
           (qobject_cast<const QMessageBox*>(widget) != nullptr ||
            qobject_cast<const QDialog*>(widget) != nullptr);
}

class UnexpectedBoxes : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of all kinds of objects;
        // isWidgetType is what makes the static_cast below valid.
        if (event->type() != QEvent::Show || g_expectingBoxes > 0 || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!IsModalBox(widget))
            return false;
        const SeenBox seen = Describe(widget);
        const QString what = seen.text.isEmpty() ? seen.title : seen.text;
        // qFail records the failure but does not leave the test function, so the box must still be
        // closed or its exec() would hold up the run. That is queued, since the box is only now
        // being shown.
        QTest::qFail(qPrintable(QStringLiteral("a box no test expects: \"%1\"").arg(what)),
                     __FILE__, __LINE__);
        QPointer<QWidget> target(widget);
        QTimer::singleShot(0, widget, [target] {
            if (!target.isNull() && target->isVisible())
                CloseWithDefault(target.data());
        });
        // The event goes on to the widget, so the box opens as usual.
        return false;
    }
};

} // namespace

ExpectBoxes::ExpectBoxes() {
    ++g_expectingBoxes;
}

ExpectBoxes::~ExpectBoxes() {
    --g_expectingBoxes;
}

void FailOnUnexpectedBoxes() {
    // The filter is a child of the application and goes with it. Without an application nothing is
    // installed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new UnexpectedBoxes(app));
}

QList<SeenBox> RunClosingBoxes(const std::function<void()>& action) {
    // Has to exist before action() runs, or the filter would report the very boxes this call is
    // meant to close.
    const ExpectBoxes expected;
    QList<SeenBox> seen;
    BoxWatcher watcher;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { watcher.Scan(seen); });
    timer.start();
    // Scans happen only while an event loop runs, which a box opened with exec() brings along;
    // this call returns once such boxes have been closed.
    action();
    timer.stop();
    // A box shown without a loop of its own (show() rather than exec()) is
    // still up now; record and close it too, then let the queued closes run.
    watcher.Scan(seen);
    QCoreApplication::processEvents();
    return seen;
}

void SkipWholeProgram(const char* why) {
    std::printf("SKIP   : the whole program: %s\n", why);
    // _Exit neither flushes streams nor runs destructors, so without these calls the line above
    // could be lost when output goes to a pipe or file.
    std::fflush(stdout);
    std::fflush(stderr);
    // No return into Qt Test, which would count the skips as a pass.
    std::_Exit(kSkippedStatus);
}

} // namespace testsupport
