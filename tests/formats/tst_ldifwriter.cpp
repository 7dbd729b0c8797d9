/*
 * Checks LdifWriter's output. The test calls attributeLine and dnValue directly for each encoding
 * case, then runs whole exports to a buffer and compares them byte for byte or parses them back.
 * readLdif and firstRdnValue are independent decoders, used to prove that every value survives the
 * round trip, including folded lines, base64 values and escaped DNs. ldapmodifyParsesTheFile hands
 * a written file to ldapmodify in dry-run mode and checks its entry count and the values it
 * prints, and it is skipped when the tool is missing.
 */
#include "formats/LdifWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace WriterFixtures;

namespace {

QByteArray exportLdif(const TargetOptions &options, const QList<QVariantList> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    LdifWriter writer(&buffer);
    if (!runExport(writer, options, rows))
        return {};
    return buffer.data();
}

using Entry = QList<std::pair<QByteArray, QString>>;

// A reader of LDIF content records as RFC 2849 defines them: folded lines joined, comments
// skipped, "::" values base64-decoded.
QList<Entry> readLdif(const QByteArray &bytes, QString *version)
{
    QList<QByteArray> lines;
    // A line that starts with a space continues the previous line with that space dropped, so
    // "Notes: a" followed by " b" joins into "Notes: ab". A leading space on the very first line
    // stays as a line of its own.
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith(' ') && !lines.isEmpty())
            lines.last() += line.mid(1);
        else
            lines << line;
    }
    QList<Entry> entries;
    bool inEntry = false;
    for (const QByteArray &line : lines) {
        // A blank line closes the current entry, so the next attribute line opens a new one.
        if (line.isEmpty()) {
            inEntry = false;
            continue;
        }
        if (line.startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        QString value;
        // "::" marks a base64 value, decoded and then read as UTF-8. Otherwise only one space
        // after the colon is removed, so any extra leading spaces would stay in the value.
        if (line.mid(colon + 1).startsWith(':'))
            value = QString::fromUtf8(QByteArray::fromBase64(line.mid(colon + 2).trimmed()));
        else
            value = QString::fromUtf8(line.mid(colon + 1).mid(line.mid(colon + 1).startsWith(' ') ? 1 : 0));
        // The version line is captured but never starts an entry or joins one.
        if (name == "version") {
            *version = value;
            continue;
        }
        if (!inEntry) {
            entries << Entry();
            inEntry = true;
        }
        entries.last() << std::pair{name, value};
    }
    return entries;
}

QString valueOf(const Entry &entry, const QByteArray &name)
{
    for (const auto &[key, value] : entry)
        if (key == name)
            return value;
    // A marker is returned instead of an empty string, so an absent attribute cannot match an
    // expected empty value and the failure shows what was missing.
    return QStringLiteral("<missing>");
}

// The first RDN of a DN, unescaped as RFC 4514 reads it; `rest` gets what follows its comma.
QString firstRdnValue(const QString &dn, QString *rest)
{
    QString value;
    // Reading starts after the first '='. With no '=', the index comes out as 0 and the whole
    // string is read.
    qsizetype i = dn.indexOf(QLatin1Char('=')) + 1;
    QByteArray pending;
    for (; i < dn.size(); ++i) {
        const QChar c = dn[i];
        // A backslash followed by two hex digits is one raw byte. Consecutive bytes gather in
        // pending, so a character written as several escaped bytes decodes as one.
        if (c == u'\\' && i + 1 < dn.size()) {
            const QString hex = dn.mid(i + 1, 2);
            const auto isHexDigit = [](QChar h) { return h.isDigit() || QStringLiteral("abcdefABCDEF").contains(h); };
            if (hex.size() == 2 && isHexDigit(hex[0]) && isHexDigit(hex[1])) {
                const int byte = hex.toInt(nullptr, 16);
                pending += char(byte);
                i += 2;
            } else {
                // Any other escaped character is taken literally, so "\," adds a comma without
                // ending the RDN. A backslash as the very last character is kept as itself.
                value += QString::fromUtf8(pending);
                pending.clear();
                value += dn[++i];
            }
            continue;
        }
        value += QString::fromUtf8(pending);
        pending.clear();
        // Only an unescaped comma ends the first RDN, and rest receives everything after it.
        if (c == u',') {
            *rest = dn.mid(i + 1);
            return value;
        }
        value += c;
    }
    value += QString::fromUtf8(pending);
    // With no unescaped comma, the whole remainder is the value and rest is cleared.
    rest->clear();
    return value;
}

} // namespace

class LdifWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void attributeLine_data();
    void attributeLine();
    void dnValue_data();
    void dnValue();
    void entries();
    void hostileValuesReadBack();
    void longValuesAreFolded();
    void emptyExport();
    void ldapmodifyParsesTheFile();
};

// A value is base64-encoded ("::") when it starts with a space, colon or '<', ends with a space,
// or holds CR, LF, NUL, a tab or any non-ASCII character. A colon or '<' further in, and a leading
// '#', stay plain, and an empty value keeps the space after the colon.
void LdifWriterTest::attributeLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("safe") << QStringLiteral("Example") << QByteArray("x: Example\n");
    QTest::newRow("empty") << QString() << QByteArray("x: \n");
    QTest::newRow("inner space") << QStringLiteral("a b") << QByteArray("x: a b\n");
    QTest::newRow("leading space") << QStringLiteral(" a") << QByteArray("x:: IGE=\n");
    QTest::newRow("leading colon") << QStringLiteral(":a") << QByteArray("x:: OmE=\n");
    QTest::newRow("leading <") << QStringLiteral("<a") << QByteArray("x:: PGE=\n");
    QTest::newRow("inner colon and <") << QStringLiteral("a:<b") << QByteArray("x: a:<b\n");
    QTest::newRow("trailing space") << QStringLiteral("a ") << QByteArray("x:: YSA=\n");
    QTest::newRow("LF") << QStringLiteral("a\nb") << QByteArray("x:: YQpi\n");
    QTest::newRow("CR") << QStringLiteral("a\rb") << QByteArray("x:: YQ1i\n");
    QTest::newRow("NUL") << (QStringLiteral("a") + QChar(0)) << QByteArray("x:: YQA=\n");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("x:: YQli\n");
    QTest::newRow("non-ASCII") << QStringLiteral("é") << QByteArray("x:: w6k=\n");
    QTest::newRow("leading #") << QStringLiteral("#a") << QByteArray("x: #a\n");
}

void LdifWriterTest::attributeLine()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QCOMPARE(LdifWriter::attributeLine("x", value), line);
}

// The special characters are backslash-escaped wherever they appear. A leading space or '#' and a
// trailing space are escaped too, while NUL and LF become two hex digits and non-ASCII text is
// kept. In " #a" only the space is escaped, since the '#' is no longer first.
void LdifWriterTest::dnValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("Example") << QStringLiteral("Example");
    QTest::newRow("specials") << QStringLiteral("a,b+c;d<e>f\"g\\h=i")
                              << QStringLiteral("a\\,b\\+c\\;d\\<e\\>f\\\"g\\\\h\\=i");
    QTest::newRow("leading space and #") << QStringLiteral(" #a") << QStringLiteral("\\ #a");
    QTest::newRow("leading #") << QStringLiteral("#a") << QStringLiteral("\\#a");
    QTest::newRow("trailing space") << QStringLiteral("a ") << QStringLiteral("a\\ ");
    QTest::newRow("single space") << QStringLiteral(" ") << QStringLiteral("\\ ");
    QTest::newRow("NUL and LF") << (QStringLiteral("a") + QChar(0) + QStringLiteral("\nb"))
                                << QStringLiteral("a\\00\\0ab");
    QTest::newRow("non-ASCII kept") << QStringLiteral("Zoë") << QStringLiteral("Zoë");
}

void LdifWriterTest::dnValue()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(LdifWriter::dnValue(value), escaped);
}

void LdifWriterTest::entries()
{
    // The dn is "cn=" plus the escaped name, followed by this base DN, and it comes after a
    // comment line, the version line and one blank line.
    TargetOptions options = siteOptions();
    options.ldifBaseDn = QStringLiteral("ou=partners,dc=mysite,dc=com");
    const QByteArray ldif = exportLdif(options, {siteRow(QStringLiteral("Example"), {}, 0)});
    QCOMPARE(ldif,
        QByteArray("# SMExport 4.40\n"
                   "version: 1\n"
                   "\n"
                   "dn: cn=Example,ou=partners,dc=mysite,dc=com\n"
                   "objectClass: top\n"
                   "objectClass: extensibleObject\n"
                   "cn: Example\n"
                   "URL: partner.example/links.htm\n"
                   "Added: 3/7/2026\n"
                   "ContactName: Ann Smith\n"
                   "Contactemail: ann@partner.example\n"
                   "ShortCheck: mysite.com\n"
                   "LongCheck:: "
            + QByteArray("<a href=\"http://www.mysite.com/\">My Site</a>").toBase64()
            + "\n"
              "ImageIndex: 0\n"));
}

// Each hostile value fills cn and Notes. With the options that siteOptions supplies, the dn must
// decode back to the value followed by "dc=example,dc=com".
void LdifWriterTest::hostileValuesReadBack()
{
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    QString version;
    const QList<Entry> read = readLdif(exportLdif(siteOptions(), rows), &version);
    QCOMPARE(version, QStringLiteral("1"));
    QCOMPARE(read.size(), hostileValues().size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString value = hostileValues()[i].text;
        QCOMPARE(valueOf(read[i], "cn"), value);
        QCOMPARE(valueOf(read[i], "Notes"), value);
        QString rest;
        const QString dn = valueOf(read[i], "dn");
        QVERIFY2(dn.startsWith(QStringLiteral("cn=")), qPrintable(dn));
        QCOMPARE(firstRdnValue(dn, &rest), value);
        QCOMPARE(rest, QStringLiteral("dc=example,dc=com"));
    }
}

void LdifWriterTest::longValuesAreFolded()
{
    // A 200-character value cannot fit on one line, so every output line must stay within 76 bytes
    // and readLdif must rejoin the folds into the full value.
    const QString notes = QString(200, QLatin1Char('n'));
    const QByteArray ldif = exportLdif(siteOptions(), {siteRow(QStringLiteral("Long"), notes)});
    for (const QByteArray &line : ldif.split('\n'))
        QVERIFY2(line.size() <= 76, line.constData());
    QString version;
    const QList<Entry> read = readLdif(ldif, &version);
    QCOMPARE(valueOf(read[0], "Notes"), notes);
}

void LdifWriterTest::emptyExport()
{
    // With no rows only the header is written, with no blank line after the version.
    QCOMPARE(exportLdif(siteOptions(), {}), QByteArray("# SMExport 4.40\nversion: 1\n"));
}

void LdifWriterTest::ldapmodifyParsesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.ldif"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    // One extra row with a 301-character value that ends in a non-ASCII character exercises
    // folding and base64 together.
    rows << siteRow(QStringLiteral("Long"), QString(300, QLatin1Char('x')) + QStringLiteral("é"));
    LdifWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    // -n parses every record and shows what it would send, without a server.
    const ToolRun run = runTool(QStringLiteral("ldapmodify"),
        {QStringLiteral("-n"), QStringLiteral("-v"), QStringLiteral("-a"), QStringLiteral("-f"), path});
    if (!run.found)
        QSKIP("ldapmodify (ldap-utils) is not installed");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Each entry is counted across both output streams, so every row, hostile or long, must reach
    // ldapmodify as one add.
    QCOMPARE((run.out + run.err).count("!adding new entry"), rows.size());
    // ldapmodify prints each decoded value after a tab, or the length of one beyond ASCII.
    for (const Hostile &hostile : hostileValues()) {
        const QByteArray bytes = hostile.text.toUtf8();
        if (bytes.contains('\0'))
            continue; // printed as C text, up to the NUL
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return (b & 0x80) == 0; });
        // An ASCII value must appear verbatim after a tab. Any other value shows only its UTF-8
        // byte count, for example 2 bytes for "é".
        const QByteArray shown = ascii ? bytes : "NOT ASCII (" + QByteArray::number(bytes.size()) + " bytes)";
        QVERIFY2(run.out.contains("\t" + shown + "\n"), hostile.tag);
    }
}

PELLWICK_TEST_MAIN(LdifWriterTest)
#include "tst_ldifwriter.moc"
