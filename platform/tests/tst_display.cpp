// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/display.h"
#include "test_bytes.h"

#include <QTest>

#include <string>

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void toDisplay_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");

        const auto row = [](const char* tag, std::string bytes, const QString& shown) {
            QTest::newRow(tag) << std::move(bytes) << shown;
        };
        row("empty", "", QString());
        row("ASCII", "Title 01.mp3", QStringLiteral("Title 01.mp3"));
        row("control bytes pass", "a\nb\tc", QStringLiteral("a\nb\tc"));
        row("two-byte UTF-8", "Caf\xC3\xA9", QStringLiteral(u"Caf\u00E9"));
        row("three-byte UTF-8", "\xE2\x82\xAC 5", QStringLiteral(u"\u20AC 5"));
        row("four-byte UTF-8", "\xF0\x9F\x8E\xB5.mp3", QStringLiteral(u"\U0001F3B5.mp3"));
        row("highest code point", "\xF4\x8F\xBF\xBF", QStringLiteral(u"\U0010FFFF"));

        row("lone high byte (Latin-1)", "Caf\xE9.mp3", QStringLiteral("Caf\\xE9.mp3"));
        row("byte FF", "\xFF", QStringLiteral("\\xFF"));
        row("stray continuation byte", "a\x80z", QStringLiteral("a\\x80z"));
        // A cut-off sequence shows each of its bytes; the next valid character
        // is not swallowed.
        row("truncated at the end", "ab\xE2\x82", QStringLiteral("ab\\xE2\\x82"));
        row("truncated before ASCII", "\xE2\x82z", QStringLiteral("\\xE2\\x82z"));
        row("truncated before a valid sequence", "\xC3\xC3\xA9", QStringLiteral(u"\\xC3\u00E9"));
        row("overlong slash", "\xC0\xAF", QStringLiteral("\\xC0\\xAF"));
        row("overlong three-byte", "\xE0\x80\xAF", QStringLiteral("\\xE0\\x80\\xAF"));
        row("overlong four-byte", "\xF0\x80\x80\xAF", QStringLiteral("\\xF0\\x80\\x80\\xAF"));
        row("surrogate", "\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80"));
        row("above U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80"));
        row("F5 lead byte", "\xF5\x80\x80\x80", QStringLiteral("\\xF5\\x80\\x80\\x80"));
        row("mixed valid and invalid", "\xC3\xA9t\xE9 \xE2\x82\xAC\xFF!",
            QStringLiteral(u"\u00E9t\\xE9 \u20AC\\xFF!"));
        // The escape spelling itself is ordinary text and stays as it is.
        row("literal backslash-x", "\\xE9", QStringLiteral("\\xE9"));
    }
    void toDisplay() {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        QCOMPARE(platform::ToDisplay(bytes), shown);
    }

    // Every character Qt's text layout takes as a line or paragraph break:
    // one name must stay one line in a list, the grid or the memo.
    void toDisplayLine_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << std::string("Title.mp3") << QStringLiteral("Title.mp3");
        QTest::newRow("tab stays") << std::string("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("LF and CR") << std::string("a\nb\rc") << QStringLiteral("a\\x0Ab\\x0Dc");
        QTest::newRow("VT and FF") << std::string("a\vb\fc") << QStringLiteral("a\\x0Bb\\x0Cc");
        QTest::newRow("line separator") << std::string("a\xE2\x80\xA8" "b")
                                        << QStringLiteral("a\\u2028b");
        QTest::newRow("paragraph separator") << std::string("a\xE2\x80\xA9" "b")
                                             << QStringLiteral("a\\u2029b");
        QTest::newRow("FDD0 and FDD1") << std::string("\xEF\xB7\x90x\xEF\xB7\x91")
                                       << QStringLiteral("\\uFDD0x\\uFDD1");
        QTest::newRow("with a bad byte") << std::string("\xE9\n") << QStringLiteral("\\xE9\\x0A");
        // A control character is drawn as an empty box or not at all; the byte
        // 0x85 and the character U+0085 must not look the same.
        QTest::newRow("SOH") << std::string("\x01" "01 Intro.mp3") << QStringLiteral("\\x0101 Intro.mp3");
        QTest::newRow("NUL, ESC, US") << std::string("a\0b\x1B\x1F", 5)
                                      << QStringLiteral("a\\x00b\\x1B\\x1F");
        QTest::newRow("DEL") << std::string("a\x7F") << QStringLiteral("a\\x7F");
        QTest::newRow("C1 controls") << std::string("\xC2\x80\xC2\x85\xC2\x9F")
                                     << QStringLiteral("\\u0080\\u0085\\u009F");
        QTest::newRow("lone byte 85") << std::string("\x85") << QStringLiteral("\\x85");
        QTest::newRow("printable edges") << std::string(" ~\xC2\xA0\xC3\xBF")
                                         << QStringLiteral(u" ~\u00A0\u00FF");
    }
    void toDisplayLine() {
        QFETCH(std::string, bytes);
        QFETCH(QString, shown);
        QCOMPARE(platform::ToDisplayLine(bytes), shown);
    }

    // NUL is a valid byte of a std::string; nothing may stop at it.
    void embeddedNulIsKept() {
        const std::string bytes("a\0b\xFF", 4);
        QCOMPARE(platform::ToDisplay(bytes),
                 QString::fromUtf8("a\0b", 3) + QStringLiteral("\\xFF"));
    }
};

QTEST_APPLESS_MAIN(TestDisplay)
#include "tst_display.moc"
