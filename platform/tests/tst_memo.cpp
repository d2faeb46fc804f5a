// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/memo/memo.h"

#include "platform/widgets/display.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtMath>

#include <memory>
#include <string>
#include <vector>

using platform::Memo;
using Position = Memo::Position;

Q_DECLARE_METATYPE(Position)

namespace {

// Runs `handler` the way an event does: from the event loop, which then goes
// on to whatever the handler left queued.
template <class Handler> void RunAsEvent(Handler handler) {
    bool done = false;
    QTimer::singleShot(0, [&] {
        handler();
        done = true;
    });
    QTRY_VERIFY(done);
    QCoreApplication::processEvents();
}

// A shown memo with the focus, holding `lines`.
void ShowWithLines(Memo& memo, const QStringList& lines, QSize size = {311, 276}) {
    memo.resize(size);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // On a bare X display no window manager activates the window.
    QApplication::setActiveWindow(&memo);
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    for (const QString& line : lines)
        memo.AppendLine(line.toStdString());
    memo.ShowNewLines();
}

// Counts the events of one type that reach the objects it filters.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int* count) : type_(type), count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            ++*count_;
        return false;
    }

private:
    QEvent::Type type_;
    int* count_;
};

const QStringList kFour = {QStringLiteral("01 Eins.mp3"), QStringLiteral("02 Zwei.mp3"),
                           QStringLiteral("03 Drei.mp3"), QStringLiteral("04 Vier.mp3")};

QString Joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// Keys as one string: "S-" holds Shift, "C-" Ctrl; e.g. "Down S-Down C-c".
void Press(QWidget* target, const QString& keys) {
    for (const QString& stroke : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QTest::keySequence(target,
                           QKeySequence(QString(stroke)
                                            .replace(QLatin1String("S-"), QLatin1String("Shift+"))
                                            .replace(QLatin1String("C-"), QLatin1String("Ctrl+"))));
}

// As Press, but a stroke that starts with "'" types the rest of it, e.g.
// "End 'abc Backspace".
void Act(QWidget* target, const QString& keys) {
    for (const QString& stroke : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (stroke.startsWith(QLatin1Char('\'')) && stroke.at(1).unicode() >= 0x80) {
            // No key of QTest's types it: the keyboard's event, as an
            // emoji key or a compose sequence gives it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, stroke.mid(1));
            QApplication::sendEvent(target, &press);
        } else if (stroke.startsWith(QLatin1Char('\''))) {
            QTest::keyClicks(target, stroke.mid(1));
        } else {
            Press(target, stroke);
        }
    }
}

QPoint PointOf(const Memo& memo, int line, int column) {
    // Inside the row of `line` (from the first line in view), at the text's
    // left edge plus `column` average characters: enough for ASCII lines.
    const QFontMetrics metrics(memo.font());
    const int row = line - memo.FirstVisibleLine();
    return {4 + column * metrics.horizontalAdvance(QLatin1Char('x')) + 1,
            4 + row * memo.LineHeight() + memo.LineHeight() / 2};
}

// A context menu's entries as "name|text|enabled", separators as "-".
QStringList Entries(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-")
                                          : action->objectName() + QLatin1Char('|') +
                                                action->text() + QLatin1Char('|') +
                                                (action->isEnabled() ? "on" : "off"));
    }
    return entries;
}

// Opens the memo's context menu at `point`; while it is open, notes its
// entries and triggers the one named `trigger` ("" for none).
QStringList UseContextMenu(Memo& memo, const QPoint& point, const QString& trigger) {
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        entries = Entries(menu);
        if (auto* action = menu->findChild<QAction*>(trigger); action && !trigger.isEmpty())
            action->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, memo.viewport()->mapToGlobal(point));
    QApplication::sendEvent(memo.viewport(), &event);
    return entries;
}

// The offset of `position` in `text`, lines joined by "\n".
int OffsetIn(const QString& text, Position position) {
    int offset = 0;
    for (int i = 0; i < position.line; ++i)
        offset = int(text.indexOf(QLatin1Char('\n'), offset)) + 1;
    return offset + position.column;
}

// A memo and a QPlainTextEdit, both holding `lines` with the cursor at
// `start`, given the same keys (as Act takes them), hold the same text, the
// cursor and the anchor at the same places.
void CompareWithATextBox(const QStringList& lines, Position start, const QString& keys) {
    Memo memo;
    ShowWithLines(memo, lines);
    memo.SetCursorPosition(start);
    QPlainTextEdit box;
    box.setFont(memo.font());
    box.setPlainText(Joined(lines));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(OffsetIn(Joined(lines), start));
    box.setTextCursor(cursor);
    Act(&box, keys);
    Act(&memo, keys);
    QCOMPARE(memo.Text(), box.toPlainText());
    QCOMPARE(OffsetIn(memo.Text(), memo.CursorPosition()), box.textCursor().position());
    QCOMPARE(OffsetIn(memo.Text(), memo.AnchorPosition()), box.textCursor().anchor());
}

// A QImage of what the memo's viewport shows now.
QImage Shown(Memo& memo) {
    return memo.viewport()->grab().toImage();
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("probe"));
        QCOMPARE(clipboard->text(), QStringLiteral("probe"));
    }

    void linesReachTheScreenWhenTheHandlerEnds() {
        Memo memo;
        memo.SetText(QStringLiteral("Memo"));
        QString seenInHandler;
        int countInHandler = -1;
        RunAsEvent([&] {
            memo.ClearLines();
            memo.AppendLine("01 Eins.mp3 -> Eins.mp3");
            memo.AppendLine("02 Zwei.mp3 -> Zwei.mp3");
            seenInHandler = memo.Text();
            countInHandler = memo.LineCount();
        });
        QCOMPARE(seenInHandler, QString()); // cleared at once, the lines not yet shown
        QCOMPARE(countInHandler, 2);
        QCOMPARE(memo.Text(), QStringLiteral("01 Eins.mp3 -> Eins.mp3\n02 Zwei.mp3 -> Zwei.mp3"));
    }

    // The .ui gives the box the one line "Memo"; clearing removes it.
    void designedText() {
        Memo memo;
        memo.SetText(QStringLiteral("Memo"));
        QCOMPARE(memo.Text(), QStringLiteral("Memo"));
        QCOMPARE(memo.LineCount(), 1);
        QCOMPARE(memo.Line(0), std::string_view("Memo"));
        memo.ClearLines();
        QCOMPARE(memo.Text(), QString());
        QCOMPARE(memo.LineCount(), 0);
        memo.AppendLine("a");
        QTest::qWait(0);
        QCOMPARE(memo.Text(), QStringLiteral("a"));
    }

    // Which lines survive clearing, per handler; lines per handler, "-" clears.
    void clearing_data() {
        QTest::addColumn<QList<QStringList>>("handlers");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("clear between two handlers")
            << QList<QStringList>{{"-", "first 1", "first 2"}, {"-", "second"}}
            << QStringList{"second"};
        QTest::newRow("clear after adding in one handler")
            << QList<QStringList>{{"dropped", "-", "kept"}} << QStringList{"kept"};
        QTest::newRow("adding across handlers appends")
            << QList<QStringList>{{"a"}, {"b"}} << QStringList{"a", "b"};
        QTest::newRow("clear alone") << QList<QStringList>{{"a"}, {"-"}} << QStringList{};
    }

    void clearing() {
        QFETCH(QList<QStringList>, handlers);
        QFETCH(QStringList, shown);
        Memo memo;
        for (const QStringList& steps : handlers) {
            RunAsEvent([&] {
                for (const QString& step : steps) {
                    if (step == QLatin1String("-"))
                        memo.ClearLines();
                    else
                        memo.AppendLine(step.toStdString());
                }
            });
        }
        QCOMPARE(memo.Text(), Joined(shown));
        QCOMPARE(memo.LineCount(), int(shown.size()));
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(std::string(memo.Line(i)), shown[i].toStdString());
    }

    // Long lines keep their bytes, whether they share storage with others,
    // fill it to the last byte or need more than the usual share; also after
    // clearing. Sizes in bytes; each line has a letter of its own.
    void longLinesKeepTheirBytes_data() {
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("longer than a block, first and later")
            << QList<int>{600000, 600000, 3000000, 0, 1, 1 << 20, 1};
        QTest::newRow("the first block filled exactly") << QList<int>{1 << 16, 1, (1 << 16) - 1, 2};
        QTest::newRow("a large block filled exactly")
            << QList<int>{1, (2 << 20) - 1, 1, 2 << 20, (2 << 20) + 1, 1};
    }

    void longLinesKeepTheirBytes() {
        QFETCH(QList<int>, sizes);
        std::vector<std::string> lines;
        for (int size : sizes)
            lines.emplace_back(std::size_t(size), char('a' + lines.size()));
        Memo memo;
        for (int round = 0; round < 2; ++round) {
            memo.ClearLines();
            for (const std::string& line : lines)
                memo.AppendLine(line);
            QCOMPARE(memo.LineCount(), int(lines.size()));
            for (int i = 0; i < memo.LineCount(); ++i)
                QVERIFY2(memo.Line(i) == lines[std::size_t(i)], qPrintable(QString::number(i)));
        }
    }

    // Each added line is one line of the box: empty lines are not lost at the
    // start, in the middle or at the end, nor when the first one was shown alone.
    void emptyLines_data() {
        QTest::addColumn<QList<QStringList>>("handlers"); // lines added per handler
        QTest::addColumn<QStringList>("shown");
        const QString e;
        QTest::newRow("one empty line") << QList<QStringList>{{e}} << QStringList{e};
        QTest::newRow("empty, then a line in the same handler")
            << QList<QStringList>{{e, QStringLiteral("x")}} << QStringList{e, QStringLiteral("x")};
        QTest::newRow("empty line shown alone, then a line")
            << QList<QStringList>{{e}, {QStringLiteral("x")}}
            << QStringList{e, QStringLiteral("x")};
        QTest::newRow("two empty lines in two handlers")
            << QList<QStringList>{{e}, {e}} << QStringList{e, e};
        QTest::newRow("empty in the middle and at the end")
            << QList<QStringList>{{QStringLiteral("a"), e, QStringLiteral("b"), e}}
            << QStringList{QStringLiteral("a"), e, QStringLiteral("b"), e};
    }

    void emptyLines() {
        QFETCH(QList<QStringList>, handlers);
        QFETCH(QStringList, shown);
        Memo memo;
        for (const QStringList& lines : handlers) {
            RunAsEvent([&] {
                for (const QString& l : lines)
                    memo.AppendLine(l.toStdString());
            });
        }
        QCOMPARE(memo.Text(), Joined(shown));
        QCOMPARE(memo.LineCount(), int(shown.size()));
        QCOMPARE(memo.verticalScrollBar()->maximum() + memo.verticalScrollBar()->pageStep() >=
                     int(shown.size()),
                 true);
    }

    void linesAreExactBytesAndShownDecoded_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << std::string("M\xC3\xBCller.mp3")
                               << QStringLiteral(u"M\u00FCller.mp3");
        QTest::newRow("not UTF-8")
            << std::string("M\xFCller.mp3") << QStringLiteral("M\\xFCller.mp3");
        QTest::newRow("line break in a name stays one line")
            << std::string("a\nb\r.mp3") << QStringLiteral("a\\x0Ab\\x0D.mp3");
        QTest::newRow("paragraph separator in a name stays one line")
            << std::string("a\xE2\x80\xA9"
                           "b\xEF\xB7\x90.mp3")
            << QStringLiteral("a\\u2029b\\uFDD0.mp3");
        QTest::newRow("tab") << std::string("a\tb") << QStringLiteral("a\tb");
    }

    // Also once the user types: each name stays one line.
    void linesAreExactBytesAndShownDecoded() {
        QFETCH(std::string, line);
        QFETCH(QString, shown);
        Memo memo;
        ShowWithLines(memo, {});
        memo.AppendLine(line);
        QCOMPARE(std::string(memo.Line(0)), line); // before it is shown
        memo.ShowNewLines();
        QCOMPARE(std::string(memo.Line(0)), line);
        QCOMPARE(memo.Text(), shown);

        QTest::keyClick(&memo, Qt::Key_End);
        QTest::keyClicks(&memo, QStringLiteral("!"));
        QVERIFY(memo.IsEditing());
        QCOMPARE(memo.Text(), shown + QLatin1Char('!'));
        QCOMPARE(memo.CursorPosition(), (Position{0, int(shown.size()) + 1}));
        QCOMPARE(std::string(memo.Line(0)), line);
    }

    // The horizontal range fits the widest line as soon as the lines are
    // shown, also when that line has fewer bytes than another but shows as
    // more characters (its bytes as \xNN) and is far out of view. Nothing
    // wraps.
    void horizontalRangeFitsTheWidestLine() {
        Memo memo;
        memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("%1 short").arg(i, 3, 10, QLatin1Char('0')) +
                         QString(i % 30, QLatin1Char('i')) + QStringLiteral(".mp3");
        lines[5] = QString(60, QLatin1Char('m')); // the most bytes
        ShowWithLines(memo, {}, {200, 150});
        // 40 bytes, not UTF-8: shown as 160 characters, the widest line.
        for (int i = 0; i < lines.size(); ++i)
            memo.AppendLine(i == 250 ? std::string(40, '\xFF') : lines[i].toStdString());
        memo.ShowNewLines();
        QScrollBar* h = memo.horizontalScrollBar();
        const QFontMetrics metrics(memo.font());
        const int viewport = memo.viewport()->width();
        const int longest = metrics.horizontalAdvance(lines[5]);
        const int widest = metrics.horizontalAdvance(QStringLiteral("\\xFF").repeated(40));
        QVERIFY(widest > longest + 20);
        QVERIFY(h->maximum() >= widest - viewport);
        // Room for the cursor behind it, not a screen more.
        QVERIFY(h->maximum() < widest - viewport + 20);
        QCOMPARE(memo.Text().count(QLatin1Char('\n')), 299); // nothing wrapped

        memo.verticalScrollBar()->setValue(245);
        // Scrolled fully right, the end of the wide line is in view: the
        // cursor moved to its end does not move the view any further.
        h->setValue(h->maximum());
        memo.SetCursorPosition({250, 160});
        QCOMPARE(h->value(), h->maximum());
    }

    // The widest line sets the range at once, also when other lines have
    // more bytes (CJK and emoji take three and four a character) and it is
    // far out of view.
    void horizontalRangeFitsByWidthNotBytes_data() {
        QTest::addColumn<QByteArray>("widest"); // shown as ToDisplayLine shows it
        QTest::addColumn<QString>("other");     // more bytes, narrower
        QTest::addColumn<int>("variants");      // how many lengths of it there are
        const QString cjk = QStringLiteral(u"\u4E2D\u6587\u5B57\u4F53\u6D4B\u8BD5");
        const QString emoji = QStringLiteral(u"\U0001F600\U0001F3B5\U0001F4C1\U0001F600\U0001F3B5");
        const QString latin(40, QLatin1Char('m'));
        QTest::newRow("Latin below CJK") << latin.toUtf8() << cjk.repeated(5) << 10;
        QTest::newRow("Latin below emoji") << QByteArray(30, 'm') << emoji.repeated(4) << 10;
        QTest::newRow("CJK below emoji") << cjk.repeated(5).toUtf8() << emoji.repeated(5) << 10;
        // Arabic letters alone are far wider than joined in a word.
        QTest::newRow("Latin below Arabic")
            << QByteArray(20, 'm') << QString(49, QChar(0x0628)) << 10;
        // Kerning draws AV narrower than its letters' advances.
        QTest::newRow("Latin below kerned Latin")
            << QByteArray(22, 'm') << QStringLiteral("AV").repeated(16) << 10;
        // Names of one width take one place among the lines measured.
        QTest::newRow("Latin below copies of one kerned name")
            << QByteArray(22, 'm') << QStringLiteral("AV").repeated(16) << 1;
        QTest::newRow("Latin below Hebrew")
            << QByteArray(20, 'm') << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD\u05DD").repeated(6)
            << 10;
        // Bytes that only look like UTF-8 show as an escape each.
        QTest::newRow("Latin below escaped surrogates")
            << QByteArray("\xED\xA0\x80").repeated(12) << latin << 10;
        // Decoded, each would pass for one escaped ASCII character, less than
        // half as wide as its four escapes: the other lines are wider here.
        QTest::newRow("Latin below escaped overlong forms")
            << QByteArray("\xF0\x80\x80\xAF").repeated(9) << QString(70, QLatin1Char('m')) << 10;
        QTest::newRow("Latin below escaped code points past U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80").repeated(9) << latin << 10;
    }

    void horizontalRangeFitsByWidthNotBytes() {
        QFETCH(QByteArray, widest);
        QFETCH(QString, other);
        QFETCH(int, variants);
        QVERIFY(other.toUtf8().size() > widest.size());
        Memo memo;
        memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Many lines of other widths, each narrower than the widest: names
        // of their own lengths, and the other line with some of its last
        // characters left out.
        const QList<uint> characters = other.toUcs4();
        std::vector<QByteArray> lines;
        for (int i = 0; i < 300; ++i) {
            if (i % 7 == 3)
                lines.push_back(
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.data()),
                                      characters.size() - i % variants)
                        .toUtf8());
            else
                lines.push_back((QStringLiteral("%1 short").arg(i) +
                                 QString(i % 30, QLatin1Char('i')) + QStringLiteral(".mp3"))
                                    .toUtf8());
        }
        lines[250] = widest;
        ShowWithLines(memo, {}, {200, 150});
        for (const QByteArray& line : lines)
            memo.AppendLine(
                std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        memo.ShowNewLines();
        const QFontMetrics metrics(memo.font());
        const int width = metrics.horizontalAdvance(platform::ToDisplayLine(
            std::string_view(widest.constData(), static_cast<std::size_t>(widest.size()))));
        if (width <= metrics.horizontalAdvance(other) + 10)
            QSKIP("the fonts here draw the other line about as wide as the widest");
        QScrollBar* h = memo.horizontalScrollBar();
        const int viewport = memo.viewport()->width();
        QVERIFY2(h->maximum() >= width - viewport,
                 qPrintable(QStringLiteral("%1 < %2").arg(h->maximum()).arg(width - viewport)));
        QVERIFY(h->maximum() < width - viewport + 20);
    }

    // A bar shown as needed comes and goes with what there is to scroll, in
    // the order the program fills the memo (cleared, filled, shown); a bar
    // shown always stays, and a new preview that leaves its range as it was
    // does not paint it again.
    void scrollBarsFollowTheirPolicy_data() {
        QTest::addColumn<bool>("always");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width"); // characters of the longest line
        QTest::newRow("as needed, nothing to scroll") << false << 3 << 10;
        QTest::newRow("as needed, many lines") << false << 100 << 10;
        QTest::newRow("as needed, a wide line") << false << 3 << 200;
        QTest::newRow("as needed, both") << false << 100 << 200;
        QTest::newRow("always, nothing to scroll") << true << 3 << 10;
        QTest::newRow("always, many lines") << true << 100 << 10;
        QTest::newRow("always, both") << true << 100 << 200;
    }

    void scrollBarsFollowTheirPolicy() {
        QFETCH(bool, always);
        QFETCH(int, lines);
        QFETCH(int, width);
        Memo memo;
        if (always) {
            memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        ShowWithLines(memo, {});
        QScrollBar* horizontal = memo.horizontalScrollBar();
        QScrollBar* vertical = memo.verticalScrollBar();
        int paints = 0;
        EventCounter counter(QEvent::Paint, &paints);
        const auto fill = [&](int count, int chars) {
            memo.ClearLines();
            for (int i = 0; i < count; ++i)
                memo.AppendLine(std::string(i == count / 2 ? chars : 8, 'm'));
            QApplication::processEvents();
            QApplication::processEvents();
        };
        fill(lines, width);
        QCOMPARE(vertical->isVisibleTo(&memo), always || lines > 50);
        QCOMPARE(horizontal->isVisibleTo(&memo), always || width > 100);

        // Once more as before: only a change of what is shown repaints.
        horizontal->installEventFilter(&counter);
        fill(lines, width);
        QCOMPARE(vertical->isVisibleTo(&memo), always || lines > 50);
        QCOMPARE(horizontal->isVisibleTo(&memo), always || width > 100);
        if (always && width < 100)
            QCOMPARE(paints, 0);

        // Emptied, a bar shown as needed goes.
        memo.ClearLines();
        QApplication::processEvents();
        QApplication::processEvents();
        QCOMPARE(vertical->isVisibleTo(&memo), always);
        QCOMPARE(horizontal->isVisibleTo(&memo), always);
    }

    // Keys and the wheel scroll; the cursor keeps in view, but for Ctrl+Up
    // and Ctrl+Down, which scroll by a line and leave the cursor.
    void scrolling_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("cursorLine");
        QTest::addColumn<int>("firstLine"); // -1: any that shows the cursor
        QTest::newRow("Ctrl+End goes to the last line") << "C-End" << 999 << -1;
        QTest::newRow("Ctrl+End, Ctrl+Home back to the first") << "C-End C-Home" << 0 << -1;
        QTest::newRow("Page down") << "PgDown" << -1 << -1; // one view further, see below
        QTest::newRow("Down past the view") << QString("Down ").repeated(40) << 40 << -1;
        QTest::newRow("Ctrl+Down scrolls") << "Down C-Down C-Down C-Down" << 1 << 3;
        QTest::newRow("Ctrl+Up scrolls back") << "C-Down C-Down C-Up" << 0 << 1;
        QTest::newRow("Ctrl+Up at the top") << "C-Up" << 0 << 0;
    }

    void scrolling() {
        QFETCH(QString, keys);
        QFETCH(int, cursorLine);
        QFETCH(int, firstLine);
        Memo memo;
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines << QStringLiteral("line %1").arg(i);
        ShowWithLines(memo, lines);
        const int rows = memo.verticalScrollBar()->pageStep();
        QVERIFY(rows > 1 && rows < 40);
        QCOMPARE(memo.verticalScrollBar()->maximum(), 1000 - rows);
        Press(&memo, keys);
        const int expected = cursorLine >= 0 ? cursorLine : rows;
        QCOMPARE(memo.CursorPosition().line, expected);
        const int first = memo.FirstVisibleLine();
        if (firstLine >= 0)
            QCOMPARE(first, firstLine);
        else
            QVERIFY2(first <= expected && expected < first + rows,
                     qPrintable(QString::number(first)));
    }

    void wheelScrolls() {
        Memo memo;
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        ShowWithLines(memo, lines);
        QWheelEvent wheel(QPointF(20, 20), memo.viewport()->mapToGlobal(QPointF(20, 20)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo.viewport(), &wheel);
        QVERIFY(memo.FirstVisibleLine() > 0);
        QCOMPARE(memo.CursorPosition().line, 0); // the wheel moves the view only
    }

    // Selecting with keys, mouse or menu, and what Ctrl+C puts on the
    // clipboard; selecting and copying never count as an edit.
    void selectAndCopy_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("copied");
        QTest::newRow("Ctrl+A") << "C-a C-c" << Joined(kFour);
        QTest::newRow("Shift+Down over two lines")
            << "Down S-Down S-Down C-c" << QStringLiteral("02 Zwei.mp3\n03 Drei.mp3\n");
        QTest::newRow("Shift+Right within a line") << "S-Right S-Right S-Right C-c"
                                                   << "01 ";
        QTest::newRow("Shift+Left back over a line break")
            << "Down S-Left S-Left C-c" << QStringLiteral("3\n");
        QTest::newRow("Shift+Up across a line break")
            << "Down Right Right Right S-Up C-c" << QStringLiteral("Eins.mp3\n02 ");
        QTest::newRow("Ctrl+Shift+End from a line's end")
            << "Down End C-S-End C-c" << QStringLiteral("\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("nothing selected keeps the clipboard") << "Down End C-c"
                                                              << "before";
        QTest::newRow("moving drops the selection") << "C-a Up C-c"
                                                    << "before";
    }

    void selectAndCopy() {
        QFETCH(QString, keys);
        QFETCH(QString, copied);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Memo memo;
        ShowWithLines(memo, kFour);
        Press(&memo, keys);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QVERIFY(!memo.IsEditing());
        QCOMPARE(memo.Text(), Joined(kFour));
    }

    // Keys that move, select and type land where a QPlainTextEdit holding
    // the same lines in the same font puts its cursor, and type the same
    // text: vertical moves keep the x where they began and never stop
    // inside a character; a side key drops a selection at its edge; a
    // selection up from the first line or down from the last takes the
    // rest of it; a typed line separator breaks the line.
    void movesAsATextBox_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Position>("start");
        QTest::addColumn<QString>("keys");
        const QStringList emoji = {QStringLiteral(u"\U0001F600x"), QStringLiteral("abc")};
        const QStringList accent = {QStringLiteral(u"e\u0301x"), QStringLiteral("abc")};
        const QStringList ragged = {QStringLiteral("abcdefgh"), QStringLiteral("ab"),
                                    QStringLiteral("abcdefgh"), QStringLiteral("abcd")};
        QTest::newRow("Up into a surrogate pair") << emoji << Position{1, 1} << "Up 'Z";
        QTest::newRow("Up into a surrogate pair, Backspace")
            << emoji << Position{1, 1} << "Up Backspace";
        QTest::newRow("Down, Right, Up beside an accent")
            << accent << Position{0, 0} << "Down Right Up 'Z";
        QTest::newRow("the x outlives a short line") << ragged << Position{0, 6} << "Down Down 'Z";
        QTest::newRow("the x outlives a short line, upwards")
            << ragged << Position{2, 7} << "Up Up 'Z";
        QTest::newRow("a side move forgets the x")
            << ragged << Position{0, 6} << "Down Left Down 'Z";
        QTest::newRow("typing forgets the x") << ragged << Position{0, 6} << "Down 'y Down 'Z";
        QTest::newRow("Shift+Up on the first line") << ragged << Position{0, 3} << "S-Up 'Z";
        QTest::newRow("Shift+Down on the last line") << ragged << Position{3, 1} << "S-Down 'Z";
        QTest::newRow("Up on the first line stays")
            << ragged << Position{0, 3} << "Up 'Z";
        QTest::newRow("Right drops a selection at its end")
            << ragged << Position{0, 1} << "S-Right S-Right Right 'Z";
        QTest::newRow("Left drops a selection at its start")
            << ragged << Position{2, 5} << "S-Up Left 'Z";
        QTest::newRow("Right after a selection made leftwards")
            << ragged << Position{0, 4} << "S-Left S-Left Right 'Z";
        QTest::newRow("Ctrl+Right with a selection moves by a word")
            << QStringList{"ab cd ef"} << Position{0, 1} << "S-Right C-Right 'Z";
        QTest::newRow("Ctrl+Down leaves the cursor") << ragged << Position{1, 1} << "C-Down 'Z";
        QTest::newRow("a typed line separator")
            << ragged << Position{0, 2} << QStringLiteral(u"'\u2028 'Z");
        QTest::newRow("a typed paragraph separator")
            << ragged << Position{0, 2} << QStringLiteral(u"'\u2029 Up 'Z");
    }

    void movesAsATextBox() {
        QFETCH(QStringList, lines);
        QFETCH(Position, start);
        QFETCH(QString, keys);
        CompareWithATextBox(lines, start, keys);
    }

    // In a line written right to left (by its first strong letter) the
    // side keys move in the text's order as in a text box, Right back and
    // Left on, by characters and by words, across line breaks; a line whose
    // first strong letter is Latin moves as usual, whatever else it holds.
    // Up on the first line and Down on the last stay where they are, also
    // where runs of both directions meet and two places are drawn at one x.
    void movesRightToLeftAsATextBox_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Position>("start");
        QTest::addColumn<QString>("keys");
        const QString hebrew = QStringLiteral(u"01 - \u05E9\u05DC\u05D5\u05DD "
                                              u"\u05E2\u05D5\u05DC\u05DD.mp3");
        const QString arabic = QStringLiteral(u"02 - \u0645\u0631\u062D\u0628\u0627 "
                                              u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645.mp3");
        const QString mixed = QStringLiteral(u"03 Lied \u05E9\u05DC\u05D5\u05DD.mp3");
        const QStringList preview = {QStringLiteral("00 Intro.mp3"), hebrew, arabic, mixed};
        QTest::newRow("Right in Hebrew") << preview << Position{1, 8} << "Right Right 'Z";
        QTest::newRow("Left in Hebrew") << preview << Position{1, 8} << "Left Left 'Z";
        QTest::newRow("Right in Arabic") << preview << Position{2, 12} << "Right 'Z";
        QTest::newRow("Left in Arabic") << preview << Position{2, 12} << "Left 'Z";
        QTest::newRow("Right from a right-to-left line's start")
            << preview << Position{1, 0} << "Right 'Z";
        QTest::newRow("Left from a right-to-left line's end")
            << preview << Position{1, 18} << "Left 'Z";
        QTest::newRow("Ctrl+Right in Hebrew") << preview << Position{1, 12} << "C-Right C-Right 'Z";
        QTest::newRow("Ctrl+Left in Arabic") << preview << Position{2, 3} << "C-Left C-Left 'Z";
        QTest::newRow("Shift+Right in Hebrew")
            << preview << Position{1, 9} << "S-Right S-Right C-x";
        QTest::newRow("Shift+Ctrl+Left in Arabic") << preview << Position{2, 5} << "S-C-Left C-x";
        QTest::newRow("Right drops a selection in Hebrew")
            << preview << Position{1, 6} << "S-Left S-Left Right 'Z";
        QTest::newRow("Left drops a selection in Hebrew")
            << preview << Position{1, 6} << "S-Left S-Left Left 'Z";
        QTest::newRow("Right in a Latin line with Hebrew")
            << preview << Position{3, 10} << "Right Right 'Z";
        QTest::newRow("Left into a right-to-left line from below")
            << preview << Position{3, 0} << "Left Left 'Z";
        QTest::newRow("Up on the first line where directions meet")
            << QStringList{hebrew, "abc"} << Position{0, 15} << "Up 'Z";
        QTest::newRow("Down on the last line where directions meet")
            << QStringList{"abc", hebrew} << Position{1, 0} << "Down 'Z";
        QTest::newRow("Page Up on the first line where directions meet")
            << QStringList{hebrew, "abc"} << Position{0, 15} << "PgUp 'Z";
        QTest::newRow("Page Down on the last line where directions meet")
            << QStringList{"abc", mixed} << Position{1, 12} << "PgDown 'Z";
        QTest::newRow("Shift+Page Up on the first line")
            << QStringList{hebrew, "abc"} << Position{0, 15} << "S-PgUp C-x";
        QTest::newRow("Shift+Page Down on the last line")
            << QStringList{"abc", mixed} << Position{1, 12} << "S-PgDown C-x";
        QTest::newRow("Up on the first line keeps a selection")
            << QStringList{hebrew, "abc"} << Position{0, 3} << "S-Right S-Right Up C-x";
        QTest::newRow("Down on the last line keeps a selection")
            << QStringList{"abc", "abcdef"} << Position{1, 1} << "S-Right S-Right Down C-x";
        QTest::newRow("Page Up on the first line keeps a selection")
            << QStringList{"abcdef", "ghi"} << Position{0, 1} << "S-Right S-Right PgUp C-x";
        QTest::newRow("Page Down on the last line keeps a selection")
            << QStringList{"abc", "abcdef"} << Position{1, 1} << "S-Right S-Right PgDown C-x";
        // A text box takes no direction from inside an isolate.
        const QString isolated = QStringLiteral(u"\u2066abc\u2069 \u05E9\u05DC\u05D5\u05DD.mp3");
        QTest::newRow("Right in a Hebrew line that starts with an isolate")
            << QStringList{isolated} << Position{0, 8} << "Right Right 'Z";
        QTest::newRow("Down and Up through right-to-left lines")
            << preview << Position{0, 7} << "Down Down Up 'Z";
    }

    void movesRightToLeftAsATextBox() {
        QFETCH(QStringList, lines);
        QFETCH(Position, start);
        QFETCH(QString, keys);
        CompareWithATextBox(lines, start, keys);
    }

    // Every row is as tall as the tallest line in view needs, as a text box
    // makes that line (a line drawn with a fallback font is taller), and no
    // taller while none is: the glyphs of one line and its selection never
    // reach into the next, and a selection over several rows has no gap.
    // A new preview starts again from the font's height.
    void rowsHoldTheirGlyphs_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("taller"); // a line needs more than the font's height
        const QString cjk = QStringLiteral(u"03 \u4E2D\u6587\u5B57\u4F53.mp3");
        QTest::newRow("Latin") << QStringList{"01 Intro.mp3", "02 Lied.mp3", "03 Ende.mp3"}
                               << false;
        QTest::newRow("right to left")
            << QStringList{QStringLiteral(u"01 - \u05E9\u05DC\u05D5\u05DD.mp3"),
                           QStringLiteral(u"02 - \u0645\u0631\u062D\u0628\u0627.mp3")}
            << false;
        QTest::newRow("CJK between Latin lines")
            << QStringList{"01 Intro.mp3", cjk, "04 Ende.mp3", cjk} << true;
        // Not among the lines measured for the width: found as it is drawn.
        QStringList longer;
        for (int i = 0; i < 10; ++i)
            longer << QStringLiteral("01 Ein langer Name eines Liedes") +
                          QString(i, QLatin1Char('s'));
        longer[4] = QStringLiteral(u"\u4E2D");
        QTest::newRow("a short CJK line") << longer << true;
    }

    void rowsHoldTheirGlyphs() {
        QFETCH(QStringList, lines);
        QFETCH(bool, taller);
        Memo memo;
        QPlainTextEdit box;
        box.setFont(memo.font());
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.setPlainText(Joined(lines));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        int needed = 0;
        for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
            QVERIFY(block.layout()->lineCount() == 1);
            needed = std::max(needed, qCeil(block.layout()->lineAt(0).height()));
        }
        const int plain = memo.LineHeight();
        if (taller && needed <= plain)
            QSKIP("no font here draws these lines taller (tools/deps installs one)");
        QCOMPARE(needed > plain, taller);
        // Blanks at each line's left edge (the end of a line written right
        // to left): there the selection is all that is drawn.
        QStringList indented;
        for (const QString& line : lines)
            indented << (line.isRightToLeft() ? line + QStringLiteral("    ")
                                              : QStringLiteral("    ") + line);
        ShowWithLines(memo, indented);
        memo.SelectAll();
        const QImage shown = Shown(memo);
        QVERIFY(memo.LineHeight() >= needed);
        QVERIFY(memo.LineHeight() <= std::max(plain, needed + 1));
        const QColor highlight = memo.palette().color(QPalette::Highlight);
        const int bottom = 4 + int(lines.size()) * memo.LineHeight();
        for (int y = 4; y < bottom; ++y)
            QVERIFY2(shown.pixelColor(6, y) == highlight, qPrintable(QString::number(y)));
        QVERIFY(shown.pixelColor(6, bottom) != highlight);
        memo.ClearLines();
        ShowWithLines(memo, {"01 Intro.mp3"});
        Shown(memo);
        QCOMPARE(memo.LineHeight(), plain);
    }

    void selectWithMouseAndCopyFromMenu() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Memo memo;
        ShowWithLines(memo, kFour);
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 1, 0));
        QTest::mouseMove(memo.viewport(), PointOf(memo, 3, 2));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 3, 2));
        QCOMPARE(memo.AnchorPosition(), (Position{1, 0}));
        QCOMPARE(memo.CursorPosition(), (Position{3, 2}));
        QCOMPARE(memo.SelectedText(), QStringLiteral("02 Zwei.mp3\n03 Drei.mp3\n04"));

        // Shift+click moves the end of the selection.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(memo, 2, 0));
        QCOMPARE(memo.SelectedText(), QStringLiteral("02 Zwei.mp3\n"));

        // The context menu's Copy copies.
        const QStringList entries = UseContextMenu(memo, PointOf(memo, 2, 0), "edit-copy");
        QVERIFY(entries.filter(QStringLiteral("edit-copy|")).value(0).endsWith(QLatin1String("|on")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("02 Zwei.mp3\n"));
        QVERIFY(!memo.IsEditing());
    }

    // A drag held below the lines goes on selecting and scrolling.
    void dragBelowTheLinesScrolls() {
        Memo memo;
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        ShowWithLines(memo, lines);
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 0, 0));
        const QPoint below(20, memo.viewport()->height() + 10);
        QTest::mouseMove(memo.viewport(), below);
        const int first = memo.FirstVisibleLine();
        QTRY_VERIFY(memo.FirstVisibleLine() > first + 5);
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, below);
        const int stopped = memo.FirstVisibleLine();
        QTest::qWait(200);
        QCOMPARE(memo.FirstVisibleLine(), stopped);
        QCOMPARE(memo.AnchorPosition(), (Position{0, 0}));
        QVERIFY(memo.CursorPosition().line >= stopped);
        QVERIFY(memo.SelectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
    }

    // Typing keeps the lines, then the box behaves as a text box; the lines
    // the program added are still its lines.
    void typing_data() {
        QTest::addColumn<QString>("keys"); // before typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("typed at a line's end")
            << "Down End"
            << "!x" << QStringLiteral("01 Eins.mp3\n02 Zwei.mp3!x\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("typing replaces the selection")
            << "Down S-End"
            << "Neu" << QStringLiteral("01 Eins.mp3\nNeu\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("Backspace at a line's start joins it to the line before")
            << "Down \b"
            << "" << QStringLiteral("01 Eins.mp302 Zwei.mp3\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("Return splits a line")
            << "Down Right Right \r"
            << "" << QStringLiteral("01 Eins.mp3\n02\n Zwei.mp3\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("Delete removes the selected lines")
            << "Down S-Down S-Down Del"
            << "" << QStringLiteral("01 Eins.mp3\n04 Vier.mp3");
    }

    void typing() {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        Memo memo;
        ShowWithLines(memo, kFour);
        for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (key == QLatin1String("\b"))
                QTest::keyClick(&memo, Qt::Key_Backspace);
            else if (key == QLatin1String("\r"))
                QTest::keyClick(&memo, Qt::Key_Return);
            else
                Press(&memo, key);
        }
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QVERIFY(memo.IsEditing());
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.LineCount(), 4);
        QCOMPARE(memo.Line(1), std::string_view("02 Zwei.mp3"));

        // Now a text box: Ctrl+A and Ctrl+C take what it holds.
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Clearing forgets the edits: the next lines are the store's again.
    void clearingEndsEditing() {
        Memo memo;
        ShowWithLines(memo, kFour);
        QTest::keyClicks(&memo, QStringLiteral("x"));
        QVERIFY(memo.IsEditing());
        QVERIFY(memo.hasFocus());
        memo.ClearLines();
        QVERIFY(!memo.IsEditing());
        QCOMPARE(memo.Text(), QString());
        QVERIFY(memo.hasFocus());
        memo.AppendLine("neu");
        memo.ShowNewLines();
        QCOMPARE(memo.Text(), QStringLiteral("neu"));
        QTest::keyClicks(&memo, QStringLiteral("!"));
        QCOMPARE(memo.Text(), QStringLiteral("!neu"));
    }

    // What the memo added can never be undone by the user: neither the lines
    // shown before the first edit nor lines added after it.
    void undoLeavesAddedLines_data() {
        QTest::addColumn<bool>("appendAfterTyping");
        QTest::addColumn<QString>("afterUndo");
        QTest::newRow("typed into the lines") << false << Joined(kFour);
        QTest::newRow("lines added after typing")
            << true << Joined(kFour) + QStringLiteral("xy\n05 F\u00FCnf.mp3");
    }

    void undoLeavesAddedLines() {
        QFETCH(bool, appendAfterTyping);
        QFETCH(QString, afterUndo);
        Memo memo;
        ShowWithLines(memo, kFour);
        QTest::keySequence(&memo, QKeySequence::Undo); // nothing to undo yet
        QVERIFY(!memo.IsEditing());
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&memo, QStringLiteral("xy"));
        if (appendAfterTyping) {
            memo.AppendLine("05 F\xC3\xBCnf.mp3");
            QTest::qWait(0);
        }
        for (int i = 0; i < 6; ++i)
            QTest::keySequence(&memo, QKeySequence::Undo);
        QCOMPARE(memo.Text(), afterUndo);
    }

    // The user's edits, each as a Qt text box makes it: the text, where the
    // cursor ends, and the lines the program added, which stay as they came.
    void edits_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Position>("cursor");
        QTest::addColumn<QString>("copied"); // the clipboard afterwards
        const QString rest = QStringLiteral("\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("typing over a selection across lines")
            << "" << "Down Right Right Right S-Down S-Right 'X"
            << QStringLiteral("01 Eins.mp3\n02 Xrei.mp3\n04 Vier.mp3") << Position{1, 4} << "";
        QTest::newRow("Backspace at a line's start joins")
            << "" << "Down Backspace" << "01 Eins.mp302 Zwei.mp3" + rest << Position{0, 11} << "";
        QTest::newRow("Delete at a line's end joins")
            << "" << "End Del" << "01 Eins.mp302 Zwei.mp3" + rest << Position{0, 11} << "";
        QTest::newRow("Backspace and Delete at the text's ends do nothing")
            << "" << "Backspace C-End Del" << Joined(kFour) << Position{3, 11} << "";
        QTest::newRow("Backspace takes a surrogate pair whole")
            << "" << QStringLiteral(u"End '\U0001F600 Backspace") << Joined(kFour)
            << Position{0, 11} << "";
        QTest::newRow("Return splits a line")
            << "" << "Down Right Right Return"
            << "01 Eins.mp3\n02\n Zwei.mp3" + rest << Position{2, 0} << "";
        QTest::newRow("Return at the end adds an empty line")
            << "" << "C-End Return" << Joined(kFour) + "\n" << Position{4, 0} << "";
        QTest::newRow("multi-line paste, any line break")
            << "A\nB\r\nC" << "Down Right Right Right S-Right S-Right S-Right S-Right C-v"
            << "01 Eins.mp3\n02 A\nB\nC.mp3" + rest << Position{3, 1} << "A\nB\r\nC";
        QTest::newRow("cut across a line break")
            << "" << "End S-Right S-Right C-x" << "01 Eins.mp32 Zwei.mp3" + rest << Position{0, 11}
            << "\n0";
        QTest::newRow("cut without a selection does nothing")
            << "before" << "C-x" << Joined(kFour) << Position{0, 0} << "before";
        QTest::newRow("Ctrl+Backspace deletes the word before")
            << "" << "Down End C-Backspace" << "01 Eins.mp3\n02 Zwei." + rest << Position{1, 8}
            << "";
        QTest::newRow("Ctrl+Backspace at a line's start joins")
            << "" << "Down C-Backspace" << "01 Eins.mp302 Zwei.mp3" + rest << Position{0, 11}
            << "";
        QTest::newRow("Ctrl+Delete deletes the word after")
            << "" << "Down C-Del" << "01 Eins.mp3\nZwei.mp3" + rest << Position{1, 0} << "";
        QTest::newRow("Ctrl+Delete takes the selection only")
            << "" << "Down Right S-Right C-Del" << "01 Eins.mp3\n0 Zwei.mp3" + rest
            << Position{1, 1} << "";
    }

    void edits() {
        QFETCH(QString, clipboard);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(Position, cursor);
        QFETCH(QString, copied);
        QGuiApplication::clipboard()->setText(clipboard.isEmpty() ? QStringLiteral("-") : clipboard);
        Memo memo;
        ShowWithLines(memo, kFour);
        Act(&memo, keys);
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.CursorPosition(), cursor);
        QCOMPARE(memo.AnchorPosition(), cursor);
        if (!copied.isEmpty())
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(memo.LineCount(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(std::string(memo.Line(i)), kFour[i].toStdString());
        QCOMPARE(QApplication::focusWidget(), &memo);
    }

    // Undo goes back step by step to the exact text and selection, redo
    // (Ctrl+Y and Ctrl+Shift+Z) forward again; the steps are a Qt text
    // box's: consecutive typing is one step, and so are consecutive
    // Backspaces or Deletes within a line.
    void undoRedo_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("undos");
        QTest::addColumn<QString>("afterUndo");
        QTest::addColumn<Position>("anchor");
        QTest::addColumn<Position>("cursor");
        const QString rest = QStringLiteral("\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("typing is one step")
            << "Down End 'abc" << 1 << Joined(kFour) << Position{1, 11} << Position{1, 11};
        QTest::newRow("typing, Return, typing are three steps")
            << "End 'ab Return 'cd" << 1 << "01 Eins.mp3ab\n\n02 Zwei.mp3" + rest
            << Position{1, 0} << Position{1, 0};
        QTest::newRow("typing elsewhere is a new step")
            << "End 'ab Down 'cd" << 1 << "01 Eins.mp3ab\n02 Zwei.mp3" + rest << Position{1, 11}
            << Position{1, 11};
        QTest::newRow("typing over a selection, then on")
            << "Down S-End 'Neu" << 1 << "01 Eins.mp3\nN" + rest << Position{1, 1}
            << Position{1, 1};
        QTest::newRow("back to the selection typed over")
            << "Down S-End 'Neu" << 2 << Joined(kFour) << Position{1, 0} << Position{1, 11};
        QTest::newRow("Backspaces are one step")
            << "Down End Backspace Backspace Backspace" << 1 << Joined(kFour) << Position{1, 11}
            << Position{1, 11};
        QTest::newRow("Deletes are one step")
            << "Down Del Del Del" << 1 << Joined(kFour) << Position{1, 0} << Position{1, 0};
        QTest::newRow("a joining Backspace is a step of its own")
            << "Down Backspace Backspace" << 1 << "01 Eins.mp302 Zwei.mp3" + rest
            << Position{0, 11} << Position{0, 11};
        QTest::newRow("a multi-line paste is one step")
            << "Down C-v" << 1 << Joined(kFour) << Position{1, 0} << Position{1, 0};
        QTest::newRow("typing after a paste is a step of its own")
            << "Down C-v 'xy" << 1 << "01 Eins.mp3\nA\nB02 Zwei.mp3" + rest << Position{2, 1}
            << Position{2, 1};
        QTest::newRow("a paste after typing is a step of its own")
            << "Down 'xy C-v" << 1 << "01 Eins.mp3\nxy02 Zwei.mp3" + rest << Position{1, 2}
            << Position{1, 2};
        QTest::newRow("a cut is one step")
            << "Down S-Down S-Down C-x" << 1 << Joined(kFour) << Position{1, 0} << Position{3, 0};
        QTest::newRow("more undos than steps stop at the lines")
            << "'x Return 'y" << 5 << Joined(kFour) << Position{0, 0} << Position{0, 0};
    }

    void undoRedo() {
        QFETCH(QString, keys);
        QFETCH(int, undos);
        QFETCH(QString, afterUndo);
        QFETCH(Position, anchor);
        QFETCH(Position, cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("A\nB"));
        Memo memo;
        ShowWithLines(memo, kFour);
        Act(&memo, keys);
        const QString edited = memo.Text();
        const Position end = memo.CursorPosition();
        for (int i = 0; i < undos; ++i)
            Press(&memo, QStringLiteral("C-z"));
        QCOMPARE(memo.Text(), afterUndo);
        QCOMPARE(memo.AnchorPosition(), anchor);
        QCOMPARE(memo.CursorPosition(), cursor);
        QVERIFY(memo.IsRedoAvailable());
        for (int i = 0; i < undos; ++i)
            Press(&memo, i % 2 ? QStringLiteral("C-y") : QStringLiteral("C-S-z"));
        QCOMPARE(memo.Text(), edited);
        QCOMPARE(memo.CursorPosition(), end);
        QVERIFY(!memo.IsRedoAvailable());
        // A new change after an undo drops what could be redone.
        Press(&memo, QStringLiteral("C-z"));
        Act(&memo, QStringLiteral("'q"));
        QVERIFY(!memo.IsRedoAvailable());
        QCOMPARE(memo.LineCount(), 4);
    }

    // The context menu's Undo and Redo are on when there is a step to undo
    // or redo, as in a Qt text box, and do it.
    void undoRedoFromTheMenu() {
        Memo memo;
        ShowWithLines(memo, kFour);
        const auto states = [&](const QString& trigger) {
            const QStringList entries = UseContextMenu(memo, PointOf(memo, 0, 0), trigger);
            return (entries.filter(QStringLiteral("edit-undo|")) +
                    entries.filter(QStringLiteral("edit-redo|")))
                .replaceInStrings(QRegularExpression(QStringLiteral("\\|.*\\|")),
                                  QStringLiteral(" "))
                .join(QLatin1Char(' '));
        };
        QCOMPARE(states(""), QStringLiteral("edit-undo off edit-redo off"));
        Act(&memo, QStringLiteral("'ab"));
        QCOMPARE(states("edit-undo"), QStringLiteral("edit-undo on edit-redo off"));
        QCOMPARE(memo.Text(), Joined(kFour));
        QCOMPARE(states("edit-redo"), QStringLiteral("edit-undo off edit-redo on"));
        QCOMPARE(memo.Text(), "ab" + Joined(kFour));
        QCOMPARE(states(""), QStringLiteral("edit-undo on edit-redo off"));
    }

    // An input method's commit replaces the selection like typing; its
    // preedit changes nothing; its window goes where the cursor is.
    void inputMethod() {
        Memo memo;
        ShowWithLines(memo, kFour);
        Press(&memo, QStringLiteral("Down S-Right"));
        const QRect before = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(&memo, &preedit);
        QCOMPARE(memo.Text(), Joined(kFour));
        QVERIFY(!memo.IsEditing());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral(u"\u4F60\u597D"));
        QApplication::sendEvent(&memo, &commit);
        QCOMPARE(memo.Text().split(QLatin1Char('\n')).at(1), QStringLiteral(u"\u4F60\u597D2 Zwei.mp3"));
        QCOMPARE(memo.inputMethodQuery(Qt::ImSurroundingText).toString(),
                 QStringLiteral(u"\u4F60\u597D2 Zwei.mp3"));
        QCOMPARE(memo.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
        const QRect after = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The second row, as tall as every row: a font that holds the
        // characters may have made them taller.
        QCOMPARE(after.height(), memo.LineHeight());
        QCOMPARE(after.top() - after.height(), before.top() - before.height());
        QVERIFY(after.left() > before.left());
        QVERIFY(memo.rect().contains(after.center()));
        Press(&memo, QStringLiteral("C-z"));
        QCOMPARE(memo.Text(), Joined(kFour));
    }

    // Scrolled down and to the right, the input method's window still goes
    // where the cursor is on the screen.
    void inputMethodWindowFollowsTheView() {
        Memo memo;
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1 ").arg(i) +
                         QString(i == 199 ? 120 : 3, QLatin1Char('w'));
        ShowWithLines(memo, lines);
        Press(&memo, QStringLiteral("C-End"));
        QVERIFY(memo.FirstVisibleLine() > 150);
        QVERIFY(memo.horizontalScrollBar()->value() > 0);
        const QRect window = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(memo.viewport()->geometry().contains(window.center()),
                 qPrintable(QStringLiteral("%1,%2").arg(window.x()).arg(window.y())));
    }

    // A commit that replaces characters next to the cursor (a correction)
    // changes what a QPlainTextEdit changes, and leaves its cursor where
    // the box does; one undo takes it back whole. The input method knows
    // only the cursor's line (ImSurroundingText), so a replacement stops at
    // its end where the box would go on into the next lines.
    void inputMethodReplaces_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("start"); // from the cursor, the selection removed
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("ownLine"); // the cursor's line where not the box's
        const QString toDot = QStringLiteral("Down ") + QString("Right ").repeated(7);
        QTest::newRow("the word before the cursor") << toDot << -4 << 4 << "Drei" << "";
        QTest::newRow("around the cursor") << toDot << -2 << 4 << "XY" << "";
        QTest::newRow("behind the cursor") << "Down Right Right Right" << 0 << 4 << "Drei" << "";
        QTest::newRow("a gap before the cursor") << toDot << -6 << 2 << "Z" << "";
        QTest::newRow("cut short at the line's end") << toDot << 2 << 10 << "X" << "02 Zwei.mX";
        QTest::newRow("removing only") << toDot << -4 << 4 << "" << "";
        QTest::newRow("a commit before the cursor") << toDot << -4 << 0 << "X" << "";
        QTest::newRow("with a selection, before it")
            << "Down Right Right Right S-Right S-Right S-Right S-Right" << -1 << 1 << "_" << "";
        QTest::newRow("with a selection, behind it")
            << "Down Right Right Right S-Right S-Right S-Right S-Right" << 1 << 3 << "M" << "";
    }

    void inputMethodReplaces() {
        QFETCH(QString, keys);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, commit);
        QFETCH(QString, ownLine);
        Memo memo;
        ShowWithLines(memo, kFour);
        QPlainTextEdit box;
        box.setPlainText(Joined(kFour));
        for (QWidget* target : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&box)}) {
            Press(target, keys);
            QInputMethodEvent event;
            event.setCommitString(commit, start, length);
            QApplication::sendEvent(target, &event);
        }
        if (!ownLine.isEmpty()) {
            QStringList own = kFour;
            own[1] = ownLine;
            QCOMPARE(memo.Text(), Joined(own));
            QCOMPARE(memo.CursorPosition(), (Position{1, 7}));
            return;
        }
        QCOMPARE(memo.Text(), box.toPlainText());
        QCOMPARE(OffsetIn(memo.Text(), memo.CursorPosition()), box.textCursor().position());
        QCOMPARE(OffsetIn(memo.Text(), memo.AnchorPosition()), box.textCursor().anchor());
        Press(&memo, QStringLiteral("C-z"));
        QCOMPARE(memo.Text(), Joined(kFour));
    }

    // Lines the program adds after the user's edits go below them; clearing
    // forgets the edits and what could be undone.
    void appendAndClearAfterEdits() {
        Memo memo;
        ShowWithLines(memo, kFour);
        Act(&memo, QStringLiteral("Down Right Right Return 'x"));
        memo.AppendLine("05 F\xC3\xBCnf.mp3");
        memo.ShowNewLines();
        QCOMPARE(memo.Text(), QStringLiteral(u"01 Eins.mp3\n02\nx Zwei.mp3\n03 Drei.mp3\n"
                                             u"04 Vier.mp3\n05 F\u00FCnf.mp3"));
        QCOMPARE(memo.LineCount(), 5);
        QCOMPARE(memo.CursorPosition(), (Position{2, 1}));
        Press(&memo, QStringLiteral("C-End Backspace"));
        QVERIFY(memo.Text().endsWith(QStringLiteral(u"\n05 F\u00FCnf.mp")));

        memo.ClearLines();
        QVERIFY(!memo.IsEditing());
        QVERIFY(!memo.IsUndoAvailable());
        QCOMPARE(memo.Text(), QString());
        Press(&memo, QStringLiteral("C-z"));
        QCOMPARE(memo.Text(), QString());
        memo.AppendLine("neu");
        memo.ShowNewLines();
        QCOMPARE(memo.Text(), QStringLiteral("neu"));
        Press(&memo, QStringLiteral("C-z C-y"));
        QCOMPARE(memo.Text(), QStringLiteral("neu"));
    }

    // An empty memo is one empty line to the user, as a text box is.
    void typingIntoAnEmptyMemo() {
        Memo memo;
        ShowWithLines(memo, {});
        Act(&memo, QStringLiteral("Backspace Del C-Backspace Return 'x"));
        QCOMPARE(memo.Text(), QStringLiteral("\nx"));
        Press(&memo, QStringLiteral("C-z C-z"));
        QCOMPARE(memo.Text(), QString());
        QCOMPARE(memo.LineCount(), 0);
    }

    // Lines whose bytes show as \xNN keep that form when a line next to them
    // is edited; an edit in such a line takes the form as it is shown.
    void oddBytesStayAsShown_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        const QString odd = QStringLiteral("Caf\\xE9.mp3\n\\x01 Ende.mp3\n");
        QTest::newRow("typed in the line below") << "C-End 'x" << odd + "mittex";
        QTest::newRow("the line below joined") << "C-End Home Backspace"
                                               << QStringLiteral("Caf\\xE9.mp3\n\\x01 Ende.mp3mitte");
        QTest::newRow("typed into the odd line") << "End 'x" << "Caf\\xE9.mp3x\n\\x01 Ende.mp3\nmitte";
        QTest::newRow("a line split before them")
            << "Right Right Return" << "Ca\nf\\xE9.mp3\n\\x01 Ende.mp3\nmitte";
    }

    void oddBytesStayAsShown() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        Memo memo;
        ShowWithLines(memo, {});
        for (const char* line : {"Caf\xE9.mp3", "\x01 Ende.mp3", "mitte"})
            memo.AppendLine(line);
        memo.ShowNewLines();
        Act(&memo, keys);
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.Line(0), std::string_view("Caf\xE9.mp3"));
        QCOMPARE(memo.Line(1), std::string_view("\x01 Ende.mp3"));
    }

    // Tab leaves the memo for the next control and Backtab for the one
    // before, also once the user has edited.
    void tabLeavesTheMemo_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("drawn lines") << false;
        QTest::newRow("edited") << true;
    }

    void tabLeavesTheMemo() {
        QFETCH(bool, editing);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("before"));
        auto* memo = new Memo;
        auto* after = new QPushButton(QStringLiteral("after"));
        layout->addWidget(before);
        layout->addWidget(memo);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        memo->AppendLine("a");
        memo->ShowNewLines();
        memo->setFocus();
        if (editing)
            QTest::keyClicks(memo, QStringLiteral("x"));
        QCOMPARE(memo->IsEditing(), editing);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), memo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), before);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->Text(), editing ? QStringLiteral("xa") : QStringLiteral("a"));
    }

    // Assistive technology reads the text, the cursor and the selection.
    void accessible() {
        Memo memo;
        ShowWithLines(memo, kFour);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(face != nullptr);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().multiLine);
        QCOMPARE(face->text(QAccessible::Value), Joined(kFour));
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), int(Joined(kFour).size()));
        QCOMPARE(text->text(12, 23), QStringLiteral("02 Zwei.mp3"));

        Press(&memo, QStringLiteral("Down Right S-Down"));
        QCOMPARE(text->cursorPosition(), 25);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 13);
        QCOMPARE(end, 25);
        text->setSelection(0, 24, 27);
        QCOMPARE(memo.SelectedText(), QStringLiteral("03 "));

        QTest::keyClicks(&memo, QStringLiteral("Z"));
        QCOMPARE(face->text(QAccessible::Value),
                 QStringLiteral("01 Eins.mp3\n02 Zwei.mp3\nZDrei.mp3\n04 Vier.mp3"));
        QCOMPARE(text->cursorPosition(), 25);
    }

    // The context menu is a text box's: the entries, texts (in Qt's own
    // translation) and enabled states of a QPlainTextEdit holding the same
    // lines with the same selection; the entries that change the text are
    // the user's edits.
    void contextMenu_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("editing");
        const QString rest = QStringLiteral("\n02 Zwei.mp3\n03 Drei.mp3\n04 Vier.mp3");
        QTest::newRow("nothing selected, paste") << "" << "Neu" << "" << "edit-paste"
                                                 << "Neu01 Eins.mp3" + rest << true;
        QTest::newRow("a selection, cut") << "S-End" << "" << "" << "edit-cut" << rest << true;
        QTest::newRow("a selection, delete")
            << "Down S-Down" << "x" << "" << "edit-delete"
            << QStringLiteral("01 Eins.mp3\n03 Drei.mp3\n04 Vier.mp3") << true;
        QTest::newRow("select all") << "" << "" << "" << "select-all" << Joined(kFour) << false;
        QTest::newRow("German") << "S-Right" << "x" << "de" << "edit-copy" << Joined(kFour)
                                << false;
        // A clipboard with no text, only HTML (a text box takes no rich text).
        QTest::newRow("only HTML to paste")
            << "" << "<b>Neu</b>" << "" << "select-all" << Joined(kFour) << false;
    }

    void contextMenu() {
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(QString, language);
        QFETCH(QString, trigger);
        QFETCH(QString, text);
        QFETCH(bool, editing);
        QTranslator translator;
        if (!language.isEmpty()) {
            if (!translator.load(QStringLiteral("qtbase_") + language,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QSKIP("Qt's translation is not installed (qt6-translations-l10n)");
            QCoreApplication::installTranslator(&translator);
        }
        if (clipboard.startsWith(QLatin1Char('<'))) {
            auto* html = new QMimeData;
            html->setHtml(clipboard);
            QGuiApplication::clipboard()->setMimeData(html);
        } else {
            QGuiApplication::clipboard()->setText(clipboard);
        }
        Memo memo;
        ShowWithLines(memo, kFour);
        Press(&memo, keys);
        QPlainTextEdit box;
        box.setPlainText(Joined(kFour));
        QTextCursor cursor = box.textCursor();
        const auto offset = [](Position p) { return p.line * 12 + p.column; }; // kFour's lines are 11 long
        cursor.setPosition(offset(memo.AnchorPosition()));
        cursor.setPosition(offset(memo.CursorPosition()), QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        const std::unique_ptr<QMenu> boxMenu(box.createStandardContextMenu());

        const QStringList entries = UseContextMenu(memo, PointOf(memo, 0, 0), trigger);
        QCOMPARE(entries, Entries(boxMenu.get()));
        if (!language.isEmpty())
            QVERIFY2(entries.filter(QStringLiteral("Kopieren")).size() == 1,
                     qPrintable(entries.join(QLatin1Char(' '))));
        QCOMPARE(memo.Text(), text);
        QCOMPARE(memo.IsEditing(), editing);
        if (trigger == QLatin1String("select-all"))
            QCOMPARE(memo.SelectedText(), Joined(kFour));
        if (trigger == QLatin1String("edit-cut"))
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01 Eins.mp3"));
        QCoreApplication::removeTranslator(&translator);
    }

    // A double click selects the word under the mouse, as a text document
    // bounds it; a third click soon after selects the whole line with its
    // line break (the last line has none); the selection is offered as the
    // primary selection where the system has one.
    void doubleAndTripleClick_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("line3");
        QTest::newRow("a word") << 1 << 4 << "Zwei" << "02 Zwei.mp3\n";
        QTest::newRow("the number") << 0 << 0 << "01" << "01 Eins.mp3\n";
        QTest::newRow("the extension") << 2 << 9 << "mp3" << "03 Drei.mp3\n";
        QTest::newRow("the last line") << 3 << 4 << "Vier" << "04 Vier.mp3";
    }

    void doubleAndTripleClick() {
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, word);
        QFETCH(QString, line3);
        Memo memo;
        ShowWithLines(memo, kFour);
        const QPoint at = PointOf(memo, line, column);
        QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(memo.SelectedText(), word);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection())
            QCOMPARE(clipboard->text(QClipboard::Selection), word);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(memo.SelectedText(), line3);
        if (clipboard->supportsSelection())
            QCOMPARE(clipboard->text(QClipboard::Selection), line3);
        // A click after that places the cursor again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(memo.SelectedText(), QString());
        QVERIFY(!memo.IsEditing());
    }

    // Selecting with keys or mouse offers the selection as the X11 primary
    // selection, and the middle button pastes it where it is let go, as the
    // user's first change.
    void primarySelection() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("no primary selection on this platform (run under X11)");
        Memo memo;
        ShowWithLines(memo, kFour);
        clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
        Press(&memo, QStringLiteral("Down Right"));
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("before"));
        Press(&memo, QStringLiteral("S-Right S-Right"));
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("2 "));
        Press(&memo, QStringLiteral("C-a"));
        QCOMPARE(clipboard->text(QClipboard::Selection), Joined(kFour));
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 2, 0));
        QTest::mouseMove(memo.viewport(), PointOf(memo, 2, 2));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 2, 2));
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("03"));
        QVERIFY(!memo.IsEditing());

        clipboard->setText(QStringLiteral("Neu "), QClipboard::Selection);
        QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, PointOf(memo, 3, 0));
        QVERIFY(memo.IsEditing());
        QCOMPARE(memo.Text(),
                 QStringLiteral("01 Eins.mp3\n02 Zwei.mp3\n03 Drei.mp3\nNeu 04 Vier.mp3"));
        QCOMPARE(memo.LineCount(), 4);
    }

    // With nothing in the primary selection the middle button only moves
    // the cursor; the lines stay lines.
    void middleClickWithoutSelection() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("no primary selection on this platform (run under X11)");
        Memo memo;
        ShowWithLines(memo, kFour);
        clipboard->clear(QClipboard::Selection);
        QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, PointOf(memo, 2, 0));
        QCOMPARE(memo.CursorPosition(), (Position{2, 0}));
        QVERIFY(!memo.IsEditing());
    }

    // The cursor blinks with the focus, at the system's flash time, before
    // the first edit too; without the focus no timer runs.
    void cursorBlinks() {
        QStyleHints* hints = QGuiApplication::styleHints();
        const int flashTime = hints->cursorFlashTime();
        hints->setCursorFlashTime(200);
        const auto timers = [](QObject* object) {
            return QAbstractEventDispatcher::instance()->registeredTimers(object).size();
        };
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* memo = new Memo;
        auto* other = new QPushButton(QStringLiteral("other"));
        layout->addWidget(memo);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        memo->AppendLine("01 Eins.mp3");
        memo->ShowNewLines();
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        const QImage first = Shown(*memo);
        QTRY_VERIFY(Shown(*memo) != first);      // off
        QTRY_COMPARE(Shown(*memo), first);       // and on again
        other->setFocus();
        QTRY_VERIFY(!memo->hasFocus());
        QCOMPARE(timers(memo), 0);
        memo->SetCursorPosition({0, 3}); // moved by the program or assistive technology
        QCOMPARE(timers(memo), 0);
        const QImage unfocused = Shown(*memo);
        QTest::qWait(250);
        QCOMPARE(Shown(*memo), unfocused);
        hints->setCursorFlashTime(flashTime);
    }

    // After a clear and new lines nothing is selected and the cursor is on
    // the first line: Ctrl+C copies nothing of the old lines, whether they
    // were edited or not.
    void refillDropsTheSelection_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("typed");
        QTest::newRow("all selected") << "C-a" << false;
        QTest::newRow("a range further down") << "Down Down S-Down S-End" << false;
        QTest::newRow("edited, all selected") << "C-a" << true;
        // The x a vertical move keeps is forgotten with the lines.
        QTest::newRow("selected down from a line's end") << "End S-Down" << false;
    }

    void refillDropsTheSelection() {
        QFETCH(QString, keys);
        QFETCH(bool, typed);
        Memo memo;
        ShowWithLines(memo, kFour);
        if (typed)
            QTest::keyClicks(&memo, QStringLiteral("x"));
        Press(QApplication::focusWidget(), keys);
        QVERIFY(!memo.SelectedText().isEmpty());
        RunAsEvent([&] {
            memo.ClearLines();
            memo.AppendLine("Eins.mp3");
            memo.AppendLine("Zwei.mp3");
        });
        QCOMPARE(memo.SelectedText(), QString());
        QCOMPARE(memo.CursorPosition(), (Position{0, 0}));
        QCOMPARE(memo.AnchorPosition(), (Position{0, 0}));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QCOMPARE(memo.Text(), QStringLiteral("Eins.mp3\n!Zwei.mp3"));
    }

    // A character typed with Ctrl+Alt held (AltGr on many keyboards) is
    // typed like any other, before and after the first edit; Ctrl alone
    // types nothing.
    void ctrlAltTypes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("typedBefore");
        QTest::addColumn<QString>("start");
        const int altGr = int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("AltGr+Q") << int(Qt::Key_Q) << altGr << "@" << false << "@01 Eins";
        QTest::newRow("AltGr+E") << int(Qt::Key_E) << altGr << QStringLiteral(u"\u20AC") << false
                                 << QStringLiteral(u"\u20AC01 Eins");
        QTest::newRow("AltGr+7 after an edit") << int(Qt::Key_7) << altGr << "{" << true
                                               << "x{01 Eins";
        QTest::newRow("Ctrl+Q types nothing") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "q"
                                              << false << "01 Eins";
    }

    void ctrlAltTypes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, character);
        QFETCH(bool, typedBefore);
        QFETCH(QString, start);
        Memo memo;
        ShowWithLines(memo, kFour);
        if (typedBefore)
            QTest::keyClicks(&memo, QStringLiteral("x"));
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), character);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), character);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        QVERIFY2(memo.Text().startsWith(start), qPrintable(memo.Text()));
    }

    // The first keystroke leaves the view where it was: with 1,000 lines
    // shown from line 500, the line at the top stays at the top, and the
    // one scrolled to sideways stays too.
    void firstKeystrokeKeepsTheView_data() {
        QTest::addColumn<int>("cursorRow"); // the cursor's row in the view
        QTest::addColumn<bool>("sideways");
        QTest::newRow("cursor on the top line") << 0 << false;
        QTest::newRow("cursor further down") << 5 << false;
        QTest::newRow("scrolled sideways") << 4 << true; // line 504 is a long one
    }

    void firstKeystrokeKeepsTheView() {
        QFETCH(int, cursorRow);
        QFETCH(bool, sideways);
        Memo memo;
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines << QStringLiteral("line %1 ").arg(i) + QString(i % 7 == 0 ? 80 : 5, QLatin1Char('w'));
        ShowWithLines(memo, lines);
        memo.verticalScrollBar()->setValue(500);
        QCOMPARE(memo.FirstVisibleLine(), 500);
        const int left = sideways ? 40 : 0;
        memo.horizontalScrollBar()->setValue(left);
        QCOMPARE(memo.horizontalScrollBar()->value(), left);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, PointOf(memo, 500 + cursorRow, 2));
        const int column = memo.CursorPosition().column;
        QTest::keyClicks(&memo, QStringLiteral("Z"));
        QVERIFY(memo.IsEditing());
        QCOMPARE(memo.FirstVisibleLine(), 500);
        QCOMPARE(memo.horizontalScrollBar()->value(), left);
        const QString typed = memo.Text().split(QLatin1Char('\n')).at(500 + cursorRow);
        QCOMPARE(typed.indexOf(QLatin1Char('Z')), column);
    }

    void manyLinesInOneHandler() {
        Memo memo;
        ShowWithLines(memo, {});
        constexpr int kLines = 100000;
        RunAsEvent([&] {
            memo.ClearLines();
            for (int i = 0; i < kLines; ++i)
                memo.AppendLine("Datei " + std::to_string(i) + ".mp3");
        });
        QCOMPARE(memo.LineCount(), kLines);
        QCOMPARE(memo.Line(54321), std::string_view("Datei 54321.mp3"));
        const int rows = memo.verticalScrollBar()->pageStep();
        QCOMPARE(memo.verticalScrollBar()->maximum(), kLines - rows);
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo.FirstVisibleLine(), kLines - rows);
        QTest::keySequence(&memo, QKeySequence::Copy);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(copied.startsWith(QStringLiteral("Datei 0.mp3\nDatei 1.mp3\n")));
        QVERIFY(copied.endsWith(QStringLiteral("\nDatei 99999.mp3")));
    }
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
