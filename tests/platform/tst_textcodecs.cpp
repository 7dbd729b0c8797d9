/*
 * Checks the one rule for bytes with no named character set: TextCodecs::detect picks UTF-8 or
 * windows-1252, and decoding by that name, decodeUtf8OrWindows1252 and decodeBody of a body whose
 * content type names no charset must all give the same text. A data table of valid and invalid
 * UTF-8 drives one test. The other walks all 256 byte values through the Windows-1252 decoder,
 * through a body whose header names that charset, and back through encode.
 */
#include "harness/TestMain.h"
#include "platform/BodyDecoder.h"
#include "platform/TextCodecs.h"

#include <QTest>

// Bytes whose character set nothing names are read by one rule, whether they come in a file or
// in the body of an answer: UTF-8 when they are valid UTF-8, else Windows-1252.
class TestTextCodecs : public QObject
{
    Q_OBJECT

private slots:
    void undeclaredBytes_data();
    void undeclaredBytes();
    void windows1252HighHalf();
};

void TestTextCodecs::undeclaredBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("detected");
    QTest::addColumn<QString>("text");

    // An empty input counts as valid UTF-8, so detect names UTF-8 and the text is empty.
    QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << QString();
    QTest::newRow("ASCII") << QByteArray("plain") << QByteArray("UTF-8") << QStringLiteral("plain");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QByteArray("UTF-8") << QStringLiteral("café");
    QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("UTF-8")
                                     << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9") << QByteArray("windows-1252") << QStringLiteral("café");
    QTest::newRow("euro and quotes") << QByteArray("\x80\x93\x94") << QByteArray("windows-1252")
                                     << QStringLiteral("\u20AC\u201C\u201D");
    // Windows-1252 leaves these five byte values without a character; the expected text keeps each
    // as the C1 control of the same number instead of dropping it.
    QTest::newRow("unassigned bytes are C1 controls")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << QByteArray("windows-1252")
        << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
    // From here on a single bad sequence sends the whole input to Windows-1252. Every byte then
    // becomes a character of its own, even a byte that starts a sequence, and 0x80 becomes the
    // euro sign, as the surrogate row shows.
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QByteArray("windows-1252")
                                   << QStringLiteral("\u00C0\u00AF");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("windows-1252")
                                       << QStringLiteral("\u00ED\u00A0\u20AC");
    QTest::newRow("sequence cut at the end")
        << QByteArray("ab\xC3") << QByteArray("windows-1252") << QStringLiteral("ab\u00C3");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QByteArray("windows-1252")
                                     << QStringLiteral("\u00F4\u0090\u20AC\u20AC");
}

void TestTextCodecs::undeclaredBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, detected);
    QFETCH(QString, text);
    QCOMPARE(TextCodecs::detect(bytes), detected);
    // Decoding by the name detect returns must agree with the combined call, so the two paths
    // cannot drift apart.
    QCOMPARE(TextCodecs::decode(bytes, TextCodecs::detect(bytes)), text);
    QCOMPARE(TextCodecs::decodeUtf8OrWindows1252(bytes), text);
    // A body that declares nothing reads the same.
    QCOMPARE(decodeBody(bytes, QByteArray("text/html")), text);
}

void TestTextCodecs::windows1252HighHalf()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    const QString text = TextCodecs::decodeWindows1252(bytes);
    QCOMPARE(text.size(), 256);
    QCOMPARE(TextCodecs::decode(bytes, "windows-1252"), text);
    QCOMPARE(decodeBody(bytes, QByteArray("text/html; charset=windows-1252")), text);
    for (int value = 0; value < 256; ++value) {
        // Only 0x80 to 0x9F are left out, because Windows-1252 puts other characters there, as the
        // euro row shows; every other byte decodes to the code point of the same value.
        if (value < 0x80 || value >= 0xA0)
            QCOMPARE(text.at(value).unicode(), char16_t(value));
    }
    // And every character goes back to its byte.
    QCOMPARE(TextCodecs::encode(text, "windows-1252"), std::optional<QByteArray>(bytes));
}

PELLWICK_TEST_GUILESS_MAIN(TestTextCodecs)
#include "tst_textcodecs.moc"
