// SPDX-License-Identifier: GPL-3.0-or-later
// bench_digitpeel preview FOLDER WARM
// bench_digitpeel execute FOLDER WARM
// bench_digitpeel keystroke FOLDER WARM
// bench_digitpeel keystroke-plain FOLDER WARM
// bench_digitpeel page-plain FOLDER WARM
//
// Drives digitpeel's window on the offscreen platform and prints the seconds
// one button took, the memo's lines on the screen included, and then what it
// left: the memo's line count, and for the keystroke modes the characters the
// key added, for page-plain the text box's line count and whether it is
// scrolled to its middle:
//   preview  "Vorschau" (Button1Click) over FOLDER's files;
//   execute  "Ausführung" (Button2Click): FOLDER's files renamed (so FOLDER
//            must be a fresh copy each time).
//   keystroke        one letter typed into the memo after "Vorschau" over
//                    FOLDER's files, until it is on the screen: the user's
//                    first change, which builds the memo's index of lines;
//   keystroke-plain  the same letter typed into a QPlainTextEdit of the
//                    memo's size that holds the same lines, the reference.
//   page-plain       that QPlainTextEdit scrolled to a page of lines it has
//                    not shown yet, until they are on the screen: what Qt's
//                    own text box takes to show a page of new lines and a
//                    changed scroll bar, against Vorschau's share after its
//                    handler.
// FOLDER is entered before the clock starts. The window has first previewed
// WARM, a small folder, so that fonts and the code's first-time work are not
// counted.

#include "driver.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/memo/memo.h"
#include "stripper_window.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <string>

namespace {

// A letter as the keyboard gives it, to the widget with the focus.
void TypeLetter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (bench::AskedForVersion(argc, argv))
        return 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != 4 || (mode != "preview" && mode != "execute" && mode != "keystroke" &&
                      mode != "keystroke-plain" && mode != "page-plain")) {
        std::fprintf(stderr, "usage: bench_digitpeel "
                             "preview|execute|keystroke|keystroke-plain|page-plain FOLDER WARM\n");
        return 2;
    }
    const std::string folder = argv[2];
    const std::string warm = argv[3];

    QApplication app(argc, argv);
    platform::ApplyFormFont(app);
    TForm1 form;
    form.show();
    form.Dirlist->SetDirectory(warm);
    bench::Settle();
    form.Button1Click();
    bench::Settle();

    form.Dirlist->SetDirectory(folder);
    bench::Settle();
    if (mode == "keystroke" || mode == "keystroke-plain" || mode == "page-plain") {
        form.Button1Click();
        bench::Settle();
        QWidget* target = form.Memo;
        QPlainTextEdit* plain = nullptr;
        if (mode != "keystroke") {
            plain = new QPlainTextEdit(&form);
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            plain->setFont(form.Memo->font());
            plain->setGeometry(form.Memo->geometry());
            plain->setHorizontalScrollBarPolicy(form.Memo->horizontalScrollBarPolicy());
            plain->setVerticalScrollBarPolicy(form.Memo->verticalScrollBarPolicy());
            plain->setPlainText(form.Memo->Text());
            form.Memo->hide();
            plain->show();
            target = plain;
        }
        if (mode == "page-plain") {
            bench::Settle();
            QScrollBar* bar = plain->verticalScrollBar();
            const int page = bar->maximum() / 2;
            const bench::Timing timing = bench::Timed([&] { bar->setValue(page); });
            return bench::Report(timing, {plain->blockCount(), bar->value() == page ? 1 : 0});
        }
        form.activateWindow();
        target->setFocus();
        bench::Settle();
        const auto shown = [&] {
            return plain == nullptr ? form.Memo->Text() : plain->toPlainText();
        };
        const qsizetype before = shown().size();
        const bench::Timing timing = bench::Timed([&] { TypeLetter(target); });
        return bench::Report(timing,
                             {form.Memo->LineCount(), static_cast<long>(shown().size() - before)});
    }
    const bench::Timing timing = bench::Timed([&] {
        if (mode == "preview")
            form.Button1Click();
        else
            form.Button2Click();
    });
    return bench::Report(timing, {form.Memo->LineCount()});
}
