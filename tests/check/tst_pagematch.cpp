#include "check/PageMatch.h"

#include <QTest>

// Strips tags the slow, literal way: take out the first tag (or a ">" standing before the first
// "<") and look again, until no "<" is left. StripTags must give exactly this in one pass.
static QString stripTagsByRepeatedDeletion(QString text)
{
    while (text.contains(QLatin1Char('<'))) {
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        const qsizetype close = text.indexOf(QLatin1Char('>'));
        if (close > open)
            text.remove(open, close - open + 1);
        else if (close >= 0)
            text.remove(close, 1);
        else
            text.truncate(open); // an unterminated tag takes the rest of the text
    }
    return text;
}

class TestPageMatch : public QObject
{
    Q_OBJECT

private slots:
    void stripTags_data();
    void stripTags();
    void stripTagsAgreesWithRepeatedDeletion();
    void matchPage_data();
    void matchPage();
    void outcome_data();
    void outcome();
};

void TestPageMatch::stripTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("no markup") << "plain text, no markup" << "plain text, no markup";
    QTest::newRow("one tag") << "a<b>c" << "ac";
    QTest::newRow("link") << "<a href=\"http://www.example.com\">Example</a>" << "Example";
    QTest::newRow("'>' after the last '<' stays") << "a<b>c>d" << "ac>d";
    QTest::newRow("'>' before the first '<' goes") << "x>y<z>w" << "xyw";
    QTest::newRow("several '>' before a '<'") << ">>a<b>" << "a";
    QTest::newRow("'>' without any '<' stays") << "a>b>c" << "a>b>c";
    QTest::newRow("nested-looking: first '>' ends the tag") << "a<b<c>d>e" << "ad>e";
    QTest::newRow("doubled opening") << "<<b>>c" << ">c";
    QTest::newRow("empty tags") << "a<>b<>c" << "abc";
    QTest::newRow("unterminated '<' drops the rest") << "keep<drop this" << "keep";
    QTest::newRow("lone '<'") << "<" << "";
    QTest::newRow("'>' then unterminated '<'") << "a>b<c" << "ab";
    QTest::newRow("tag, then unterminated '<'") << "a<i>b<c" << "ab";
    QTest::newRow("white space outside tags kept") << "a\t<x>\n b" << "a\t\n b";
    QTest::newRow("comment") << "a<!-- note -->b" << "ab";
    QTest::newRow("non-ASCII text") << QString::fromUtf8("<p>Café – été</p>") << QString::fromUtf8("Café – été");
}

void TestPageMatch::stripTags()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StripTags(text), expected);
    QCOMPARE(stripTagsByRepeatedDeletion(text), expected);
}

void TestPageMatch::stripTagsAgreesWithRepeatedDeletion()
{
    // Every text of up to 9 characters over "a", "<" and ">": each arrangement of the markup
    // characters that a page can hold, against the literal algorithm.
    const QChar alphabet[] = {QLatin1Char('a'), QLatin1Char('<'), QLatin1Char('>')};
    int checked = 0;
    for (int length = 0; length <= 9; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= 3;
        for (int n = 0; n < combinations; ++n) {
            QString text;
            for (int i = 0, rest = n; i < length; ++i, rest /= 3)
                text.append(alphabet[rest % 3]);
            const QString expected = stripTagsByRepeatedDeletion(text);
            const QString actual = StripTags(text);
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("StripTags(\"%1\") gave \"%2\", expected \"%3\"").arg(text, actual, expected)));
            ++checked;
        }
    }
    QCOMPARE(checked, 29524);
}

void TestPageMatch::matchPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<bool>("removeSpaces");
    QTest::addColumn<bool>("minimumFound");
    QTest::addColumn<bool>("preferredFound");
    QTest::addColumn<int>("image");

    const QString link = QStringLiteral("<a href=\"http://www.example.com\">Example Site</a>");

    // Case
    QTest::newRow("minimum in capitals, page in small letters")
        << "visit www.example.com today" << "WWW.EXAMPLE.COM" << "" << false << true << false << 7;
    QTest::newRow("mixed-case minimum, page in capitals")
        << "VISIT WWW.EXAMPLE.COM TODAY" << "Www.Example.Com" << "" << false << true << false << 7;
    QTest::newRow("preferred in capitals, page in small letters")
        << "<p>" + link + "</p>" << "example.com" << "<A HREF=\"HTTP://WWW.EXAMPLE.COM\">EXAMPLE SITE</A>"
        << false << true << true << 2;
    QTest::newRow("case beyond ASCII") << QString::fromUtf8("<p>été à PARIS</p>") << QString::fromUtf8("ÉTÉ À paris")
                                       << "" << false << true << false << 7;
    QTest::newRow("preferred case beyond ASCII, remove spaces")
        << QString::fromUtf8("<b>ÉTÉ</b>") << "zzz" << QString::fromUtf8("<i>été</i>") << true << false << true << 3;

    // Line breaks
    QTest::newRow("preferred typed over lines (CR LF), page on one line")
        << "<p>" + link + "</p>" << "example.com" << "<a href=\"http://www.example.com\">\r\nExample Site</a>"
        << false << true << true << 2;
    QTest::newRow("preferred on one line, page breaks it (LF)")
        << "<a href=\"http://www.example.com\">\nExample\n Site</a>" << "zzz" << link << false << false << true << 3;
    QTest::newRow("preferred on one line, page breaks it (CR)")
        << "<a href=\"http://www.example.com\">Example\r Site</a>" << "zzz" << link << false << false << true << 3;
    QTest::newRow("minimum typed over two lines")
        << "see www.example.com here" << "www.example\r\n.com" << "" << false << true << false << 7;
    QTest::newRow("a line break does not stand for a space")
        << "Example\r\nSite" << "Example Site" << "" << false << false << false << 6;

    // Spaces
    QTest::newRow("spaces must match when not removed")
        << "<a href=\"http://www.example.com\">ExampleSite</a>" << "example.com" << link << false << true << false << 4;
    QTest::newRow("extra page spaces prevent a match when not removed")
        << "<a  href=\"http://www.example.com\">Example Site</a>" << "zzz" << link << false << false << false << 1;
    QTest::newRow("spaces removed from both sides")
        << "<a href=\"http://www.example.com\">Example  Site</a>" << "zzz" << "Ex ample Site" << true << false << true << 3;
    QTest::newRow("minimum spaces removed too")
        << "the examplesite page" << "example site" << "" << true << true << false << 7;
    QTest::newRow("tab in page, space in preferred, spaces kept")
        << "Example\tSite" << "zzz" << "Example Site" << false << false << false << 1;
    QTest::newRow("tab in page, space in preferred, spaces removed")
        << "Example\tSite" << "zzz" << "Example Site" << true << false << false << 1;
    QTest::newRow("tab on both sides still matches")
        << "Example\tSite" << "example\tsite" << "" << true << true << false << 7;
    QTest::newRow("non-breaking space is not a space")
        << QString::fromUtf8("Example\u00a0Site") << "ExampleSite" << "" << true << false << false << 6;

    // Tags
    QTest::newRow("minimum only inside a tag, tags removed")
        << "<a href=\"http://www.example.com\">Click here</a>" << "example.com" << "" << true << false << false << 6;
    QTest::newRow("minimum only inside a tag, raw markup")
        << "<a href=\"http://www.example.com\">Click here</a>" << "example.com" << "" << false << true << false << 7;
    QTest::newRow("complete link compared by its text")
        << "<li><a href=\"http://other.example.org\" target=_blank>Example   Site</a></li>" << "zzz" << link
        << true << false << true << 3;
    QTest::newRow("complete link's text must still match")
        << "<a href=\"http://www.example.com\">Another Site</a>" << "zzz" << link << true << false << false << 1;
    QTest::newRow("minimum with markup compared by its text")
        << "<p>Example Site</p>" << "<b>Example Site</b>" << "" << true << true << false << 7;
    QTest::newRow("tag split over lines is still a tag")
        << "<a\r\nhref=\"x\">Example</a>" << "example" << "" << true << true << false << 7;
    QTest::newRow("'>' after the last tag stays in the page")
        << "<p>a > b" << "a>b" << "" << true << true << false << 7;
    QTest::newRow("unterminated tag in the page hides the rest")
        << "<p>Example Site</p><a href=\"x\" www.example.com" << "example.com" << "" << true << false << false << 6;

    // Strings that end up empty are never found
    QTest::newRow("empty minimum") << "some page text" << "" << "page" << false << false << true << 3;
    QTest::newRow("minimum of line breaks only") << "some page text" << "\r\n" << "" << false << false << false << 6;
    QTest::newRow("minimum of spaces only, spaces removed")
        << "some page text" << "   " << "" << true << false << false << 6;
    QTest::newRow("minimum of spaces only, spaces kept") << "some page text" << " " << "" << false << true << false << 7;
    QTest::newRow("lone tag as preferred, minimum found")
        << "<p>example.com</p><br>" << "example.com" << "<br>" << true << true << false << 4;
    QTest::newRow("lone tag as preferred, minimum not found")
        << "<p>nothing here</p><br>" << "example.com" << "<br>" << true << false << false << 1;
    QTest::newRow("lone tag as preferred, raw markup") << "<p>example.com</p><br>" << "example.com" << "<br>"
                                                       << false << true << true << 2;
    QTest::newRow("preferred of line breaks only") << "example.com" << "example.com" << "\r\n\r\n"
                                                   << false << true << false << 4;
    QTest::newRow("preferred of spaces only, spaces removed")
        << "nothing" << "example.com" << "  " << true << false << false << 1;

    // Empty preferred code
    QTest::newRow("no preferred code, minimum found") << "www.example.com" << "example.com" << "" << true << true << false << 7;
    QTest::newRow("no preferred code, minimum not found") << "nothing" << "example.com" << "" << true << false << false << 6;
}

void TestPageMatch::matchPage()
{
    QFETCH(QString, page);
    QFETCH(QString, minimum);
    QFETCH(QString, preferred);
    QFETCH(bool, removeSpaces);
    QFETCH(bool, minimumFound);
    QFETCH(bool, preferredFound);
    QFETCH(int, image);

    const MatchResult result = ::matchPage(page, minimum, preferred, removeSpaces);
    QCOMPARE(result.minimumFound, minimumFound);
    QCOMPARE(result.preferredFound, preferredFound);
    QCOMPARE(result.resultImage, image);
}

void TestPageMatch::outcome_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<int>("image");

    // Page "alpha beta": "alpha" and "beta" are found, "zzz" is not; an empty preferred code is
    // no code at all.
    QTest::newRow("both found") << "alpha" << "beta" << 2;
    QTest::newRow("only preferred found") << "zzz" << "beta" << 3;
    QTest::newRow("only minimum found, has code") << "alpha" << "zzz" << 4;
    QTest::newRow("only minimum found, no code") << "alpha" << "" << 7;
    QTest::newRow("none found, has code") << "zzz" << "zzz" << 1;
    QTest::newRow("none found, no code") << "zzz" << "" << 6;
}

void TestPageMatch::outcome()
{
    QFETCH(QString, minimum);
    QFETCH(QString, preferred);
    QFETCH(int, image);

    for (const bool removeSpaces : {false, true}) {
        const MatchResult result = ::matchPage(QStringLiteral("alpha beta"), minimum, preferred, removeSpaces);
        QCOMPARE(result.resultImage, image);
        QCOMPARE(result.minimumFound, minimum == QLatin1String("alpha"));
        QCOMPARE(result.preferredFound, preferred == QLatin1String("beta"));
    }
}

QTEST_GUILESS_MAIN(TestPageMatch)
#include "tst_pagematch.moc"
