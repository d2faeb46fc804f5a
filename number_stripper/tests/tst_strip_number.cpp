// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_number.h"
#include "test_bytes.h"

#include <QTest>

namespace {
// Checks the stripping rule on plain byte strings, with no window or folder involved. One table of
// names and full expected results drives both entry points: the copying one must return the result
// exactly, while the view must equal it or be empty where the result is the error text plus the
// name. Separate tests pin the error text and tell an error result from a name that merely looks
// like one. Strings are compared as QByteArray, so bytes that are not UTF-8 need no decoding.
const std::string kError(digitpeel::kConversionError);
}

class TestStripNumber : public QObject {
    Q_OBJECT
private slots:
    void strip_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("result");

        const auto row = [](const char* tag, std::string name, std::string result) {
            QTest::newRow(tag) << std::move(name) << std::move(result);
        };
        row("digits and a space", "01 Title.mp3", "Title.mp3");
        row("digits and a hyphen", "01-Title.mp3", "Title.mp3");
        row("every digit of the run", "007 Agent.avi", "Agent.avi");
        // The digits end at index 2, the space there goes too, and the tail from index 3 keeps its
        // hyphen.
        row("only the first separator", "01 - Title.mp3", "- Title.mp3");
        row("one of two spaces", "01  Title.mp3", " Title.mp3");
        row("ends at the first separator", "1-2-3.mp3", "2-3.mp3");
        row("short number", "3-D.mp3", "D.mp3");
        row("leading separator alone", " Title.mp3", "Title.mp3");
        // The run is counted from index 0, so it is empty here; digits behind the dropped hyphen
        // are not looked at again.
        row("digits behind a leading separator stay", "-01 Title.mp3", "01 Title.mp3");
        row("no digit or separator", "Title.mp3", "Title.mp3");
        row("underscore is no separator", "_01 Title.mp3", "_01 Title.mp3");
        row("tab is no separator", "01\tTitle.mp3", "01\tTitle.mp3");
        // The byte after the digits is 0xC2, neither a space nor a hyphen, so the whole name
        // stays.
        row("no-break space is no separator", "01\xC2\xA0Title.mp3", "01\xC2\xA0Title.mp3");
        row("en dash is no separator", "01\xE2\x80\x93Title.mp3", "01\xE2\x80\x93Title.mp3");
        row("nothing is trimmed", "01 Title.mp3 ", "Title.mp3 ");
        row("not UTF-8 after the number", "01 Caf\xE9.mp3", "Caf\xE9.mp3");
        // Digits are skipped byte by byte and never converted to a number, so no integer range
        // limits the run.
        row("a long number", std::string(300, '9') + " x", "x");

        // Digits followed by neither a digit nor a separator: unchanged, so
        // that "1984.mp3" never becomes the hidden ".mp3".
        row("year then dot", "1984.mp3", "1984.mp3");
        row("digit then letter", "2Pac.mp3", "2Pac.mp3");
        row("digits then underscore", "01_Title.mp3", "01_Title.mp3");
        row("digits then dot", "01.Title.mp3", "01.Title.mp3");

        // Nothing left: the error text followed by the unchanged name.
        row("digits and a hyphen only", "12-", kError + "12-");
        row("digits only", "12", kError + "12");
        row("a lone hyphen", "-", kError + "-");
        row("a lone space", " ", kError + " ");
        // StrippedPart returns before it reads name[0]; the result is the error text with nothing
        // behind it.
        row("the empty name", "", kError);
    }

    void strip() {
        QFETCH(std::string, name);
        QFETCH(std::string, result);
        QCOMPARE(QByteArray::fromStdString(digitpeel::StripLeadingNumber(name)),
                 QByteArray::fromStdString(result));
        // The entry point without a copy gives the same, as the name's own tail.
        const std::string_view part = digitpeel::StrippedPart(name);
        // A view into the name cannot carry the error text, so an empty one stands for it.
        if (part.empty()) {
            QCOMPARE(QByteArray::fromStdString(result), QByteArray::fromStdString(kError + name));
        } else {
            QCOMPARE(testsupport::Bytes(part), QByteArray::fromStdString(result));
            // Equal bytes could also come from a copy; matching end pointers show that the view is
            // the name's own tail.
            QVERIFY(part.data() + part.size() == name.data() + name.size());
        }
    }

    void errorTextIsExact() {
        QCOMPARE(digitpeel::kConversionError.size(), size_t(25));
        QCOMPARE(QByteArray::fromStdString(digitpeel::StripLeadingNumber("7")),
                 QByteArray("Fehler bei Konvertierung!7"));
    }

    void tellsTheErrorFromAName_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<bool>("isError");
        QTest::newRow("strips to nothing") << std::string("12") << true;
        QTest::newRow("strips to a name") << std::string("12 a") << false;
        QTest::newRow("unchanged") << std::string("a") << false;
        // This name starts with a letter and comes back unchanged at 27 bytes, whereas its error
        // result would have 25 + 27 = 52.
        QTest::newRow("a name that looks like the error") << kError + "12" << false;
    }

    void tellsTheErrorFromAName() {
        QFETCH(std::string, name);
        QFETCH(bool, isError);
        QCOMPARE(digitpeel::IsConversionError(digitpeel::StripLeadingNumber(name), name), isError);
    }
};

QTEST_APPLESS_MAIN(TestStripNumber)
#include "tst_strip_number.moc"
