/*
 * Tests ReminderMail's partner reminder in four parts. mailtoAddress percent-encodes the address,
 * subject and body into one mailto: URI. fill replaces known {field} markers with values.
 * siteValues derives the values for one site from its picture and check history. save and load
 * keep the template in a file apart from the hand-edited settings file. The helpers build history
 * entries and take a built URI apart on "?" and "&", so each value can be decoded and compared
 * with what went in.
 */
#include "core/check/ReminderMail.h"
#include "harness/TestMain.h"
#include "support/UserSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace {

// Builds one history entry at 10:30 UTC on the given day; the not-judged reason is NoTarget only
// when the standing is NotJudged, otherwise None.
LinkCheckEntry entry(const QDate &day, ResultPicture picture, LinkStanding standing = LinkStanding::Counts)
{
    LinkCheckEntry result;
    result.siteRow = 1;
    result.checkedAt = QDateTime(day, QTime(10, 30), Qt::UTC);
    result.picture = picture;
    result.quality.standing = standing;
    // Keeps reason and standing consistent, because siteValues sees both.
    result.quality.notJudged = standing == LinkStanding::NotJudged ? NotJudgedReason::NoTarget : NotJudgedReason::None;
    result.quality.target = QStringLiteral("mysite.com");
    return result;
}

// The mailto: address's parts: what comes before "?", and each field's name and value as written.
struct MailtoParts
{
    QString address;
    QStringList fields;
};

// Skips the seven characters of "mailto:" and cuts at the first "?". With no "?", left(-1) returns
// the whole rest and there are no fields: "mailto:a@b?subject=S" gives "a@b" and ["subject=S"].
MailtoParts split(const QString &uri)
{
    const QString rest = uri.mid(QStringLiteral("mailto:").size());
    const qsizetype question = rest.indexOf(u'?');
    // Splitting on "&" is sound only because the values themselves carry "&" encoded as %26.
    return {rest.left(question), question < 0 ? QStringList() : rest.mid(question + 1).split(u'&')};
}

} // namespace

// The reminder to a partner: its template kept in a file of its own, filled for one site, and
// handed to the desktop as a mailto: address that nothing in the values can take apart.
class TestReminderMail : public QObject
{
    Q_OBJECT

private slots:
    void mailtoEncodesEveryValueAsText_data();
    void mailtoEncodesEveryValueAsText();
    void mailtoAddressPart_data();
    void mailtoAddressPart();
    void hostileValuesNeverAddHeaders_data();
    void hostileValuesNeverAddHeaders();

    void fillReplacesKnownFieldsOnly_data();
    void fillReplacesKnownFieldsOnly();
    void siteValuesFromTheHistory_data();
    void siteValuesFromTheHistory();

    void templateIsKeptAndReadBack();
    void unwritableTemplateIsReported();
};

// The rows show the encoding: a space becomes %20, "-._~" stay, non-ASCII goes as UTF-8 bytes,
// every body line break becomes %0D%0A and an empty subject or body drops its field.
void TestReminderMail::mailtoEncodesEveryValueAsText_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("uri");

    const QString to = QStringLiteral("mailto:anna@partner.example");
    QTest::newRow("plain") << QStringLiteral("Our link") << QStringLiteral("Hello")
                           << to + QStringLiteral("?subject=Our%20link&body=Hello");
    QTest::newRow("unreserved stay") << QStringLiteral("a-b.c_d~e") << QString()
                                     << to + QStringLiteral("?subject=a-b.c_d~e");
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("Grüße €") << QStringLiteral("日本")
                                        << to
            + QStringLiteral("?subject=Gr%C3%BC%C3%9Fe%20%E2%82%AC&body=%E6%97%A5%E6%9C%AC");
    // "A & B" gives "A%20%26%20B"; the body's "&cc=" is encoded too, so it cannot start a field of
    // its own.
    QTest::newRow("ampersand") << QStringLiteral("A & B") << QStringLiteral("x&cc=evil@example")
                               << to + QStringLiteral("?subject=A%20%26%20B&body=x%26cc%3Devil%40example");
    QTest::newRow("question mark and hash") << QStringLiteral("Why?#top") << QStringLiteral("?#")
                                            << to + QStringLiteral("?subject=Why%3F%23top&body=%3F%23");
    // The percent sign is encoded as %25, so a body holding "%0D%0A" decodes to those six
    // characters, not to a line break.
    QTest::newRow("percent, plus, equals")
        << QStringLiteral("100% + 1 = 2") << QStringLiteral("%0D%0A")
        << to + QStringLiteral("?subject=100%25%20%2B%201%20%3D%202&body=%250D%250A");
    QTest::newRow("delimiters") << QStringLiteral("/;,:@!$'()*[]") << QString()
                                << to + QStringLiteral("?subject=%2F%3B%2C%3A%40%21%24%27%28%29%2A%5B%5D");
    QTest::newRow("LF in the body") << QString() << QStringLiteral("one\ntwo")
                                    << to + QStringLiteral("?body=one%0D%0Atwo");
    QTest::newRow("CR in the body") << QString() << QStringLiteral("one\rtwo")
                                    << to + QStringLiteral("?body=one%0D%0Atwo");
    QTest::newRow("CRLF in the body") << QString() << QStringLiteral("one\r\ntwo\r\n")
                                      << to + QStringLiteral("?body=one%0D%0Atwo%0D%0A");
    // "\n", "\r\n" and "\r" each count as one break, so the body gets three CRLFs between "a" and
    // "b".
    QTest::newRow("blank lines kept") << QString() << QStringLiteral("a\n\r\n\rb")
                                      << to + QStringLiteral("?body=a%0D%0A%0D%0A%0D%0Ab");
    // A subject is one line: its line breaks become spaces.
    QTest::newRow("line breaks in the subject")
        << QStringLiteral("a\r\nb\rc\nd") << QString() << to + QStringLiteral("?subject=a%20b%20c%20d");
    QTest::newRow("tab and control characters")
        << QStringLiteral("a\tb") << QStringLiteral("\x01") << to + QStringLiteral("?subject=a%09b&body=%01");
    // With neither subject nor body, nothing follows the address, not even "?".
    QTest::newRow("nothing to say") << QString() << QString() << to;
}

void TestReminderMail::mailtoEncodesEveryValueAsText()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, uri);

    // The address is fixed; only subject and body vary between rows.
    const QString built = ReminderMail::mailtoAddress(QStringLiteral("anna@partner.example"), subject, body);
    QCOMPARE(built, uri);

    // Read back as a URI, every value comes out as it went in, line breaks as CRLF in the body.
    const MailtoParts parts = split(built);
    // Only fields actually present are read back, so an empty subject or body is not checked here.
    for (const QString &field : parts.fields) {
        const QString name = field.section(u'=', 0, 0);
        // The built URI is plain ASCII after encoding, so toLatin1 loses nothing before decoding.
        const QString value = QUrl::fromPercentEncoding(field.section(u'=', 1).toLatin1());
        if (name == QLatin1String("subject")) {
            QString oneLine = subject;
            // CRLF is replaced first, so it gives one space, not two; the lone CR and LF left are
            // replaced next.
            oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
            QCOMPARE(value, oneLine);
        } else {
            // Any field that is not the subject must be the body.
            QCOMPARE(name, QStringLiteral("body"));
            QString lines = body;
            // Each break form becomes LF first, and then every LF becomes CRLF, the form the body
            // is sent in.
            lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            QCOMPARE(value, lines.replace(u'\n', QStringLiteral("\r\n")));
        }
    }
}

// Surrounding spaces are trimmed. ",", "@", "+" and ":" stay as written, while "?", "=", "#", "%",
// "&", ";", "/", inner spaces, line breaks and non-ASCII are encoded, so the address cannot add
// fields.
void TestReminderMail::mailtoAddressPart_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("plain") << QStringLiteral("anna@partner.example") << QStringLiteral("anna@partner.example");
    QTest::newRow("spaces around") << QStringLiteral("  anna@partner.example ")
                                   << QStringLiteral("anna@partner.example");
    QTest::newRow("two addresses") << QStringLiteral("a@x.example,b@y.example")
                                   << QStringLiteral("a@x.example,b@y.example");
    QTest::newRow("plus addressing") << QStringLiteral("anna+links@partner.example")
                                     << QStringLiteral("anna+links@partner.example");
    QTest::newRow("a field smuggled in") << QStringLiteral("anna@partner.example?bcc=evil@example.org")
                                         << QStringLiteral("anna@partner.example%3Fbcc%3Devil@example.org");
    QTest::newRow("hash, percent, ampersand, semicolon, slash")
        << QStringLiteral("a#b%c&d;e/f@x.example") << QStringLiteral("a%23b%25c%26d%3Be%2Ff@x.example");
    QTest::newRow("non-ASCII") << QStringLiteral("jörg@bücher.example")
                               << QStringLiteral("j%C3%B6rg@b%C3%BCcher.example");
    QTest::newRow("line break") << QStringLiteral("anna@partner.example\r\nBcc: evil@example.org")
                                << QStringLiteral("anna@partner.example%0D%0ABcc:%20evil@example.org");
    // An empty address yields "mailto:" directly followed by "?subject=S".
    QTest::newRow("empty") << QString() << QString();
}

void TestReminderMail::mailtoAddressPart()
{
    QFETCH(QString, address);
    QFETCH(QString, encoded);

    // A fixed subject of "S" and an empty body keep the rest of the URI predictable, so only the
    // address part varies.
    QCOMPARE(ReminderMail::mailtoAddress(address, QStringLiteral("S"), QString()),
        QStringLiteral("mailto:") + encoded + QStringLiteral("?subject=S"));
}

// Values come from the register and from partners' pages: whatever they hold, the URI keeps one
// "?", one "&" between the two fields, no raw line break and no raw space, and the values read
// back unchanged.
void TestReminderMail::hostileValuesNeverAddHeaders_data()
{
    // Each row is placed in the {name} field of both subject and body before encoding.
    QTest::addColumn<QString>("value");

    QTest::newRow("header after CRLF") << QStringLiteral("x\r\nBcc: evil@example.org");
    QTest::newRow("header after LF") << QStringLiteral("x\nCc: evil@example.org");
    QTest::newRow("extra field") << QStringLiteral("x&bcc=evil@example.org&body=replaced");
    QTest::newRow("second query") << QStringLiteral("x?to=evil@example.org");
    QTest::newRow("fragment") << QStringLiteral("x#&cc=evil@example.org");
    QTest::newRow("pre-encoded break") << QStringLiteral("x%0D%0ABcc:%20evil@example.org");
    QTest::newRow("field in the value") << QStringLiteral("{contact}{name}");
}

void TestReminderMail::hostileValuesNeverAddHeaders()
{
    QFETCH(QString, value);

    // "contact" is filled with a harmless value, so any stray separator can only come from the
    // hostile value.
    const QHash<QString, QString> values{
        {QStringLiteral("name"), value}, {QStringLiteral("contact"), QStringLiteral("Anna")}};
    const QString subject = ReminderMail::fill(QStringLiteral("Link on {name}"), values);
    const QString body = ReminderMail::fill(QStringLiteral("Dear {contact},\n{name}\n"), values);
    const QString uri = ReminderMail::mailtoAddress(QStringLiteral("anna@partner.example"), subject, body);

    // Exactly one "?" and one "&" mean the value added no query and no field; any "?" or "&" it
    // held must be encoded.
    QCOMPARE(uri.count(u'?'), 1);
    QCOMPARE(uri.count(u'&'), 1);
    QVERIFY(!uri.contains(u'#'));
    // No raw CR, LF or space may survive into the URI.
    QVERIFY(!uri.contains(u'\r') && !uri.contains(u'\n') && !uri.contains(u' '));
    const MailtoParts parts = split(uri);
    QCOMPARE(parts.address, QStringLiteral("anna@partner.example"));
    QCOMPARE(parts.fields.size(), 2);
    QVERIFY(parts.fields.at(0).startsWith(QLatin1String("subject=")));
    QVERIFY(parts.fields.at(1).startsWith(QLatin1String("body=")));
    QString oneLine = value;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    // mid(8) skips "subject=", and the subject read back has its line breaks turned into spaces;
    // no row holds a lone CR.
    QCOMPARE(QUrl::fromPercentEncoding(parts.fields.at(0).mid(8).toLatin1()), QStringLiteral("Link on ") + oneLine);
    QString lines = value;
    // Every break becomes CRLF in the body, as in the encoding table above.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    // mid(5) skips "body=". The "{contact}{name}" row comes back as written, showing that fill did
    // not expand fields inside a value.
    QCOMPARE(QUrl::fromPercentEncoding(parts.fields.at(1).mid(5).toLatin1()),
        QStringLiteral("Dear Anna,\r\n") + lines + QStringLiteral("\r\n"));
}

// Only an exact, case-sensitive known name between single braces is replaced. "{Name}", "{ name
// }", "{}" and an unclosed "{name" stay literal, and "{{name}}" keeps its outer braces:
// "{Partner}".
void TestReminderMail::fillReplacesKnownFieldsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filled");

    QTest::newRow("every field")
        << QStringLiteral("{name}|{url}|{contact}|{result}|{missingSince}")
        << QStringLiteral("Partner|http://partner.example/links.htm|Anna|The link is missing|12 Dec 2026");
    QTest::newRow("twice and adjacent") << QStringLiteral("{name}{name} {contact}")
                                        << QStringLiteral("PartnerPartner Anna");
    QTest::newRow("unknown fields stay") << QStringLiteral("{Name} {phone} {name}")
                                         << QStringLiteral("{Name} {phone} Partner");
    QTest::newRow("braces that are no field")
        << QStringLiteral("{ name } {} {{name}} {name") << QStringLiteral("{ name } {} {Partner} {name");
    QTest::newRow("no fields") << QStringLiteral("Hello,\nthanks") << QStringLiteral("Hello,\nthanks");
    QTest::newRow("empty value") << QStringLiteral("[{empty}]") << QStringLiteral("[]");
    // A value is text: fields in it are not filled in turn.
    QTest::newRow("field inside a value") << QStringLiteral("{braces}") << QStringLiteral("{contact}");
}

void TestReminderMail::fillReplacesKnownFieldsOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, filled);

    // "empty" maps to a null QString and replaces its marker with nothing; "braces" holds a field
    // marker that must stay text once inserted.
    const QHash<QString, QString> values{
        {QStringLiteral("name"), QStringLiteral("Partner")},
        {QStringLiteral("url"), QStringLiteral("http://partner.example/links.htm")},
        {QStringLiteral("contact"), QStringLiteral("Anna")},
        {QStringLiteral("result"), QStringLiteral("The link is missing")},
        {QStringLiteral("missingSince"), QStringLiteral("12 Dec 2026")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("braces"), QStringLiteral("{contact}")},
    };
    QCOMPARE(ReminderMail::fill(text, values), filled);
}

void TestReminderMail::siteValuesFromTheHistory_data()
{
    // picture is converted with ResultPicture(picture) when the values are built.
    QTest::addColumn<int>("picture"); // the register's ImageIndex
    QTest::addColumn<QList<LinkCheckEntry>>("newestFirst");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("missingSince");

    // All history entries are placed on or a few days before this day, newest first.
    const QDate day(2026, 12, 14);
    // With no history the result comes from the picture: 0, 1 and 5 give different words, and
    // missingSince stays empty.
    QTest::newRow("never checked") << 0 << QList<LinkCheckEntry>() << QStringLiteral("Not checked yet") << QString();
    QTest::newRow("no history, picture missing")
        << 1 << QList<LinkCheckEntry>() << QStringLiteral("The link is missing") << QString();
    QTest::newRow("no history, Bad URL") << 5 << QList<LinkCheckEntry>() << QStringLiteral("The page could not be read")
                                         << QString();
    QTest::newRow("found") << 0 << QList<LinkCheckEntry>{entry(day, ResultPicture::BothFound)}
                           << QStringLiteral("The link was found") << QString();
    QTest::newRow("not in the agreed form")
        << 2 << QList<LinkCheckEntry>{entry(day, ResultPicture::OnlyMinimumFound)}
        << QStringLiteral("The link was found, but not in the agreed form") << QString();
    // The three newest entries are not BothFound and the fourth is. The missingSince row expects
    // the day of the oldest of those three, two days before the newest, even though two of them
    // are NotJudged.
    QTest::newRow("missing for three checks")
        << 2
        << QList<LinkCheckEntry>{entry(day, ResultPicture::NeitherFound, LinkStanding::DoesNotCount),
               entry(day.addDays(-1), ResultPicture::MinimumNotFound, LinkStanding::NotJudged),
               entry(day.addDays(-2), ResultPicture::NeitherFound, LinkStanding::NotJudged),
               entry(day.addDays(-3), ResultPicture::BothFound)}
        << QString() // the reasons' words, below
        << QStringLiteral("12 Dec 2026");
    // A fetch failure's text appears in parentheses in the result, and the single entry's own day
    // is the missing-since date.
    LinkCheckEntry failed = entry(day, ResultPicture::MinimumNotFound, LinkStanding::NotJudged);
    failed.failure = QStringLiteral("Could not connect to the server");
    QTest::newRow("page not fetched") << 2 << QList<LinkCheckEntry>{failed}
                                      << QStringLiteral(
                                             "The page could not be fetched (Could not connect to the server)")
                                      << QStringLiteral("14 Dec 2026");
}

void TestReminderMail::siteValuesFromTheHistory()
{
    QFETCH(int, picture);
    QFETCH(QList<LinkCheckEntry>, newestFirst);
    QFETCH(QString, result);
    QFETCH(QString, missingSince);

    // The DoesNotCount row has no fixed result text: the newest entry is given the LinkMissing
    // fault here, and its described qualities, joined with "; ", become the expected result.
    if (!newestFirst.isEmpty() && newestFirst.first().quality.standing == LinkStanding::DoesNotCount) {
        newestFirst.first().quality.faults = LinkFault::LinkMissing;
        result = describeQuality(newestFirst.first().quality).join(QStringLiteral("; "));
        // A non-empty expectation keeps the comparison from passing on two empty strings.
        QVERIFY(!result.isEmpty());
    }
    const QHash<QString, QString> values
        = ReminderMail::siteValues(QStringLiteral("Partner"), QStringLiteral("http://partner.example/links.htm"),
            QStringLiteral("Anna"), ResultPicture(picture), newestFirst);
    QCOMPARE(values.value(QStringLiteral("name")), QStringLiteral("Partner"));
    QCOMPARE(values.value(QStringLiteral("url")), QStringLiteral("http://partner.example/links.htm"));
    QCOMPARE(values.value(QStringLiteral("contact")), QStringLiteral("Anna"));
    QCOMPARE(values.value(QStringLiteral("result")), result);
    QCOMPARE(values.value(QStringLiteral("missingSince")), missingSince);
    // Every field the dialog lists has a value.
    QStringList names;
    // fields() lists the fields the dialog offers, and siteValues must supply exactly those keys,
    // no more and no fewer.
    for (const ReminderMail::Field &field : ReminderMail::fields())
        names << field.name;
    // QHash keys come in no set order, so both lists are sorted before comparing.
    QStringList keys = values.keys();
    keys.sort();
    names.sort();
    QCOMPARE(keys, names);
}

void TestReminderMail::templateIsKeptAndReadBack()
{
    // UserSettingsFile provides a settings file with a comment line and one key; its bytes are
    // read before the save, to show afterwards that saving the template leaves them alone.
    const UserSettingsFile settings("[CheckRun]\n# the user's own words\nTransfersAtOnce=4\n");
    QFile settingsFile(CheckRunSettings::filePath());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settingsFile.readAll();
    settingsFile.close();

    // Before any save, load returns an empty template.
    QVERIFY(ReminderMail::load().isEmpty());
    const ReminderTemplate reminder{QStringLiteral("Our link on {name} = gone?"),
        QStringLiteral("Dear {contact},\r\n\nour link on {url}; \"quoted\" \\ and Grüße;\n\n[Reminder]\nBody=x\n")};
    QVERIFY(ReminderMail::save(reminder));

    const ReminderTemplate back = ReminderMail::load();
    QCOMPARE(back.subject, reminder.subject);
    QCOMPARE(back.body, reminder.body);
    // The template goes to its own file at ReminderMail::filePath, not into the settings file.
    QVERIFY(QFile::exists(ReminderMail::filePath()));
    // The settings file the user edits by hand is not touched.
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QCOMPARE(settingsFile.readAll(), settingsBefore);
    settingsFile.close();

    // Emptied, the template is gone: the envelope opens a plain message again.
    QVERIFY(ReminderMail::save({QStringLiteral("  "), QStringLiteral("\n")}));
    QVERIFY(ReminderMail::load().isEmpty());
}

void TestReminderMail::unwritableTemplateIsReported()
{
    // An empty settings file; only the template's path matters here.
    const UserSettingsFile settings("");
    // A folder where the file should be: nothing can be written there, whoever runs the test.
    QVERIFY(QDir().mkpath(ReminderMail::filePath()));
    // save reports failure instead of succeeding silently when the file cannot be written.
    QVERIFY(!ReminderMail::save({QStringLiteral("Subject"), QStringLiteral("Body")}));
    // A failed save leaves nothing to load.
    QVERIFY(ReminderMail::load().isEmpty());
}

PELLWICK_TEST_GUILESS_MAIN(TestReminderMail)
#include "tst_remindermail.moc"
