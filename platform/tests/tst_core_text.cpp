// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "test_bytes.h"

#include <QTest>

#include <cerrno>

using testsupport::Bytes;

// Checks the plain text and error helpers of the platform core: messages for I/O error codes, the
// mapping from errno to those codes, trimming, finding the separator in a name and splitting a
// path. Qt Test runs each slot once per row of the table built by the slot of the same name ending
// in _data, and QFETCH reads the row's columns by name. The rows share no state, so their order
// does not matter. Texts are compared as raw bytes, so that NUL and bytes that are not valid UTF-8
// count too.
class TestCoreText : public QObject {
    Q_OBJECT
private slots:
    void inOutMessage_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("message");
        // Takes the message as std::string because QFETCH must ask for the very type the column
        // was declared with. The code itself becomes the row's tag.
        const auto row = [](int code, std::string message) {
            QTest::addRow("%d", code) << code << message;
        };
        row(2, "Datei nicht gefunden");
        row(3, "Ungültiger Dateiname");
        row(4, "Zu viele geöffnete Dateien");
        row(5, "Dateizugriff verweigert");
        row(100, "Versuch hinter dem Dateiende zu lesen");
        row(101, "Zu wenig Speicherplatz");
        row(106, "Ungültige numerische Eingabe");
        // Codes outside the table are named by number.
        row(0, "E/A-Fehler 0");
        // 1, 6 and 102 lie right beside codes of the table, so a lookup that treats the table as
        // one unbroken range fails here.
        row(1, "E/A-Fehler 1");
        row(6, "E/A-Fehler 6");
        row(102, "E/A-Fehler 102");
        row(-1, "E/A-Fehler -1");
    }

    void inOutMessage() {
        QFETCH(int, code);
        QFETCH(std::string, message);
        // The message is checked twice, from the free function and through what() of the
        // exception, so the two cannot drift apart.
        QCOMPARE(Bytes(platform::InOutMessage(code)), Bytes(message));
        const platform::InOutError error(code);
        QCOMPARE(error.code(), code);
        QCOMPARE(Bytes(error.what()), Bytes(message));
    }

    // Caught by reference to the base type, so handlers that know only platform::Error still get
    // the full message of the derived error.
    void inOutErrorIsAnError() {
        try {
            throw platform::InOutError(2);
        } catch (const platform::Error& error) {
            QCOMPARE(Bytes(error.what()), QByteArray("Datei nicht gefunden"));
            return;
        }
        QFAIL("not caught as platform::Error");
    }

    void inOutCodeFromErrno_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("code");
        QTest::newRow("ENOENT") << ENOENT << 2;
        QTest::newRow("ENOTDIR") << ENOTDIR << 3;
        QTest::newRow("EMFILE") << EMFILE << 4;
        QTest::newRow("ENFILE") << ENFILE << 4;
        QTest::newRow("EACCES") << EACCES << 5;
        // Two errno values may share one code: EPERM and EACCES both give 5, as EMFILE and ENFILE
        // both give 4. The code therefore does not lead back to the errno.
        QTest::newRow("EPERM") << EPERM << 5;
        // An errno without a mapping comes back unchanged, so the expected code is the same
        // constant.
        QTest::newRow("ELOOP passes through") << ELOOP << ELOOP;
        QTest::newRow("ENAMETOOLONG passes through") << ENAMETOOLONG << ENAMETOOLONG;
        QTest::newRow("EROFS passes through") << EROFS << EROFS;
    }

    void inOutCodeFromErrno() {
        QFETCH(int, err);
        QFETCH(int, code);
        QCOMPARE(platform::InOutCodeFromErrno(err), code);
    }

    // The error of a failed call names an unmapped errno by its number, also
    // where that number is a code of the table.
    void inOutErrorFromErrno_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("message");
        // The std::string is spelled out because Qt Test stores a bare literal streamed into a row
        // as a QString, which would not match the column's type.
        QTest::newRow("ENOENT") << ENOENT << 2 << std::string("Datei nicht gefunden");
        QTest::newRow("EACCES") << EACCES << 5 << std::string("Dateizugriff verweigert");
        QTest::newRow("ENOTDIR") << ENOTDIR << 3 << std::string("Ungültiger Dateiname");
        // EACCES and EIO both end with code 5, the first by mapping, the second by its own number
        // on Linux. Only the message tells them apart, so it cannot be derived from the code
        // alone.
        QTest::newRow("EIO is 5, not access denied") << EIO << 5 << std::string("E/A-Fehler 5");
        QTest::newRow("EINTR is 4, not too many files")
            << EINTR << 4 << std::string("E/A-Fehler 4");
        QTest::newRow("ESRCH is 3, not an invalid name")
            << ESRCH << 3 << std::string("E/A-Fehler 3");
        QTest::newRow("ENETDOWN is 100, not end of file")
            << ENETDOWN << 100 << std::string("E/A-Fehler 100");
        QTest::newRow("ELOOP") << ELOOP << ELOOP << "E/A-Fehler " + std::to_string(ELOOP);
    }

    void inOutErrorFromErrno() {
        QFETCH(int, err);
        QFETCH(int, code);
        QFETCH(std::string, message);
        const platform::InOutError error = platform::InOutError::FromErrno(err);
        QCOMPARE(error.code(), code);
        QCOMPARE(Bytes(error.what()), Bytes(message));
    }

    void trim_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("trimmed");
        const auto row = [](const char* tag, std::string text, std::string trimmed) {
            QTest::newRow(tag) << text << trimmed;
        };
        row("nothing to trim", "a b", "a b");
        row("blanks at both ends", "  a b  ", "a b");
        // The literals are split because a hex escape takes every hex digit that follows: "\x01a"
        // would be one escape. At the end, the last 0x1F goes and DEL stops the trimming, so the
        // 0x1F before DEL stays.
        row("control bytes at the ends",
            "\t\r\n\x01"
            "a\x1F\x7F\x1F",
            "a\x1F\x7F");
        row("DEL is no blank",
            "\x7F"
            "a",
            "\x7F"
            "a");
        row("inner blanks stay", "a \t\n b", "a \t\n b");
        row("only blanks", " \t\n ", "");
        row("empty", "", "");
        // The length 3 is given because a std::string made from the bare literal would end at the
        // first NUL and be empty.
        row("NUL is trimmed", std::string("\0a\0", 3), "a");
        // These bytes are negative where char is signed, so a plain signed comparison with the
        // blank would wrongly trim them.
        row("bytes above 127 stay", "\xA0\xC3\xA4\xA0", "\xA0\xC3\xA4\xA0");
    }

    void trim() {
        QFETCH(std::string, text);
        QFETCH(std::string, trimmed);
        QCOMPARE(Bytes(platform::Trim(text)), Bytes(trimmed));
    }

    // The first " - ", wherever hyphens and blanks stand apart from it.
    void findSeparator_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<qsizetype>("at"); // -1: none
        const auto row = [](const char* tag, std::string name, qsizetype at) {
            QTest::newRow(tag) << name << at;
        };
        row("empty", "", -1);
        row("the separator alone", " - ", 0);
        row("too short", " -", -1);
        row("a hyphen at the start", "- a", -1);
        row("a hyphen at the end", "a -", -1);
        row("artist and title", "Artist - Title.mp3", 6);
        row("hyphens without blanks first", "01-Artist-x - Title", 11);
        // " -b" at 1 lacks the blank after the hyphen and "- " at 6 the one before it; the first
        // full match starts at 9.
        row("a blank on one side only", "a -b a- b - c", 9);
        row("two hyphens", "a -- b - c", 6);
        // The matches at 1 and 3 share the blank at 3; the earlier one counts.
        row("overlapping separators", "a - - b", 1);
        row("double blanks", "a  - b", 2);
        row("a NUL before it", std::string("a\0 - b", 6), 2);
        row("no separator", "Title 01.mp3", -1);
    }

    void findSeparator() {
        QFETCH(std::string, name);
        QFETCH(qsizetype, at);
        const std::size_t found = platform::FindSeparator(name);
        // Checked against std::string::find as well as the fixed position, so a search written
        // differently must still agree with the plain one.
        QCOMPARE(found, name.find(platform::kSeparator));
        QCOMPARE(found == std::string::npos ? qsizetype{-1} : static_cast<qsizetype>(found), at);
    }

    void pathParts_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<int>("folderLength");
        QTest::addColumn<std::string>("last");
        // The folder length counts the closing slash: "/home/u/" is 8 bytes and "a.mp3" the other
        // 5 of 13. In every row the folder part and the last component together make up the whole
        // path.
        const auto row = [](const char* tag, std::string path, int folderLength, std::string last) {
            QTest::newRow(tag) << path << folderLength << last;
        };
        row("file", "/home/u/a.mp3", 8, "a.mp3");
        row("root", "/", 1, "");
        row("trailing slash", "/home/u/", 8, "");
        row("no folder", "a.mp3", 0, "a.mp3");
        row("empty", "", 0, "");
        row("backslash is a name byte", "/x/a\\b", 3, "a\\b");
        row("colon is a name byte", "/x/C:a", 3, "C:a");
        row("not UTF-8", "/\xE9/\xFF", 3, "\xFF");
    }

    void pathParts() {
        QFETCH(std::string, path);
        QFETCH(int, folderLength);
        QFETCH(std::string, last);
        QCOMPARE(int(platform::DirectoryPartLength(path)), folderLength);
        QCOMPARE(Bytes(platform::LastComponent(path)), Bytes(last));
    }
};

// No application object is created; nothing tested here needs one or an event loop.
QTEST_APPLESS_MAIN(TestCoreText)
#include "tst_core_text.moc"
