/*
 * Checks stripTags and matchPage against hand-made tables and against slow reference versions
 * written here. stripTagsByRepeatedDeletion removes one tag per pass, and matchPageStepByStep runs
 * lower-casing, line-break removal, space removal and tag removal one after another over whole
 * strings. The tables pin named cases. stripTagsAgreesWithRepeatedDeletion tries every short text
 * over "a", "<" and ">". matchPageAgreesWithStepByStep compares seeded random inputs, each with
 * spaces kept and removed. visible makes failure messages readable, and pictures are compared as
 * the integers storedValue gives, so the "image" columns hold those integers.
 */
#include "core/check/PageMatch.h"
#include "harness/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>

// Strips tags the slow, literal way: take out the first tag (or a ">" standing before the first
// "<") and look again, until no "<" is left. stripTags must give exactly this in one pass.
static QString stripTagsByRepeatedDeletion(QString text)
{
    // Each pass removes at least one character, so the loop ends; it stops only when no "<" is
    // left, so any ">" standing after the last "<" survives.
    while (text.contains(QLatin1Char('<'))) {
        // Both searches start from the front on every pass, because a removal shifts everything
        // behind it.
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        // close == open cannot happen, since the two characters differ; close is -1 when no ">" is
        // left anywhere.
        const qsizetype close = text.indexOf(QLatin1Char('>'));
        // The first ">" lies after the first "<", so the tag runs from open to close inclusive: in
        // "a<b>c", open 1 and close 3 remove three characters, leaving "ac".
        if (close > open)
            text.remove(open, close - open + 1);
        else if (close >= 0)
            text.remove(close, 1);
        else
            text.truncate(open); // an unterminated tag takes the rest of the text
    }
    // Traced on "a<b<c>d>e": open 1, close 5 removes "<b<c>", leaving "ad>e", and with no "<" left
    // the loop ends there.
    return text;
}

// The documented steps of a page match, one after the other, each over the whole text.
static MatchResult matchPageStepByStep(
    const QString &page, const QString &minimumSource, const QString &preferredSource, bool removeSpaces)
{
    // The page and the minimum are lower-cased before anything is removed, while the preferred
    // code keeps its case until after removal.
    QString pageText = page.toLower();
    QString minimum = minimumSource.toLower();
    QString preferred = preferredSource;
    // The same removal runs over all three strings, in the same order.
    for (QString *text : {&pageText, &minimum, &preferred}) {
        // Line breaks are deleted, not turned into spaces, so "Example\r\nSite" becomes
        // "ExampleSite" and does not contain "example site".
        text->remove(QLatin1Char('\r'));
        text->remove(QLatin1Char('\n'));
        // Spaces go first and tags second, and only when removeSpaces is set; tabs and other white
        // space are never removed here.
        if (removeSpaces) {
            text->remove(QLatin1Char(' '));
            *text = stripTagsByRepeatedDeletion(*text);
        }
    }
    // Lower-casing after removal matters: a CR or a tag taken out can join two surrogate halves
    // into one character whose lower case differs from theirs.
    preferred = preferred.toLower();
    // The page is lower-cased a second time for the same reason, while the minimum is lowered only
    // before removal.
    pageText = pageText.toLower();

    // Both found flags and the picture are filled below; MatchResult's own defaults are not relied
    // on.
    MatchResult result;
    // A string emptied by removal would be contained in any page, so emptiness is checked first
    // and counts as not found.
    result.minimumFound = !minimum.isEmpty() && pageText.contains(minimum);
    // For example, a preferred "<br>" with removeSpaces set strips to empty, so it is not found
    // even if the page holds "<br>".
    result.preferredFound = !preferred.isEmpty() && pageText.contains(preferred);
    // The branch uses preferredSource as given, not as stripped. A preferred of "\r\n\r\n" is
    // empty after removal yet still counts as code, giving OnlyMinimumFound rather than
    // MinimumFound when the minimum is found.
    if (result.preferredFound)
        result.picture = result.minimumFound ? ResultPicture::BothFound : ResultPicture::OnlyPreferredFound;
    else if (!preferredSource.isEmpty())
        result.picture = result.minimumFound ? ResultPicture::OnlyMinimumFound : ResultPicture::NeitherFound;
    else
        result.picture = result.minimumFound ? ResultPicture::MinimumFound : ResultPicture::MinimumNotFound;
    return result;
}

// Shows a generated text with its control characters and surrogate halves spelled out.
static QString visible(const QString &text)
{
    // Characters are copied one UTF-16 unit at a time.
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.isSurrogate())
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Each slot comes in a table-driven form or an exhaustive or random comparison with the reference
// helpers above.
class TestPageMatch : public QObject
{
    Q_OBJECT

private slots:
    void stripTags_data();
    void stripTags();
    // Covers every text up to nine characters, not just the hand-picked rows of stripTags.
    void stripTagsAgreesWithRepeatedDeletion();
    void matchPage_data();
    void matchPage();
    void outcome_data();
    void outcome();
    // Random inputs compared with matchPageStepByStep on every flag and the picture.
    void matchPageAgreesWithStepByStep();
};

// Rows cover a ">" before the first "<", which goes, a ">" after the last "<", which stays, and an
// unterminated "<", which takes the rest of the text.
void TestPageMatch::stripTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no markup") << "plain text, no markup"
                               << "plain text, no markup";
    QTest::newRow("one tag") << "a<b>c"
                             << "ac";
    QTest::newRow("link") << "<a href=\"http://www.example.com\">Example</a>"
                          << "Example";
    QTest::newRow("'>' after the last '<' stays") << "a<b>c>d"
                                                  << "ac>d";
    // Traced: ">" at 1 precedes "<" at 3, so it is removed alone ("xy<z>w"), and then "<z>" goes,
    // leaving "xyw".
    QTest::newRow("'>' before the first '<' goes") << "x>y<z>w"
                                                   << "xyw";
    QTest::newRow("several '>' before a '<'") << ">>a<b>"
                                              << "a";
    QTest::newRow("'>' without any '<' stays") << "a>b>c"
                                               << "a>b>c";
    QTest::newRow("nested-looking: first '>' ends the tag") << "a<b<c>d>e"
                                                            << "ad>e";
    // The first "<" at 0 and the first ">" at 3 bound "<<b>", so only the last ">" and "c" remain.
    QTest::newRow("doubled opening") << "<<b>>c"
                                     << ">c";
    QTest::newRow("empty tags") << "a<>b<>c"
                                << "abc";
    // With no ">" after it, everything from the "<" on is dropped.
    QTest::newRow("unterminated '<' drops the rest") << "keep<drop this"
                                                     << "keep";
    QTest::newRow("lone '<'") << "<"
                              << "";
    // The ">" is removed first as standing before the "<", and then "<c" is cut off as
    // unterminated.
    QTest::newRow("'>' then unterminated '<'") << "a>b<c"
                                               << "ab";
    QTest::newRow("tag, then unterminated '<'") << "a<i>b<c"
                                                << "ab";
    QTest::newRow("white space outside tags kept") << "a\t<x>\n b"
                                                   << "a\t\n b";
    QTest::newRow("comment") << "a<!-- note -->b"
                             << "ab";
    QTest::newRow("non-ASCII text") << QString::fromUtf8("<p>Café – été</p>") << QString::fromUtf8("Café – été");
}

// Each row is checked against both the function under test and the reference, so the table also
// pins down the reference that the exhaustive test trusts.
void TestPageMatch::stripTags()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading "::" names the free function, because this slot has the same name.
    QCOMPARE(::stripTags(text), expected);
    QCOMPARE(stripTagsByRepeatedDeletion(text), expected);
}

void TestPageMatch::stripTagsAgreesWithRepeatedDeletion()
{
    // Every text of up to 9 characters over "a", "<" and ">": each arrangement of the markup
    // characters that a page can hold, against the literal algorithm.
    const QChar alphabet[] = {QLatin1Char('a'), QLatin1Char('<'), QLatin1Char('>')};
    // Counts how many texts were compared, so a loop that silently skipped lengths would fail the
    // final check.
    int checked = 0;
    for (int length = 0; length <= 9; ++length) {
        // There are 3^length texts of each length; 3^9 is 19683, which fits easily in an int.
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= 3;
        for (int n = 0; n < combinations; ++n) {
            QString text;
            // n is written in base 3, lowest digit first: n = 5 at length 2 gives digits 2 then 1,
            // that is "><".
            for (int i = 0, rest = n; i < length; ++i, rest /= 3)
                text.append(alphabet[rest % 3]);
            const QString expected = stripTagsByRepeatedDeletion(text);
            const QString actual = ::stripTags(text);
            // QFAIL stops the slot at the first difference, naming the text and both results.
            if (actual != expected)
                QFAIL(qPrintable(
                    QStringLiteral("StripTags(\"%1\") gave \"%2\", expected \"%3\"").arg(text, actual, expected)));
            ++checked;
        }
    }
    // One text of length 0 plus 3 + 9 + ... + 19683 makes (3^10 - 1) / 2 = 29524.
    QCOMPARE(checked, 29524);
}

// image holds storedValue of the expected picture. By the outcome rows, 2 is both found, 3 only
// preferred, 4 only minimum with code, 1 neither with code, 7 minimum found without code and 6
// minimum not found without code.
void TestPageMatch::matchPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<bool>("removeSpaces");
    QTest::addColumn<bool>("minimumFound");
    QTest::addColumn<bool>("preferredFound");
    QTest::addColumn<int>("image");

    // The preferred code most rows use: a complete link whose text, once tags and spaces are
    // removed, is "examplesite".
    const QString link = QStringLiteral("<a href=\"http://www.example.com\">Example Site</a>");

    // Case
    QTest::newRow("minimum in capitals, page in small letters") << "visit www.example.com today"
                                                                << "WWW.EXAMPLE.COM"
                                                                << "" << false << true << false << 7;
    QTest::newRow("mixed-case minimum, page in capitals") << "VISIT WWW.EXAMPLE.COM TODAY"
                                                          << "Www.Example.Com"
                                                          << "" << false << true << false << 7;
    QTest::newRow("preferred in capitals, page in small letters")
        << "<p>" + link + "</p>"
        << "example.com"
        << "<A HREF=\"HTTP://WWW.EXAMPLE.COM\">EXAMPLE SITE</A>" << false << true << true << 2;
    QTest::newRow("case beyond ASCII") << QString::fromUtf8("<p>été à PARIS</p>") << QString::fromUtf8("ÉTÉ À paris")
                                       << "" << false << true << false << 7;
    // "İ" lower-cases to "i" plus a combining dot, two units, so the page text grows by one; the
    // minimum is written in that two-unit form.
    QTest::newRow("capital I with dot grows when lower-cased")
        << QString::fromUtf8("<p>İSTANBUL</p>") << QString::fromUtf8("i\u0307stanbul")
        << QString::fromUtf8("<p>İstanbul") << false << true << true << 2;
    // Lower-casing maps "ß" to itself, and "SS" in the page becomes "ss", so the preferred
    // "strasse strasse" is not in "strasse straße" while the minimum "straße" is.
    QTest::newRow("sharp s has no capital to fold to")
        << QString::fromUtf8("STRASSE Straße") << QString::fromUtf8("STRAßE") << "strasse strasse" << false << true
        << false << 4;
    // Lower-casing works on the whole pair: U+10400 lowers to U+10428, so page and minimum meet.
    QTest::newRow("character outside the BMP")
        << QString::fromUtf8("x\U00010400y") << QString::fromUtf8("X\U00010428Y") << "" << false << true << false << 7;
    // The halves of a surrogate pair that a CR or a tag keeps apart come together once it is
    // removed, and the character they make is lower-cased like any other.
    QTest::newRow("surrogate halves joined by removing a CR")
        << QStringView(u"x\xD801\r\xDC00y").toString() << QString::fromUtf8("x\U00010428y") << "" << false << true
        << false << 7;
    // Here removeSpaces is set, so the tag between the halves is stripped before the final
    // lower-casing.
    QTest::newRow("surrogate halves joined by removing a tag")
        << QStringView(u"x\xD801<b>\xDC00y").toString() << QString::fromUtf8("x\U00010428y") << "" << true << true
        << false << 7;
    // With tags stripped and case folded, the page gives "été" and the preferred gives "été", so
    // only the preferred matches.
    QTest::newRow("preferred case beyond ASCII, remove spaces")
        << QString::fromUtf8("<b>ÉTÉ</b>") << "zzz" << QString::fromUtf8("<i>été</i>") << true << false << true << 3;

    // Line breaks
    QTest::newRow("preferred typed over lines (CR LF), page on one line")
        << "<p>" + link + "</p>"
        << "example.com"
        << "<a href=\"http://www.example.com\">\r\nExample Site</a>" << false << true << true << 2;
    QTest::newRow("preferred on one line, page breaks it (LF)")
        << "<a href=\"http://www.example.com\">\nExample\n Site</a>"
        << "zzz" << link << false << false << true << 3;
    QTest::newRow("preferred on one line, page breaks it (CR)")
        << "<a href=\"http://www.example.com\">Example\r Site</a>"
        << "zzz" << link << false << false << true << 3;
    QTest::newRow("minimum typed over two lines") << "see www.example.com here"
                                                  << "www.example\r\n.com"
                                                  << "" << false << true << false << 7;
    // The page becomes "examplesite" while the minimum keeps its space, so nothing is found and,
    // with no code, the picture is 6.
    QTest::newRow("a line break does not stand for a space") << "Example\r\nSite"
                                                             << "Example Site"
                                                             << "" << false << false << false << 6;

    // Spaces
    QTest::newRow("spaces must match when not removed") << "<a href=\"http://www.example.com\">ExampleSite</a>"
                                                        << "example.com" << link << false << true << false << 4;
    // With spaces kept the double space must appear in the preferred code too; "zzz" also fails,
    // giving 1.
    QTest::newRow("extra page spaces prevent a match when not removed")
        << "<a  href=\"http://www.example.com\">Example Site</a>"
        << "zzz" << link << false << false << false << 1;
    QTest::newRow("spaces removed from both sides") << "<a href=\"http://www.example.com\">Example  Site</a>"
                                                    << "zzz"
                                                    << "Ex ample Site" << true << false << true << 3;
    QTest::newRow("minimum spaces removed too") << "the examplesite page"
                                                << "example site"
                                                << "" << true << true << false << 7;
    QTest::newRow("tab in page, space in preferred, spaces kept") << "Example\tSite"
                                                                  << "zzz"
                                                                  << "Example Site" << false << false << false << 1;
    // Removing spaces turns the preferred into "examplesite" but leaves the page's tab, so they
    // still differ.
    QTest::newRow("tab in page, space in preferred, spaces removed") << "Example\tSite"
                                                                     << "zzz"
                                                                     << "Example Site" << true << false << false << 1;
    QTest::newRow("tab on both sides still matches") << "Example\tSite"
                                                     << "example\tsite"
                                                     << "" << true << true << false << 7;
    // U+00A0 is neither a space nor a line break, so it stays on both sides and the minimum
    // without it is missing.
    QTest::newRow("non-breaking space is not a space") << QString::fromUtf8("Example\u00a0Site") << "ExampleSite"
                                                       << "" << true << false << false << 6;

    // Tags
    QTest::newRow("minimum only inside a tag, tags removed") << "<a href=\"http://www.example.com\">Click here</a>"
                                                             << "example.com"
                                                             << "" << true << false << false << 6;
    QTest::newRow("minimum only inside a tag, raw markup") << "<a href=\"http://www.example.com\">Click here</a>"
                                                           << "example.com"
                                                           << "" << false << true << false << 7;
    // Both sides strip to "examplesite": the page's other href, target attribute and extra spaces
    // vanish with the tags and spaces.
    QTest::newRow("complete link compared by its text")
        << "<li><a href=\"http://other.example.org\" target=_blank>Example   Site</a></li>"
        << "zzz" << link << true << false << true << 3;
    QTest::newRow("complete link's text must still match") << "<a href=\"http://www.example.com\">Another Site</a>"
                                                           << "zzz" << link << true << false << false << 1;
    QTest::newRow("minimum with markup compared by its text") << "<p>Example Site</p>"
                                                              << "<b>Example Site</b>"
                                                              << "" << true << true << false << 7;
    QTest::newRow("tag split over lines is still a tag") << "<a\r\nhref=\"x\">Example</a>"
                                                         << "example"
                                                         << "" << true << true << false << 7;
    // After spaces go the page is "<p>a>b", and stripping removes "<p>" only, so "a>b" remains to
    // be found.
    QTest::newRow("'>' after the last tag stays in the page") << "<p>a > b"
                                                              << "a>b"
                                                              << "" << true << true << false << 7;
    // The final "<a" has no ">", so everything from it on, the address included, is dropped.
    QTest::newRow("unterminated tag in the page hides the rest") << "<p>Example Site</p><a href=\"x\" www.example.com"
                                                                 << "example.com"
                                                                 << "" << true << false << false << 6;

    // Strings that end up empty are never found
    QTest::newRow("empty minimum") << "some page text"
                                   << ""
                                   << "page" << false << false << true << 3;
    QTest::newRow("minimum of line breaks only") << "some page text"
                                                 << "\r\n"
                                                 << "" << false << false << false << 6;
    // Compare with the next row: kept, a single space is found in "some page text"; removed, the
    // minimum is empty and not found.
    QTest::newRow("minimum of spaces only, spaces removed") << "some page text"
                                                            << "   "
                                                            << "" << true << false << false << 6;
    QTest::newRow("minimum of spaces only, spaces kept") << "some page text"
                                                         << " "
                                                         << "" << false << true << false << 7;
    // "<br>" strips to empty and is not found, yet the raw preferred is non-empty, so the picture
    // is 4 rather than 7.
    QTest::newRow("lone tag as preferred, minimum found") << "<p>example.com</p><br>"
                                                          << "example.com"
                                                          << "<br>" << true << true << false << 4;
    QTest::newRow("lone tag as preferred, minimum not found") << "<p>nothing here</p><br>"
                                                              << "example.com"
                                                              << "<br>" << true << false << false << 1;
    // With raw markup the literal "<br>" is in the page, so both are found.
    QTest::newRow("lone tag as preferred, raw markup") << "<p>example.com</p><br>"
                                                       << "example.com"
                                                       << "<br>" << false << true << true << 2;
    // Line breaks are always removed, so this preferred is empty but still counts as code.
    QTest::newRow("preferred of line breaks only") << "example.com"
                                                   << "example.com"
                                                   << "\r\n\r\n"
                                                   << false << true << false << 4;
    // The spaces empty the preferred, which still counts as code, so with nothing found the
    // picture is 1.
    QTest::newRow("preferred of spaces only, spaces removed") << "nothing"
                                                              << "example.com"
                                                              << "  " << true << false << false << 1;

    // Empty preferred code
    QTest::newRow("no preferred code, minimum found") << "www.example.com"
                                                      << "example.com"
                                                      << "" << true << true << false << 7;
    QTest::newRow("no preferred code, minimum not found") << "nothing"
                                                          << "example.com"
                                                          << "" << true << false << false << 6;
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

    // The real function must match the table directly; matchPageStepByStep is not consulted here.
    const MatchResult result = ::matchPage(page, minimum, preferred, removeSpaces);
    QCOMPARE(result.minimumFound, minimumFound);
    QCOMPARE(result.preferredFound, preferredFound);
    // storedValue turns the picture into the integer the table holds.
    QCOMPARE(storedValue(result.picture), image);
}

// Every one of the six pictures, on one fixed page, with the minimum and preferred chosen to be
// present or absent.
void TestPageMatch::outcome_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<int>("image");

    // Page "alpha beta": "alpha" and "beta" are found, "zzz" is not; an empty preferred code is
    // no code at all.
    QTest::newRow("both found") << "alpha"
                                << "beta" << 2;
    QTest::newRow("only preferred found") << "zzz"
                                          << "beta" << 3;
    QTest::newRow("only minimum found, has code") << "alpha"
                                                  << "zzz" << 4;
    QTest::newRow("only minimum found, no code") << "alpha"
                                                 << "" << 7;
    QTest::newRow("none found, has code") << "zzz"
                                          << "zzz" << 1;
    QTest::newRow("none found, no code") << "zzz"
                                         << "" << 6;
}

void TestPageMatch::outcome()
{
    QFETCH(QString, minimum);
    QFETCH(QString, preferred);
    QFETCH(int, image);

    // "alpha beta" still contains "alpha" and "beta" once its space is removed, so both settings
    // must give the same picture.
    for (const bool removeSpaces : {false, true}) {
        const MatchResult result = ::matchPage(QStringLiteral("alpha beta"), minimum, preferred, removeSpaces);
        QCOMPARE(storedValue(result.picture), image);
        // The expected flags follow from the strings: only "alpha" and "beta" occur in the page.
        QCOMPARE(result.minimumFound, minimum == QLatin1String("alpha"));
        QCOMPARE(result.preferredFound, preferred == QLatin1String("beta"));
    }
}

void TestPageMatch::matchPageAgreesWithStepByStep()
{
    // Pages drawn from pieces that each step treats specially: letters whose lower case is
    // another letter, a longer text or themselves, the characters removed, a tab (which stays),
    // markup and the halves of a surrogate pair (alone, they survive lower-casing untouched or
    // become U+FFFD, depending on what stands before them). Half the pages are ASCII only, the
    // other half draw from all pieces.
    const QString pieces[] = {
        QStringLiteral("a"),
        QStringLiteral("A"),
        QStringLiteral("z"),
        QStringLiteral("Z"),
        QStringLiteral("i"),
        QStringLiteral("I"),
        QStringLiteral("@"),
        QStringLiteral("["),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QStringLiteral("\t"),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral("<"),
        QStringLiteral(">"),
        // Beyond ASCII from here on
        QString::fromUtf8("É"),
        QString::fromUtf8("é"),
        QString::fromUtf8("İ"),
        QString::fromUtf8("\u0307"),
        QString::fromUtf8("ß"),
        QString::fromUtf8("Σ"),
        QString::fromUtf8("\U00010400"),
        QString(QChar(0xD801)),
        QString(QChar(0xDC00)),
    };
    // The number of pieces before the non-ASCII ones; drawing indices below it keeps a page pure
    // ASCII.
    const qsizetype asciiPieceCount = 15;
    const qsizetype pieceCount = std::size(pieces);
    // A fixed seed gives the same inputs on every run, so a failure reported by QFAIL can be
    // reproduced.
    QRandomGenerator random(20261213);
    // Captured by reference, so randomText sees the value set at the start of each round.
    bool asciiOnly = false;
    // Produces 0 to maxPieces pieces: bounded(maxPieces + 1) includes maxPieces, and 0 gives an
    // empty text.
    const auto randomText = [&](int maxPieces) {
        QString text;
        for (int n = random.bounded(maxPieces + 1); n > 0; --n)
            text += pieces[random.bounded(asciiOnly ? asciiPieceCount : pieceCount)];
        return text;
    };
    // A check string is either made of pieces too or taken out of the page with its case
    // changed here and there, so that matches are common.
    const auto checkString = [&](const QString &page) {
        // An empty page and one draw in three fall back to a fresh random string; a quarter of
        // those are empty, exercising the empty minimum and preferred rules.
        if (page.isEmpty() || random.bounded(3) == 0)
            return random.bounded(4) == 0 ? QString() : randomText(6);
        // from lies in [0, size), and the length in [1, size - from], so the cut is non-empty and
        // inside the page: size 10 and from 7 allow lengths 1 to 3.
        const qsizetype from = random.bounded(page.size());
        QString text = page.mid(from, random.bounded(page.size() - from) + 1);
        // Case is changed per UTF-16 unit, each with even odds, so the check string differs from
        // the page only in case.
        for (QChar &c : text) {
            if (random.bounded(2) == 0)
                c = c.toUpper();
        }
        return text;
    };

    int minimumFound = 0;
    int preferredFound = 0;
    const int rounds = 100000;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds use ASCII only, odd rounds draw from every piece.
        asciiOnly = round % 2 == 0;
        const QString page = randomText(30);
        const QString minimum = checkString(page);
        const QString preferred = checkString(page);
        // The same inputs run with spaces kept and removed, giving two comparisons a round.
        for (const bool removeSpaces : {false, true}) {
            const MatchResult expected = matchPageStepByStep(page, minimum, preferred, removeSpaces);
            const MatchResult actual = ::matchPage(page, minimum, preferred, removeSpaces);
            // All three results must agree; a picture that differs with equal flags still fails.
            if (actual.minimumFound != expected.minimumFound || actual.preferredFound != expected.preferredFound
                || actual.picture != expected.picture) {
                QFAIL(qPrintable(QStringLiteral("page \"%1\", minimum \"%2\", preferred \"%3\", remove spaces %4: "
                                                "got %5/%6/%7, expected %8/%9/%10")
                                     .arg(visible(page), visible(minimum), visible(preferred))
                                     .arg(removeSpaces)
                                     .arg(actual.minimumFound)
                                     .arg(actual.preferredFound)
                                     .arg(storedValue(actual.picture))
                                     .arg(expected.minimumFound)
                                     .arg(expected.preferredFound)
                                     .arg(storedValue(expected.picture))));
            }
            // Counted from the reference over 2 * rounds comparisons.
            minimumFound += expected.minimumFound;
            preferredFound += expected.preferredFound;
        }
    }
    // The inputs must reach both outcomes of each search, or the comparison proves little.
    QVERIFY(minimumFound > rounds / 10 && minimumFound < 2 * rounds - rounds / 10);
    QVERIFY(preferredFound > rounds / 10 && preferredFound < 2 * rounds - rounds / 10);
}

PELLWICK_TEST_GUILESS_MAIN(TestPageMatch)
#include "tst_pagematch.moc"
