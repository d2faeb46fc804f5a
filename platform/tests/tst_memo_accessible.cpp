// SPDX-License-Identifier: GPL-3.0-or-later
// The memo as assistive technology reads it: text queries by character,
// word, sentence, line and paragraph, answered from the line at hand; where
// a character is on screen; the events a text box sends; its name and role
// once the user edits.
#include "platform/widgets/display.h"
#include "platform/widgets/memo/memo.h"
#include "accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using platform::Memo;

Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace {

void ShowWithLines(Memo& memo, const std::vector<std::string>& lines) {
    memo.resize(311, 276);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // No window manager activates the window on the private X server.
    QApplication::setActiveWindow(&memo);
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    for (const std::string& line : lines)
        memo.AppendLine(line);
    memo.ShowNewLines();
}

QAccessibleTextInterface* TextOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->textInterface() : nullptr;
}

// Lines that begin with a non-word character, a blank, and hold a byte that
// is no UTF-8 and a control byte; the last is shown as the display form
// makes it, whatever that is.
const std::vector<std::string> kHard = {"- Intro.mp3", " Lied.mp3", "Caf\xE9 1.mp3",
                                        "\x01 Ende.mp3"};
const QString kControl = platform::ToDisplayLine("\x01");
const QString kLast = kControl + QStringLiteral(" Ende.mp3");
constexpr int kLastStart = 36; // 12 + 10 + 14

// Every text event the memo sends, as one line each.
QStringList g_events;
QObject* g_watched = nullptr;

void Record(QAccessibleEvent* event) {
    if (event->object() != g_watched)
        return;
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        g_events << QStringLiteral("caret %1")
                        .arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        g_events << QStringLiteral("select %1 %2")
                        .arg(selection->selectionStart())
                        .arg(selection->selectionEnd());
        break;
    }
    case QAccessible::TextInserted: {
        auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        g_events << QStringLiteral("insert %1 %2")
                        .arg(insert->changePosition())
                        .arg(insert->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        g_events << QStringLiteral("remove %1 %2")
                        .arg(remove->changePosition())
                        .arg(remove->textRemoved().size());
        break;
    }
    case QAccessible::TextUpdated: {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        g_events << QStringLiteral("update %1 %2 %3")
                        .arg(update->changePosition())
                        .arg(update->textRemoved().size())
                        .arg(update->textInserted());
        break;
    }
    default:
        break;
    }
}

} // namespace

// The events recorded since the last check, then forgets them.
#define EXPECT_EVENTS(...)                                                                         \
    do {                                                                                           \
        const QString events = std::exchange(g_events, {}).join(QLatin1String(" | "));             \
        const QString expected = QStringList{__VA_ARGS__}.join(QLatin1String(" | "));              \
        QCOMPARE(events, expected);                                                                \
    } while (false)

class TestMemoAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Qt turns accessibility on once it finds the accessibility bus.
        QTRY_VERIFY2(QAccessible::isActive(),
                     "no accessibility bus: run under tools/with-a11y-bus");
        QAccessible::installUpdateHandler(&Record);
    }
    void init() {
        g_events.clear();
        g_watched = nullptr;
    }

    // Each kind of span at the first, a middle and the last offset of lines
    // that start with "-", a blank, odd bytes; the span before and after.
    // Asking at offset 0 of "- Intro.mp3" for a word once never returned.
    void spans_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QAccessible::TextBoundaryType>("type");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const auto row = [](const char* name, int offset, QAccessible::TextBoundaryType type,
                            const QString& at, int start, const QString& before,
                            const QString& after) {
            QTest::newRow(name) << offset << type << at << start << before << after;
        };
        using A = QAccessible;
        const QString s = QStringLiteral("");
        // "- Intro.mp3\n": first, middle, and the break as its last offset.
        row("char first", 0, A::CharBoundary, "-", 0, s, " ");
        row("word first", 0, A::WordBoundary, "-", 0, s, " ");
        row("sentence first", 0, A::SentenceBoundary, "- Intro.mp3", 0, s, "\n");
        row("line first", 0, A::LineBoundary, "- Intro.mp3\n", 0, s, " Lied.mp3\n");
        row("paragraph first", 0, A::ParagraphBoundary, "- Intro.mp3\n", 0, s, " Lied.mp3\n");
        row("char middle", 4, A::CharBoundary, "t", 4, "n", "r");
        row("word middle", 4, A::WordBoundary, "Intro", 2, " ", ".");
        row("line middle", 4, A::LineBoundary, "- Intro.mp3\n", 0, s, " Lied.mp3\n");
        row("char at break", 11, A::CharBoundary, "\n", 11, "3", " ");
        row("word at break", 11, A::WordBoundary, "\n", 11, "mp3", " ");
        row("line at break", 11, A::LineBoundary, "- Intro.mp3\n", 0, s, " Lied.mp3\n");
        // " Lied.mp3": a blank first; the sentence runs to the line's end.
        row("char blank", 12, A::CharBoundary, " ", 12, "\n", "L");
        row("word blank", 12, A::WordBoundary, " ", 12, "\n", "Lied");
        row("sentence blank", 13, A::SentenceBoundary, " Lied.mp3", 12, "\n", "\n");
        row("paragraph blank", 15, A::ParagraphBoundary, " Lied.mp3\n", 12, "- Intro.mp3\n",
            "Caf\\xE9 1.mp3\n");
        // "Caf\xE9 1.mp3": the odd byte is four characters of its own.
        row("char odd", 25, A::CharBoundary, "\\", 25, "f", "x");
        row("word odd", 22, A::WordBoundary, "Caf", 22, "\n", "\\");
        row("line odd", 30, A::LineBoundary, "Caf\\xE9 1.mp3\n", 22, " Lied.mp3\n", kLast);
        // The last line, with a control byte first, has no break after it.
        const int end = kLastStart + int(kLast.size());
        row("word control", kLastStart + int(kControl.size()) + 2, A::WordBoundary, "Ende",
            kLastStart + int(kControl.size()) + 1, " ", ".");
        row("line control", kLastStart, A::LineBoundary, kLast, kLastStart, "Caf\\xE9 1.mp3\n", s);
        row("char at end", end, A::CharBoundary, s, end, "3", s);
        row("word at end", end, A::WordBoundary, s, end, "mp3", s);
        row("line at end", end, A::LineBoundary, kLast, kLastStart, "Caf\\xE9 1.mp3\n", s);
    }
    void spans() {
        QFETCH(int, offset);
        QFETCH(QAccessible::TextBoundaryType, type);
        QFETCH(QString, at);
        QFETCH(int, start);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Memo memo;
        ShowWithLines(memo, kHard);
        QAccessibleTextInterface* text = TextOf(&memo);
        QVERIFY(text != nullptr);
        int from = -1;
        int to = -1;
        QCOMPARE(text->textAtOffset(offset, type, &from, &to), at);
        QCOMPARE(from, start);
        QCOMPARE(to, start + int(at.size()));
        QCOMPARE(text->textBeforeOffset(offset, type, &from, &to), before);
        QCOMPARE(text->text(from, to), before);
        if (!before.isEmpty())
            QCOMPARE(to, start);
        QCOMPARE(text->textAfterOffset(offset, type, &from, &to), after);
        QCOMPARE(text->text(from, to), after);
        if (!after.isEmpty())
            QCOMPARE(from, start + int(at.size()));

        // The same once the user has typed a "Z" at the
        // very start: everything moves by one, and the spans that began
        // there take it in, but for a character or a word.
        QTest::keyClicks(&memo, QStringLiteral("Z"));
        QVERIFY(memo.IsEditing());
        text = TextOf(&memo);
        const bool grows =
            start == 0 && type != QAccessible::CharBoundary && type != QAccessible::WordBoundary;
        QCOMPARE(text->textAtOffset(offset + 1, type, &from, &to),
                 grows ? QStringLiteral("Z") + at : at);
        QCOMPARE(from, grows ? 0 : start + 1);
    }

    // The whole text, and nothing beyond it; an empty memo answers with
    // empty spans.
    void wholeTextAndEmptyMemo() {
        Memo memo;
        ShowWithLines(memo, {});
        QAccessibleTextInterface* text = TextOf(&memo);
        QCOMPARE(text->characterCount(), 0);
        int from = -1;
        int to = -1;
        for (const auto type :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
            QCOMPARE(text->textAtOffset(0, type, &from, &to), QString());
            QCOMPARE(from, 0);
            QCOMPARE(to, 0);
            QCOMPARE(text->textBeforeOffset(0, type, &from, &to), QString());
            QCOMPARE(text->textAfterOffset(0, type, &from, &to), QString());
            QCOMPARE(text->textAtOffset(1, type, &from, &to), QString());
            QCOMPARE(from, -1);
        }

        // New lines after others: the offsets of the old ones are forgotten.
        memo.SetText(QStringLiteral("eine lange Zeile\nzwei"));
        QCOMPARE(text->characterCount(), 21);
        memo.SetText(QStringLiteral("ab\ncd"));
        QCOMPARE(text->characterCount(), 5);
        QCOMPARE(text->textAtOffset(3, QAccessible::NoBoundary, &from, &to),
                 QStringLiteral("ab\ncd"));
        QCOMPARE(from, 0);
        QCOMPARE(to, 5);
        QCOMPARE(text->text(-3, 99), QStringLiteral("ab\ncd"));
        QCOMPARE(text->text(1, 4), QStringLiteral("b\nc"));
        QCOMPARE(text->textAtOffset(6, QAccessible::LineBoundary, &from, &to), QString());
        QCOMPARE(from, -1);
    }

    // Near the end of many lines, each answer is that line's.
    void manyLines() {
        Memo memo;
        ShowWithLines(memo, {});
        constexpr int kLines = 100000;
        for (int i = 0; i < kLines; ++i)
            memo.AppendLine("Datei " + std::to_string(i) + ".mp3");
        memo.ShowNewLines();
        QAccessibleTextInterface* text = TextOf(&memo);
        const int count = text->characterCount();
        QCOMPARE(count, int(memo.Text().size()));
        int from = -1;
        int to = -1;
        QCOMPARE(text->textAtOffset(count - 1, QAccessible::LineBoundary, &from, &to),
                 QStringLiteral("Datei 99999.mp3"));
        QCOMPARE(text->textBeforeOffset(count, QAccessible::LineBoundary, &from, &to),
                 QStringLiteral("Datei 99998.mp3\n"));
        QCOMPARE(text->textAtOffset(from + 7, QAccessible::WordBoundary, &from, &to),
                 QStringLiteral("99998"));
        memo.SetCursorPosition({kLines - 1, 3});
        QCOMPARE(text->cursorPosition(), count - 12);
    }

    // A screen reader that scrolls a piece of text into view moves the view
    // alone: the user's caret and selection stay, and no event says they
    // moved.
    void scrollToSubstringMovesOnlyTheView() {
        Memo memo;
        ShowWithLines(memo, {});
        for (int i = 0; i < 1000; ++i)
            memo.AppendLine("Datei " + std::to_string(i) + ".mp3");
        memo.ShowNewLines();
        memo.SetCursorPosition({0, 2});
        memo.SetCursorPosition({1, 3}, true);
        g_watched = &memo;
        g_events.clear();
        QAccessibleTextInterface* text = TextOf(&memo);
        const int offset = text->characterCount() - 3; // in the last line
        text->scrollToSubstring(offset, offset + 1);
        QVERIFY2(memo.FirstVisibleLine() > 900,
                 qPrintable(QString::number(memo.FirstVisibleLine())));
        QCOMPARE(memo.AnchorPosition(), (Memo::Position{0, 2}));
        QCOMPARE(memo.CursorPosition(), (Memo::Position{1, 3}));
        EXPECT_EVENTS();
    }

    // Where a character is on screen, and which character is at a point.
    void extentsAndPoints() {
        Memo memo;
        ShowWithLines(memo, {"01 Eins.mp3", "02 Zwei.mp3", std::string(200, 'w')});
        for (const bool editing : {false, true}) {
            if (editing) {
                QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
                QTest::keyClick(&memo, Qt::Key_Delete);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0"));
                QVERIFY(memo.IsEditing());
                QCOMPARE(memo.Text().left(23), QStringLiteral("01 Eins.mp3\n02 Zwei.mp3"));
            }
            QAccessibleTextInterface* text = TextOf(&memo);
            const QRect first = text->characterRect(0);
            const QRect second = text->characterRect(1);
            const QRect below = text->characterRect(12);
            QVERIFY2(first.width() > 0 && first.height() > 0, editing ? "editing" : "drawn");
            QCOMPARE(second.top(), first.top());
            QVERIFY(second.left() > first.left());
            QCOMPARE(below.left(), first.left());
            QVERIFY(below.top() >= first.bottom());
            QVERIFY(memo.rect().contains(memo.mapFromGlobal(below.center())));
            for (int offset : {0, 1, 5, 13, 22})
                QCOMPARE(text->offsetAtPoint(text->characterRect(offset).center()), offset);
            QCOMPARE(text->offsetAtPoint(memo.mapToGlobal(QPoint(-5, -5))), -1);
            // The caret at the end of a line wider than the box, scrolled
            // into view: its place is where it is drawn.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            const QRect caret = text->characterRect(text->cursorPosition());
            QVERIFY(QRect(memo.mapToGlobal(QPoint()), memo.size()).contains(caret.center()));
            QCOMPARE(text->offsetAtPoint(caret.center()), text->cursorPosition());
        }
    }

    // What a screen reader hears while the user moves, selects, and the
    // program shows or clears lines; and the same once the user edits.
    void events() {
        Memo memo;
        g_watched = &memo;
        ShowWithLines(memo, {"01 Eins.mp3", "02 Zwei.mp3"});
        QCOMPARE(g_events, QStringList{"insert 0 01 Eins.mp3\n02 Zwei.mp3"});

        g_events.clear();
        memo.AppendLine("03 Drei.mp3");
        memo.ShowNewLines();
        EXPECT_EVENTS("insert 23 \n03 Drei.mp3");
        QTest::keyClick(&memo, Qt::Key_Down);
        EXPECT_EVENTS("caret 12");
        QTest::keyClick(&memo, Qt::Key_End);
        EXPECT_EVENTS("caret 23");
        QTest::keyClick(&memo, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EVENTS("select 11 23", "caret 11");
        QTest::keyClick(&memo, Qt::Key_Left); // the selection goes, the caret is at its start
        EXPECT_EVENTS("select 11 11");
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EVENTS("select 0 35", "caret 35");
        QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EVENTS("select 0 0", "caret 0");
        QTest::keyClick(&memo, Qt::Key_Home); // no move, nothing to say
        EXPECT_EVENTS();
        memo.ClearLines();
        EXPECT_EVENTS("remove 0 35", "caret 0");

        memo.SetText(QStringLiteral("ab\ncd"));
        g_events.clear();
        QTest::keyClicks(&memo, QStringLiteral("X"));
        QVERIFY(memo.IsEditing());
        EXPECT_EVENTS("insert 0 X", "caret 1");
        QTest::keyClick(&memo, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EVENTS("select 1 2", "caret 2");
        memo.AppendLine("ef");
        memo.ShowNewLines();
        EXPECT_EVENTS("insert 6 \nef");
        memo.ClearLines();
        EXPECT_EVENTS("remove 0 9", "caret 0");
    }

    // An edit tells just what changed, and where the caret went; the table
    // of where lines start, built before the edit, follows it, so every
    // line is found where the text has it.
    void editEvents_data() {
        QTest::addColumn<QString>("before"); // keys whose events are not checked
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("text");
        QTest::newRow("typed") << "Down End" << "x" << QStringList{"insert 5 x", "caret 6"}
                               << "ab\ncdx\nef\ngh";
        QTest::newRow("Backspace") << "Down End" << "\b" << QStringList{"remove 4 1", "caret 4"}
                                   << "ab\nc\nef\ngh";
        QTest::newRow("Backspace joins") << "Down" << "\b"
                                         << QStringList{"remove 2 1", "caret 2"} << "abcd\nef\ngh";
        QTest::newRow("Return splits") << "Down Right" << "\r"
                                       << QStringList{"insert 4 \n", "caret 5"}
                                       << "ab\nc\nd\nef\ngh";
        QTest::newRow("typed over a selection across lines")
            << "Down Right S-Down" << "Z"
            << QStringList{"update 4 3 Z", "select 5 5", "caret 5"} << "ab\ncZf\ngh";
        QTest::newRow("undo") << "Down Right Z Z" << "^z"
                              << QStringList{"remove 4 2", "caret 4"} << "ab\ncd\nef\ngh";
        QTest::newRow("undo of a selection typed over")
            << "Down S-Down X" << "^z"
            << QStringList{"update 3 1 cd\n", "select 3 6", "caret 6"} << "ab\ncd\nef\ngh";
        // The selection before and after are the same lines and columns, in
        // texts of other lengths: other offsets.
        QTest::newRow("undo to the same places in another text")
            << "Ctrl+A Ctrl+V Ctrl+A" << "^z"
            << QStringList{"update 0 10 ab\ncd\nef\ngh", "select 0 11", "caret 11"}
            << "ab\ncd\nef\ngh";
    }
    void editEvents() {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QStringList, events);
        QFETCH(QString, text);
        QGuiApplication::clipboard()->setText(QStringLiteral("w\nxyz\nu\nst"));
        Memo memo;
        ShowWithLines(memo, {"ab", "cd", "ef", "gh"});
        QAccessibleTextInterface* face = TextOf(&memo);
        QCOMPARE(face->characterCount(), 11); // the table of lines is built
        const auto act = [&](const QString& strokes) {
            for (const QString& key : strokes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (key == QLatin1String("\b"))
                    QTest::keyClick(&memo, Qt::Key_Backspace);
                else if (key == QLatin1String("\r"))
                    QTest::keyClick(&memo, Qt::Key_Return);
                else if (key == QLatin1String("^z"))
                    QTest::keySequence(&memo, QKeySequence::Undo);
                else if (key.size() == 1)
                    QTest::keyClicks(&memo, key);
                else
                    QTest::keySequence(&memo, QKeySequence(QString(key).replace(
                                                  QLatin1String("S-"), QLatin1String("Shift+"))));
            }
        };
        act(before);
        g_watched = &memo;
        g_events.clear();
        act(keys);
        QCOMPARE(g_events, events);
        QCOMPARE(memo.Text(), text);
        QCOMPARE(face->characterCount(), int(text.size()));
        int start = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            int from = -1;
            int to = -1;
            QCOMPARE(face->textAtOffset(start, QAccessible::LineBoundary, &from, &to).chopped(
                         start + line.size() < text.size() ? 1 : 0),
                     line);
            QCOMPARE(from, start);
            start += int(line.size()) + 1;
        }
    }

    // Assistive technology edits as the user does, each change an undo
    // step, the caret behind the new text; a caret or selection it sets
    // never lands inside a character the user sees as one.
    void assistiveChanges_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("change"); // insert, delete, replace, caret, select
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        const QString ab = QStringLiteral("ab\ncd");
        QTest::newRow("insert") << ab << "insert" << 1 << 1 << "X" << "aXb\ncd" << 2 << 2;
        QTest::newRow("insert lines") << ab << "insert" << 4 << 4 << "X\r\nY"
                                      << "ab\ncX\nYd" << 7 << 7;
        QTest::newRow("insert a line separator")
            << ab << "insert" << 2 << 2 << QStringLiteral(u"\u2028X") << "ab\nX\ncd" << 4 << 4;
        QTest::newRow("insert past the end") << ab << "insert" << 99 << 99 << "!"
                                             << "ab\ncd!" << 6 << 6;
        QTest::newRow("delete across a line break")
            << ab << "delete" << 1 << 4 << "" << "ad" << 1 << 1;
        QTest::newRow("replace") << ab << "replace" << 3 << 5 << "Z" << "ab\nZ" << 4 << 4;
        QTest::newRow("replace, the ends swapped")
            << ab << "replace" << 5 << 3 << "Z" << "ab\nZ" << 4 << 4;
        const QString emoji = QStringLiteral(u"\U0001F600x");
        const QString accent = QStringLiteral(u"e\u0301x");
        QTest::newRow("caret inside a surrogate pair") << emoji << "caret" << 1 << 1 << ""
                                                       << emoji << 0 << 0;
        QTest::newRow("caret behind a surrogate pair") << emoji << "caret" << 2 << 2 << ""
                                                       << emoji << 2 << 2;
        QTest::newRow("caret between a letter and its accent")
            << accent << "caret" << 1 << 1 << "" << accent << 0 << 0;
        QTest::newRow("selection from inside a surrogate pair")
            << emoji << "select" << 1 << 3 << "" << emoji << 0 << 3;
        QTest::newRow("deleting inside a surrogate pair takes it whole")
            << emoji << "delete" << 1 << 2 << "" << QStringLiteral("x") << 0 << 0;
    }

    void assistiveChanges() {
        QFETCH(QString, lines);
        QFETCH(QString, change);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        Memo memo;
        ShowWithLines(memo, {});
        memo.SetText(lines);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&memo);
        QAccessibleEditableTextInterface* edit = face->editableTextInterface();
        if (change != QLatin1String("caret") && change != QLatin1String("select"))
            QVERIFY(edit != nullptr);
        if (change == QLatin1String("insert"))
            edit->insertText(start, text);
        else if (change == QLatin1String("delete"))
            edit->deleteText(start, end);
        else if (change == QLatin1String("replace"))
            edit->replaceText(start, end, text);
        else if (change == QLatin1String("caret"))
            face->textInterface()->setCursorPosition(start);
        else
            face->textInterface()->setSelection(0, start, end);
        QCOMPARE(memo.Text(), result);
        QCOMPARE(face->textInterface()->cursorPosition(), caret);
        int from = -1;
        int to = -1;
        face->textInterface()->selection(0, &from, &to);
        QCOMPARE(std::pair(from, to), anchor == caret ? std::pair(0, 0) : std::pair(anchor, caret));
        QCOMPARE(memo.IsEditing(), result != lines);
        memo.Undo();
        QCOMPARE(memo.Text(), lines);
    }

    // After the first keystroke the focus stays on the memo, the one object
    // with its name and role, so a screen reader goes on saying "Neue Namen".
    void nameAndRoleThroughEditing() {
        Memo memo;
        memo.setAccessibleName(QStringLiteral("Neue Namen"));
        memo.setAccessibleDescription(QStringLiteral("Die neuen Namen"));
        ShowWithLines(memo, {"01 Eins.mp3"});
        QTest::keyClicks(&memo, QStringLiteral("x"));
        QVERIFY(memo.IsEditing());
        QCOMPARE(QApplication::focusWidget(), &memo);
        const QList<QWidget*> children = memo.findChildren<QWidget*>();
        QVERIFY(std::none_of(children.begin(), children.end(),
                             [](const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; }));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&memo);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Neue Namen"));
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("Die neuen Namen"));
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().editable);
        QVERIFY(face->state().focused);
    }
    // Every offset's run of attributes holds its character, with the bounds
    // and the font a text box gives (the line's characters, then its break),
    // also once the user edits: a screen reader builds the line it speaks
    // from the runs, and an empty one drops the character it was asked for.
    void attributeRuns_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("read by line")
            << QStringList{"- Intro.mp3", "Lied.mp3", "Bonus.mp3", "Memo"};
        QTest::newRow("empty lines") << QStringList{"", "ab", "", "", "c"};
        QTest::newRow("an empty last line") << QStringList{"ab", ""};
        QTest::newRow("one line") << QStringList{"Lied.mp3"};
        QTest::newRow("right to left")
            << QStringList{QStringLiteral(u"01 - \u05E9\u05DC\u05D5\u05DD.mp3"), "02 x.mp3",
                           QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627")};
        QTest::newRow("right to left after an isolate")
            << QStringList{QStringLiteral(u"\u2066abc\u2069 \u05E9\u05DC\u05D5\u05DD.mp3"),
                           QStringLiteral(u"\u2067\u05E9\u2069 abc.mp3")};
        QTest::newRow("a pair of surrogates") << QStringList{QStringLiteral(u"\U0001F600.mp3")};
        QTest::newRow("empty") << QStringList{};
    }

    void attributeRuns() {
        QFETCH(QStringList, lines);
        Memo memo;
        std::vector<std::string> bytes;
        for (const QString& line : lines)
            bytes.push_back(line.toStdString());
        ShowWithLines(memo, bytes);
        QPlainTextEdit box;
        box.setFont(memo.font());
        box.setPlainText(lines.join(QLatin1Char('\n')));
        QCOMPARE(testsupport::AttributeRunMismatches(&memo, &box), QString());
        if (!lines.isEmpty()) {
            int start = 0;
            int end = 0;
            const QString attributes = TextOf(&memo)->attributes(0, &start, &end);
            const QColor text = memo.palette().color(QPalette::Text);
            QVERIFY2(attributes.contains(QStringLiteral("color:rgb(%1,%2,%3);")
                                             .arg(text.red())
                                             .arg(text.green())
                                             .arg(text.blue())),
                     qPrintable(attributes));
            QVERIFY2(attributes.contains(QLatin1String("background-color:rgb(")),
                     qPrintable(attributes));
        }
        // The user's edit: a line joined to the one before and a new one.
        QTest::keyClick(&memo, Qt::Key_Down);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_Return);
        QTest::keyClicks(&memo, QStringLiteral("neu"));
        QVERIFY(memo.IsEditing());
        box.setPlainText(memo.Text());
        QTextCursor caret = box.textCursor();
        caret.setPosition(TextOf(&memo)->cursorPosition());
        box.setTextCursor(caret);
        QCOMPARE(testsupport::AttributeRunMismatches(&memo, &box), QString());
    }
    // A character's extent is where its glyphs are drawn, as a magnifier
    // follows it: in a line written right to left, in Arabic's joined
    // letters, for a letter with its mark and a pair of surrogates (one box
    // for the characters the user sees as one). The boxes of a line tile it
    // from its left to its right edge, one for each such character.
    void extentsOfCharacters_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("Hebrew") << QStringLiteral(
            u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
        QTest::newRow("Arabic") << QStringLiteral(
            u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
        // Lam and alef share one glyph.
        QTest::newRow("Arabic with a ligature") << QStringLiteral(u"\u0633\u0644\u0627\u0645");
        QTest::newRow("a preview's name") << QStringLiteral(u"01 - \u05E9\u05DC\u05D5\u05DD.mp3");
        QTest::newRow("a letter with its mark") << QStringLiteral(u"ae\u0301x");
        QTest::newRow("a pair of surrogates") << QStringLiteral(u"a\U0001F600x");
        QTest::newRow("Latin") << QStringLiteral("Lied.mp3");
    }

    void extentsOfCharacters() {
        QFETCH(QString, line);
        Memo memo;
        ShowWithLines(memo, {"00 Intro.mp3", line.toStdString()});
        QAccessibleTextInterface* text = TextOf(&memo);
        const int start = 13;
        QCOMPARE(text->text(start, start + int(line.size())), line);
        QList<QRect> boxes; // one per character the user sees as one
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
        for (int from = 0, to = 0; from < line.size(); from = to) {
            graphemes.setPosition(from);
            to = int(graphemes.toNextBoundary());
            const QRect box = text->characterRect(start + from);
            QVERIFY2(box.width() > 1, qPrintable(QString::number(from)));
            for (int inside = from + 1; inside < to; ++inside)
                QCOMPARE(text->characterRect(start + inside), box);
            boxes << box;
        }
        std::sort(boxes.begin(), boxes.end(),
                  [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        const QRect first = text->characterRect(0);
        QCOMPARE(boxes.front().left(), first.left());
        for (int i = 1; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].top(), boxes[0].top());
            QCOMPARE(boxes[i].left(), boxes[i - 1].right() + 1);
        }
        QVERIFY(boxes[0].top() > first.top());
        const int width = QFontMetrics(memo.font()).horizontalAdvance(line);
        QVERIFY2(
            std::abs(boxes.back().right() + 1 - first.left() - width) <= 2,
            qPrintable(
                QStringLiteral("%1 %2").arg(boxes.back().right() + 1 - first.left()).arg(width)));
    }
};

QTEST_MAIN(TestMemoAccessible)
#include "tst_memo_accessible.moc"
