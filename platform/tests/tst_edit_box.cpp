// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/edit_box.h"
#include "accessibility.h"
#include "test_bytes.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <utility>

using platform::EditBox;
using testsupport::Bytes;

namespace {

// Types any text, one key per character (keyClicks knows only ASCII).
void Type(QWidget* widget, const QString& text) {
    // One press and release per UTF-16 unit. The string argument carries the text that gets
    // inserted; the key code is just the upper-case unit, so "é" arrives with the code of "É" and
    // the text "é". A character beyond U+FFFF would arrive as two surrogate halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

// One table row's edit. Which fields count depends on kind: Insert reads start and text, Delete
// start and end, Replace all three, Value text alone. The switch in accessibleEditsAndUndo does
// the mapping, so a new kind needs a case there.
struct AccessibleEdit {
    enum Kind { Insert, Delete, Replace, Value } kind;
    int start;
    int end;
    QString text;
};

} // namespace

// Lets a QList of these edits be a test data column. The macro specializes a Qt template, so it
// has to stand outside the anonymous namespace and after the complete type.
Q_DECLARE_METATYPE(AccessibleEdit)

class TestEditBox : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. The copy tests write the clipboard and read it back in this same
    // process, so a platform where that round trip fails would report errors that have nothing to
    // do with EditBox.
    void initTestCase() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("probe"));
        if (clipboard->text() != QStringLiteral("probe"))
            testsupport::SkipWholeProgram("this platform has no clipboard that works in-process");
    }

    void bytesComeBackExactly_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << std::string() << QString();
        QTest::newRow("ASCII path")
            << std::string("/home/anna/Musik") << QStringLiteral("/home/anna/Musik");
        QTest::newRow("UTF-8") << std::string("/tmp/M\xC3\xBCller")
                               << QStringLiteral(u"/tmp/M\u00FCller");
        // This row and "looks like an escape" show the same kind of text: the one byte FC and the
        // four typed characters \xFC look alike. The text cannot tell them apart, so the box has
        // to keep the bytes beside it.
        QTest::newRow("not UTF-8")
            << std::string("/tmp/M\xFCller") << QStringLiteral("/tmp/M\\xFCller");
        QTest::newRow("looks like an escape") << std::string("a\\xFC") << QStringLiteral("a\\xFC");
        // QLineEdit's default maxLength is 32767 characters, so with that limit in force 40000
        // would come back cut off.
        QTest::newRow("longer than the default limit")
            << std::string(40000, 'n') << QString(40000, QLatin1Char('n'));
    }

    void bytesComeBackExactly() {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        EditBox box;
        box.SetBytes(bytes);
        QCOMPARE(box.text(), shown);
        QCOMPARE(Bytes(box.Bytes()), Bytes(bytes));
    }

    // A name as a grid shows it: its breaks escaped, its bytes kept.
    void lineShowsBreaksEscaped_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        // Seven bytes become ten shown characters, since the line feed is spelled with four.
        // Bytes() must still give the seven.
        QTest::newRow("line feed") << std::string("a\nb.mp3") << QStringLiteral("a\\x0Ab.mp3");
        QTest::newRow("line separator")
            << std::string("a\xE2\x80\xA8x") << QStringLiteral("a\\u2028x");
        QTest::newRow("not UTF-8") << std::string("Caf\xE9") << QStringLiteral("Caf\\xE9");
        QTest::newRow("plain") << std::string("Titel.mp3") << QStringLiteral("Titel.mp3");
    }
    void lineShowsBreaksEscaped() {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        EditBox box;
        // The box already holds something else, so SetLine has to replace both the shown text and
        // the kept bytes. The spy is attached afterwards and counts what SetLine alone emits.
        box.SetBytes("before");
        QSignalSpy changed(&box, &QLineEdit::textChanged);
        box.SetLine(bytes);
        QCOMPARE(box.text(), shown);
        QCOMPARE(Bytes(box.Bytes()), Bytes(bytes));
        QCOMPARE(changed.count(), 0);
    }

    // A plain QLineEdit::setText emits textChanged, so filling the box by program has to suppress
    // that. Code listening to textChanged can then take it as a change that did not come from
    // SetBytes or SetLine.
    void setBytesEmitsNothing() {
        EditBox box;
        QSignalSpy changed(&box, &QLineEdit::textChanged);
        QSignalSpy edited(&box, &QLineEdit::textEdited);
        box.SetBytes("abc");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(edited.count(), 0);
    }

    void editedTextIsUtf8OfWhatIsShown() {
        EditBox box;
        box.SetBytes("Caf\xE9");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        // Moves the caret to the end without selecting, so that the typed character is appended
        // wherever SetBytes left the caret.
        box.end(false);
        Type(&box, QStringLiteral(u"\u00E9"));
        QCOMPARE(box.text(), QStringLiteral(u"Caf\\xE9\u00E9"));
        // After an edit the kept bytes no longer describe the text, so the escape counts as four
        // ordinary characters: 3 bytes for "Caf", 4 for the escape and 2 for the typed "é" make 9.
        QCOMPARE(Bytes(box.Bytes()), QByteArray("Caf\\xE9\xC3\xA9"));

        // Typed back to exactly what was set: the bytes are known again.
        QTest::keyClick(&box, Qt::Key_Backspace);
        // The shown text is again the seven characters that SetBytes produced, so the four
        // original bytes come back, not the seven of the spelling.
        QCOMPARE(Bytes(box.Bytes()), QByteArray("Caf\xE9"));
    }

    // With no SetBytes before it there are no kept bytes to fall back on; the result is purely the
    // UTF-8 of the typed text, six bytes for five characters.
    void typedIntoEmptyBox() {
        EditBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        Type(&box, QStringLiteral(u"\u00FC - x"));
        QCOMPARE(Bytes(box.Bytes()), QByteArray("\xC3\xBC - x"));
    }

    void noLengthLimitForTyping() {
        EditBox box;
        box.SetBytes(std::string(40000, 'a'));
        box.end(false);
        // insert() obeys maxLength as typing does, so this covers the user's side of the limit,
        // where bytesComeBackExactly covers SetBytes.
        box.insert(QStringLiteral("b"));
        QCOMPARE(box.Bytes().size(), std::size_t(40001));
    }

    void copyToClipboard_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("clipboard");
        // The test puts this text on the clipboard first, so a clipboard left alone can be told
        // from one overwritten with an empty string.
        const QString before = QStringLiteral("before");
        QTest::newRow("text") << std::string("Artist - Titel") << true
                              << QStringLiteral("Artist - Titel");
        QTest::newRow("disabled box")
            << std::string("/home/anna") << false << QStringLiteral("/home/anna");
        QTest::newRow("empty box keeps the clipboard") << std::string() << true << before;
        QTest::newRow("empty disabled box keeps the clipboard") << std::string() << false << before;
        QTest::newRow("bad bytes copied as shown")
            << std::string("M\xFCller") << true << QStringLiteral("M\\xFCller");
        QTest::newRow("UTF-8") << std::string("\xE2\x82\xAC") << true << QStringLiteral(u"\u20AC");
    }

    void copyToClipboard() {
        QFETCH(std::string, bytes);
        QFETCH(bool, enabled);
        QFETCH(QString, clipboard);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        EditBox box;
        box.SetBytes(bytes);
        box.setEnabled(enabled);
        box.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        // A copy leaves the whole text selected, even in a disabled box. An empty text cannot have
        // a selection, so those rows skip the check.
        if (!bytes.empty()) {
            QVERIFY(box.hasSelectedText());
            QCOMPARE(box.selectedText(), box.text());
        }
        // Copying changes nothing in the box.
        QCOMPARE(Bytes(box.Bytes()), Bytes(bytes));
    }

    void copyEditedText() {
        EditBox box;
        box.SetBytes("alt");
        // setText goes past SetBytes and leaves the bytes of "alt" outdated. The copy must follow
        // the shown text.
        box.setText(QStringLiteral("neu"));
        box.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("neu"));
    }
    // A screen reader builds the text it speaks from the runs of attributes:
    // every offset's run holds its character, with the bounds and the font
    // a text box gives.
    void attributeRuns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::newRow("a name") << QStringLiteral("Lied.mp3") << 3;
        // Four Hebrew letters and ".mp3" make eight characters, so caret 8 is the end of a text
        // whose runs change direction in the middle.
        QTest::newRow("right to left") << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD.mp3") << 8;
        QTest::newRow("one character") << QStringLiteral("a") << 1;
        QTest::newRow("empty") << QString() << 0;
    }

    void attributeRuns() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        EditBox box;
        box.setText(text);
        box.setCursorPosition(caret);
        // The expected values come from Qt's own multi-line edit, given the same font, text and
        // caret, because the right numbers depend on the machine's fonts. An empty result means no
        // difference; any other is printed by QCOMPARE.
        QPlainTextEdit reference;
        reference.setFont(box.font());
        reference.setPlainText(text);
        QTextCursor cursor = reference.textCursor();
        cursor.setPosition(caret);
        reference.setTextCursor(cursor);
        QCOMPARE(testsupport::AttributeRunMismatches(&box, &reference), QString());
    }

    // What else a screen reader and a magnifier ask of the box, and what
    // they change in it: as of any line edit.
    void accessibleText() {
        EditBox box;
        box.resize(200, box.sizeHint().height());
        box.SetBytes("Lied.mp3");
        box.setPlaceholderText(QStringLiteral("Name"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().editable);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Lied.mp3"));
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("Name"));
        QCOMPARE(text->characterCount(), 8);
        // The end offset is exclusive: 5 to 8 covers characters 5, 6 and 7. The selection from 1
        // to 4 below counts the same way and gives "ied".
        QCOMPARE(text->text(5, 8), QStringLiteral("mp3"));
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("Lied"));
        text->setSelection(0, 1, 4);
        QCOMPARE(box.selectedText(), QStringLiteral("ied"));
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(1, 4));
        QCOMPARE(text->cursorPosition(), box.cursorPosition());
        QRect previous;
        for (int offset = 0; offset < 8; ++offset) {
            const QRect rect = text->characterRect(offset);
            QVERIFY2(rect.width() > 1 && rect.height() > 5, qPrintable(QString::number(offset)));
            // QRect::right() is left + width - 1, so touching rectangles differ by one: left 10
            // and width 7 give right 16, and the next one starts at 17. A gap or an overlap fails
            // here.
            if (offset > 0)
                QCOMPARE(rect.left(), previous.right() + 1);
            QCOMPARE(text->offsetAtPoint(rect.center()), offset);
            previous = rect;
        }
        face->editableTextInterface()->replaceText(0, 4, QStringLiteral("Song"));
        QCOMPARE(box.text(), QStringLiteral("Song.mp3"));
        // The replacement has to be a single undo step. If the removal and the insertion were two,
        // one undo would leave ".mp3". With the set text back, the bytes set with it count again.
        box.undo();
        QCOMPARE(Bytes(box.Bytes()), Bytes("Lied.mp3"));
    }

    // Assistive technology may edit only a box the user can type into;
    // pairscope's cell text is disabled, not read-only.
    void accessibleEditsNeedAnEditableBox_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << true << false;
        QTest::newRow("read-only") << true << true;
        QTest::newRow("disabled") << false << false;
    }

    void accessibleEditsNeedAnEditableBox() {
        QFETCH(bool, enabled);
        QFETCH(bool, readOnly);
        const bool editable = enabled && !readOnly;
        const QString before = QStringLiteral("Lied.mp3");
        EditBox box;
        box.setEnabled(enabled);
        box.setReadOnly(readOnly);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
        QAccessibleEditableTextInterface* edit = face->editableTextInterface();
        QVERIFY(edit != nullptr);
        // Each pair holds the text expected in an editable box and the call that makes it. All
        // four results differ from the starting text, so a refused edit cannot pass for a done
        // one. The last goes through setText of the interface itself, a separate way in.
        const std::pair<QString, std::function<void()>> edits[] = {
            {QStringLiteral("XLied.mp3"), [&] { edit->insertText(0, QStringLiteral("X")); }},
            {QStringLiteral(".mp3"), [&] { edit->deleteText(0, 4); }},
            {QStringLiteral("Song.mp3"), [&] { edit->replaceText(0, 4, QStringLiteral("Song")); }},
            {QStringLiteral("Lied.ogg"),
             [&] { face->setText(QAccessible::Value, QStringLiteral("Lied.ogg")); }},
        };
        for (const auto& [after, apply] : edits) {
            // Each expected text assumes a start from "Lied.mp3", so the box is reset every round.
            // Setting the text by program works in a read-only or disabled box too.
            box.setText(before);
            apply();
            QCOMPARE(box.text(), editable ? after : before);
        }
        // A disabled box must report itself as read-only as well, though its readOnly property is
        // false. The state flags are bit-fields, which QCOMPARE cannot bind to, hence the
        // conversion to bool.
        QCOMPARE(bool(face->state().editable), editable);
        QCOMPARE(bool(face->state().readOnly), !editable);
    }

    // A selection asked for outside the text leaves the one there.
    void accessibleSelectionOutsideTheText() {
        // The pattern matches any message that is not empty, so a request outside the text must be
        // turned down before Qt prints a warning about it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        EditBox box;
        box.setText(QStringLiteral("abc"));
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(&box)->textInterface();
        text->setSelection(0, 1, 2);
        // The text has three characters, so each pair has an end outside it. Such a request is
        // dropped whole, not clamped: clamping 1 to 4 would select "bc". Reversed ends are fine as
        // long as both lie inside, as the call after the loop shows.
        for (const auto& [start, end] : {std::pair(1, 4), std::pair(-1, 2), std::pair(4, 1)}) {
            text->setSelection(0, start, end);
            QCOMPARE(box.selectedText(), QStringLiteral("b"));
        }
        text->setSelection(0, 3, 0);
        QCOMPARE(box.selectedText(), QStringLiteral("abc"));
    }

    // What assistive technology changes, the user can undo as if he had
    // typed it: an edit elsewhere is a step of its own.
    void accessibleEditsAndUndo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<AccessibleEdit>>("edits");
        QTest::addColumn<QString>("after");
        // The texts seen after each undo, in order. The length of the list is also the exact
        // number of undo steps, since the test ends by requiring that none is left.
        QTest::addColumn<QStringList>("undone");
        using E = AccessibleEdit;
        const QString abcdef = QStringLiteral("abcdef");
        // The first insert leaves the caret at 1 and the second goes in at 5 of "1abcdef", so it
        // is a step of its own. In the next row the second goes in at 1, right at the caret, and
        // both undo together.
        QTest::newRow("inserts at two places")
            << abcdef << 6
            << QList<E>{{E::Insert, 0, 0, QStringLiteral("1")},
                        {E::Insert, 5, 5, QStringLiteral("2")}}
            << QStringLiteral("1abcd2ef") << QStringList{QStringLiteral("1abcdef"), abcdef};
        QTest::newRow("insert going on at the caret merges as typing")
            << abcdef << 6
            << QList<E>{{E::Insert, 0, 0, QStringLiteral("1")},
                        {E::Insert, 1, 1, QStringLiteral("2")}}
            << QStringLiteral("12abcdef") << QStringList{abcdef};
        QTest::newRow("delete, then insert elsewhere")
            << abcdef << 6
            << QList<E>{{E::Delete, 0, 1, QString()}, {E::Insert, 3, 3, QStringLiteral("Z")}}
            << QStringLiteral("bcdZef") << QStringList{QStringLiteral("bcdef"), abcdef};
        QTest::newRow("insert at the end")
            << QStringLiteral("abc") << 0 << QList<E>{{E::Insert, 3, 3, QStringLiteral("Z")}}
            << QStringLiteral("abcZ") << QStringList{QStringLiteral("abc")};
        // An offset outside the text refuses the edit instead of moving it to the nearest end, and
        // leaves no undo step behind. The next two rows hold to the same rule: a delete from 1 to
        // 4 does not shrink to 1 to 3.
        QTest::newRow("insert past the end")
            << QStringLiteral("abc") << 1 << QList<E>{{E::Insert, 10, 10, QStringLiteral("Z")}}
            << QStringLiteral("abc") << QStringList();
        QTest::newRow("insert before the start")
            << QStringLiteral("abc") << 1 << QList<E>{{E::Insert, -1, -1, QStringLiteral("Z")}}
            << QStringLiteral("abc") << QStringList();
        QTest::newRow("delete past the end")
            << QStringLiteral("abc") << 1 << QList<E>{{E::Delete, 1, 4, QString()}}
            << QStringLiteral("abc") << QStringList();
        // Ends 4 and 1 are taken as 1 to 4: "bcd" goes and "X" comes in its place, as one step.
        QTest::newRow("reversed ends")
            << abcdef << 6 << QList<E>{{E::Replace, 4, 1, QStringLiteral("X")}}
            << QStringLiteral("aXef") << QStringList{abcdef};
        QTest::newRow("value set after an edit")
            << QStringLiteral("abc") << 3
            << QList<E>{{E::Insert, 3, 3, QStringLiteral("d")},
                        {E::Value, 0, 0, QStringLiteral("xyz")}}
            << QStringLiteral("xyz") << QStringList{QStringLiteral("abcd"), QStringLiteral("abc")};
    }

    void accessibleEditsAndUndo() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QList<AccessibleEdit>, edits);
        QFETCH(QString, after);
        QFETCH(QStringList, undone);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        EditBox box;
        // QLineEdit::setText clears the undo history, so the steps counted below come from the
        // accessible edits alone.
        box.setText(text);
        box.setCursorPosition(caret);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
        QAccessibleEditableTextInterface* edit = face->editableTextInterface();
        for (const AccessibleEdit& e : edits) {
            switch (e.kind) {
            case AccessibleEdit::Insert:
                edit->insertText(e.start, e.text);
                break;
            case AccessibleEdit::Delete:
                edit->deleteText(e.start, e.end);
                break;
            case AccessibleEdit::Replace:
                edit->replaceText(e.start, e.end, e.text);
                break;
            case AccessibleEdit::Value:
                face->setText(QAccessible::Value, e.text);
                break;
            }
        }
        QCOMPARE(box.text(), after);
        for (const QString& step : undone) {
            QVERIFY(box.isUndoAvailable());
            box.undo();
            QCOMPARE(box.text(), step);
        }
        QVERIFY(!box.isUndoAvailable());
    }
};

QTEST_MAIN(TestEditBox)
#include "tst_edit_box.moc"
