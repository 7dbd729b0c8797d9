/*
 * Builds a small register in a temporary folder, stores per-run history entries beside it, and
 * asks makeCheckReport for the report of one run. The tests then give that report to
 * writeCheckReport and read the file back. JSON is read with Qt's parser, CSV with a strict reader
 * of its own, HTML with a tag scanner and QTextDocument, and the chart with QSvgRenderer.
 * OpenRegister must write and open the register before add stores entries, and the report must be
 * made after the entries it should see. RunScenario fixes a three-run history that most tests
 * share. ReadOnlyFolder and a tiny mounted file system make the write fail for the tests that
 * check the earlier report survives.
 */
#include "core/check/LinkHistory.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/report/CheckReport.h"
#include "harness/TestMain.h"
#include "platform/Errors.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

// The report of a check run, made from a real register file with its history and written in each
// of its formats, then read back: the totals, the changes since the previous check, a row for every
// site, hostile values that stay text, the chart as an SVG renderer draws it, and a failed write that
// leaves the earlier report whole.

namespace {

// Values another program (or a hostile partner page) may have put in the register or the history.
const QString HostileName
    = QStringLiteral("=HYPERLINK(\"http://x\")<script>alert('n')</script>\r\n\"M\u00fcller & S\u00f8n\" \u2713");
// Starts with a letter, so unlike the other hostile values the CSV keeps it with no apostrophe in
// front, and the test expects it back unchanged.
const QString HostileUrl = QStringLiteral("javascript:alert(1)\"><script>x</script>");
// Starts with '-', a character the CSV must guard with an apostrophe, and holds a bare line break
// that a CSV reader must keep inside quotes.
const QString HostileAnchor = QStringLiteral("-2+3 <img src=x onerror=alert(1)> \"quoted\"\nnext line \u65e5\u672c");
// Starts with '@', another character the CSV must guard.
const QString HostileFinalUrl = QStringLiteral("@http://example.com/?a=1&b=<2>'");
// Starts with '<', so it can only land on the page as text if the page escapes it.
const QString HostileFailure = QStringLiteral("<b>refused</b> & \"closed\"");

// The address is made from the lower-cased name, so each site's address differs. The picture is
// stored through storedValue into imageIndex. An empty lastFound leaves the date unset, which the
// JSON shows as null and the CSV as an empty field.
SiteRow site(const QString &name, ResultPicture picture = ResultPicture::NotChecked, const QDate &lastFound = {})
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("http://%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.imageIndex = storedValue(picture);
    row.added = QDate(2026, 1, 1);
    row.lastFound = lastFound;
    return row;
}

// Gives the hostile name and address a found picture, so both reach the output of every format.
SiteRow hostileSite()
{
    SiteRow row = site(HostileName, ResultPicture::BothFound, QDate(2026, 12, 3));
    row.url = HostileUrl;
    return row;
}

// Turns a run id into a UTC time on that day of the month at the given hour. The tests compare the
// run times in recentRuns against it, so run ids must stay within a month's days.
QDateTime at(int day, int hour = 3)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::UTC);
}

// dir is declared first, so it is removed last, after the register object that uses its files is
// destroyed. messages is declared before siteRegister, which takes it in its constructor.
struct OpenRegister
{
    // The files must exist before open is called; the folder is given with a trailing separator.
    explicit OpenRegister(const QList<SiteRow> &rows)
    {
        RegisterFiles::write(dir.path(), rows);
        siteRegister = std::make_unique<SiteRegister>(messages);
        siteRegister->open(dir.path() + QLatin1Char('/'));
    }

    // Looks the name up as the table's key and returns the row id the table is then positioned on,
    // or -1 when no row has that name. It moves the shared table's position as it goes.
    qint64 rowOf(const QString &name) const
    {
        Table &table = *siteRegister->table();
        return table.findKey(name) ? table.rowId() : -1;
    }

    // An entry as a run stores it.
    void add(const QString &name, qint64 runId, ResultPicture picture, LinkStanding standing = LinkStanding::NotJudged,
        const std::function<void(LinkCheckEntry &)> &more = {})
    {
        LinkCheckEntry entry;
        entry.siteRow = rowOf(name);
        // A name not in the register fails the test here and returns before anything is appended.
        QVERIFY2(entry.siteRow >= 0, qPrintable(name));
        entry.runId = runId;
        // The run id doubles as the day, so run n is stamped at 03:00 UTC on day n.
        entry.checkedAt = at(int(runId), 3);
        entry.picture = picture;
        entry.quality.standing = standing;
        // A judged entry carries no not-judged reason; callers that want another reason set it
        // through more.
        entry.quality.notJudged
            = standing == LinkStanding::NotJudged ? NotJudgedReason::NotChecked : NotJudgedReason::None;
        entry.quality.target = QStringLiteral("http://mysite.com/");
        // Only a missing link that does not count gets the missing-link fault, as beta's run 3
        // entry does; other faults are set through more.
        if (standing == LinkStanding::DoesNotCount && picture == ResultPicture::NeitherFound)
            entry.quality.faults = LinkFault::LinkMissing;
        entry.httpStatus = 200;
        entry.finalUrl = QStringLiteral("https://%1/final").arg(name.toLower());
        // more runs last, so it can override any field set above, such as clearing finalUrl or
        // setting a failure.
        if (more)
            more(entry);
        // Appended straight to the register's history, which makeCheckReport reads later.
        history().append(entry);
    }

    LinkHistory &history() const { return siteRegister->history(); }
    Table &table() const { return *siteRegister->table(); }

    QTemporaryDir dir;
    RecordingMessages messages;
    std::unique_ptr<SiteRegister> siteRegister;
};

// The register of the main case: two runs before, then run 3, which checks every site but zeta.
struct RunScenario
{
    // The sites are given in the order the report must list them, with the hostile name first.
    // zeta keeps a found picture although run 3 skips it, so it must show as not checked.
    RunScenario() :
        reg({hostileSite(), site(QStringLiteral("alpha"), ResultPicture::BothFound, QDate(2026, 12, 3)),
            site(QStringLiteral("beta"), ResultPicture::NeitherFound, QDate(2026, 12, 1)),
            site(QStringLiteral("delta"), ResultPicture::BothFound, QDate(2026, 12, 3)),
            site(QStringLiteral("epsilon"), ResultPicture::MinimumNotFound),
            site(QStringLiteral("eta"), ResultPicture::BothFound, QDate(2026, 12, 3)),
            site(QStringLiteral("gamma"), ResultPicture::OnlyMinimumFound, QDate(2026, 12, 3)),
            site(QStringLiteral("zeta"), ResultPicture::BothFound, QDate(2026, 12, 1))})
    {
        // Run 1.
        reg.add(QStringLiteral("alpha"), 1, ResultPicture::BothFound, LinkStanding::Counts);
        // beta counted in run 1, which makes its run 3 result a change.
        reg.add(QStringLiteral("beta"), 1, ResultPicture::BothFound, LinkStanding::Counts);
        // gamma found nothing in run 1, so its minimum-only result in run 3 makes it newly found.
        reg.add(QStringLiteral("gamma"), 1, ResultPicture::NeitherFound, LinkStanding::DoesNotCount);
        reg.add(QStringLiteral("delta"), 1, ResultPicture::BothFound, LinkStanding::Counts);
        reg.add(QStringLiteral("zeta"), 1, ResultPicture::BothFound, LinkStanding::Counts);
        // Run 2 checked alpha alone.
        reg.add(QStringLiteral("alpha"), 2, ResultPicture::BothFound, LinkStanding::Counts);
        // Run 3.
        reg.add(QStringLiteral("alpha"), 3, ResultPicture::BothFound, LinkStanding::Counts);
        // beta is missing now after counting in run 1, so it is newly missing and its standing
        // before is Counts.
        reg.add(QStringLiteral("beta"), 3, ResultPicture::NeitherFound, LinkStanding::DoesNotCount);
        reg.add(QStringLiteral("gamma"), 3, ResultPicture::OnlyMinimumFound, LinkStanding::Counts);
        // delta's link is still found but is now nofollow, so it stops counting without being
        // missing.
        reg.add(QStringLiteral("delta"), 3, ResultPicture::BothFound, LinkStanding::DoesNotCount,
            [](LinkCheckEntry &entry) {
                entry.quality.faults = LinkFault::Nofollow;
                entry.quality.rel = QStringLiteral("nofollow");
            });
        // The fetch failed: no status and no final address, which the CSV shows as empty fields
        // and the JSON as a null finalUrl.
        reg.add(QStringLiteral("epsilon"), 3, ResultPicture::MinimumNotFound, LinkStanding::NotJudged,
            [](LinkCheckEntry &entry) {
                entry.quality.notJudged = NotJudgedReason::FetchFailed;
                entry.failure = HostileFailure;
                entry.httpStatus = 0;
                entry.finalUrl.clear();
            });
        // eta has no earlier entry and its picture before is NotChecked, so its first result is no
        // change.
        reg.add(QStringLiteral("eta"), 3, ResultPicture::BothFound, LinkStanding::Counts);
        // The hostile site has no earlier entry either, so its nofollow link does not make it stop
        // counting.
        reg.add(HostileName, 3, ResultPicture::BothFound, LinkStanding::DoesNotCount, [](LinkCheckEntry &entry) {
            entry.quality.faults = LinkFault::Nofollow;
            entry.quality.rel = QStringLiteral("nofollow");
            entry.quality.anchorText = HostileAnchor;
            entry.finalUrl = HostileFinalUrl;
        });
    }

    CheckReport make() const
    {
        // The pictures the register showed before run 3: alpha's was cleared since (the history
        // knows better); epsilon's history holds nothing older, so its picture before counts.
        QHash<qint64, ResultPicture> before;
        // The map is keyed by register row id, so rowOf must find each name.
        before.insert(reg.rowOf(QStringLiteral("alpha")), ResultPicture::NotChecked);
        before.insert(reg.rowOf(QStringLiteral("epsilon")), ResultPicture::MinimumFound);
        before.insert(reg.rowOf(QStringLiteral("eta")), ResultPicture::NotChecked);
        // Run 3 is the run reported; the entries of runs 1 and 2 supply the earlier results that
        // the changes and the chart are worked from.
        return makeCheckReport(reg.table(), reg.history(), before, 3);
    }

    OpenRegister reg;
};

// The hostile name, beginning with '=', comes before the lower-case names in the report's order.
const QStringList NamesInOrder{HostileName, QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("delta"),
    QStringLiteral("epsilon"), QStringLiteral("eta"), QStringLiteral("gamma"), QStringLiteral("zeta")};

QStringList namesOf(const QList<const ReportedSite *> &sites)
{
    QStringList names;
    for (const ReportedSite *site : sites)
        names << site->name;
    return names;
}

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// content instead of failing here.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RFC 4180 read strictly: every record ends in CRLF, quotes only around whole fields, a quote in
// a quoted field doubled. Fails the test on anything else.
QList<QStringList> parseCsv(const QString &text, bool *ok)
{
    *ok = false;
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Each pass reads one field, quoted or bare, then needs a comma or CRLF after it. For example,
    // "a""b",c followed by CRLF gives the record a"b and c.
    while (i < n) {
        if (text.at(i) == u'"') {
            ++i;
            for (;;) {
                // Text ending inside a quoted field is rejected.
                if (i >= n)
                    return {};
                if (text.at(i) == u'"') {
                    // A doubled quote is one quote in the value; a single quote closes the field.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Anything else, CR and LF included, is kept as part of the quoted value.
                field += text.at(i++);
            }
        } else {
            // A bare field runs to the next comma, CR or LF, and may hold no quote.
            while (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                if (text.at(i) == u'"')
                    return {};
                field += text.at(i++);
            }
        }
        if (i < n && text.at(i) == u',') {
            record << field;
            field.clear();
            ++i;
            continue;
        }
        // Only CR followed by LF ends a record, so a last record without CRLF is rejected.
        if (i + 1 < n && text.at(i) == u'\r' && text.at(i + 1) == u'\n') {
            record << field;
            field.clear();
            records << record;
            record.clear();
            i += 2;
            continue;
        }
        return {}; // a bare CR or LF, text after a closing quote, or no CRLF at the end
    }
    *ok = true;
    // Empty text passes with no records.
    return records;
}

// What the page must show for a value: the value with the five characters escaped.
QString escapedForPage(const QString &text)
{
    // The ampersand is replaced first, so the ampersands of the entities added after it are not
    // escaped again. For example, <b> & becomes &lt;b&gt; &amp;.
    QString out = text;
    out.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'"', QLatin1String("&quot;"))
        .replace(u'\'', QLatin1String("&#39;"));
    return out;
}

// Every tag on the page is one of the report's own, with only the report's own attributes: a value
// that broke out of its text or its attribute would show as another tag or attribute.
void verifyOnlyOwnMarkup(const QString &html)
{
    // Names are compared lower-cased, so the sets hold lower-case names only; viewBox is matched
    // as viewbox.
    static const QSet<QString> tags{"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "div",
        "span", "table", "thead", "tbody", "tr", "th", "td", "ul", "li", "svg", "line", "text", "g", "rect"};
    static const QSet<QString> attributes{"lang", "charset", "class", "xmlns", "width", "height", "viewbox", "role",
        "aria-label", "font-family", "font-size", "x1", "y1", "x2", "y2", "stroke", "x", "y", "text-anchor", "fill",
        "id"};
    // An attribute is whitespace, a name and a double-quoted value holding no quote and no '<'. An
    // unquoted or single-quoted value stops the match, and the check for the tag's end then fails.
    static const QRegularExpression attribute(QStringLiteral("^\\s+([A-Za-z][A-Za-z0-9-]*)=\"([^\"<]*)\""));
    qsizetype i = 0;
    int tagsSeen = 0;
    // Only '<' is looked for: a value escaped for the page holds none, so every one found opens a
    // real tag.
    while ((i = html.indexOf(u'<', i)) >= 0) {
        if (html.mid(i, 15) == QLatin1String("<!DOCTYPE html>")) {
            i += 15;
            continue;
        }
        qsizetype j = i + 1;
        // A closing tag is checked by the same name list.
        if (j < html.size() && html.at(j) == u'/')
            ++j;
        qsizetype k = j;
        while (k < html.size() && html.at(k).isLetterOrNumber())
            ++k;
        // A '<' followed by anything but letters or digits gives an empty name, which is not in
        // the set.
        const QString name = html.mid(j, k - j).toLower();
        QVERIFY2(
            tags.contains(name), qPrintable(QStringLiteral("unexpected tag at %1: %2").arg(i).arg(html.mid(i, 60))));
        // The attributes, up to the tag's end.
        for (;;) {
            // Each attribute is matched within the next 400 characters.
            const QRegularExpressionMatch match = attribute.match(html.mid(k, 400));
            if (!match.hasMatch())
                break;
            QVERIFY2(attributes.contains(match.captured(1).toLower()),
                qPrintable(QStringLiteral("unexpected attribute: ") + match.captured(1)));
            k += match.capturedLength(0);
        }
        if (html.mid(k, 2) == QLatin1String("/>"))
            k += 2;
        else {
            QVERIFY2(html.mid(k, 1) == QLatin1String(">"), qPrintable(html.mid(i, 80)));
            ++k;
        }
        ++tagsSeen;
        // The content of an opening style tag is CSS, not markup, so it is checked on its own and
        // skipped. The scan resumes at its closing tag, which is then read as a tag.
        if (name == QLatin1String("style") && html.at(i + 1) != u'/') {
            const qsizetype end = html.indexOf(QLatin1String("</style>"), k);
            QVERIFY(end > 0);
            const QString style = html.mid(k, end - k);
            QVERIFY(!style.contains(u'<'));
            // Nothing fetched from the style either.
            QVERIFY(!style.contains(QLatin1String("url("), Qt::CaseInsensitive));
            QVERIFY(!style.contains(QLatin1String("@import"), Qt::CaseInsensitive));
            k = end;
        }
        i = k;
    }
    // More than 20 tags shows the scan went through a whole page, not a fragment.
    QVERIFY(tagsSeen > 20);
    // No script, and (by the attributes allowed) nothing fetched and nothing linked.
    QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
}

QString chartOf(const QString &html)
{
    const qsizetype start = html.indexOf(QLatin1String("<svg"));
    const qsizetype end = html.indexOf(QLatin1String("</svg>"));
    // Takes the first svg element, from <svg to the end of </svg>, whose six characters the +6
    // takes in. The result is empty when either mark is missing or they are out of order.
    return start >= 0 && end > start ? html.mid(start, end + 6 - start) : QString();
}

// Makes a folder that no file can be created in, also for root (whom folder permissions do not
// stop), and undoes it when it goes.
class ReadOnlyFolder
{
public:
    // Root gets the immutable attribute through chattr; others lose the folder's write permission.
    // made tells whether that step worked.
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path))
    {
        if (::geteuid() == 0)
            m_made = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
        else
            m_made = QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Restores in either case, even when the constructor's step failed, so the temporary folder
    // can be removed afterwards.
    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
};

} // namespace

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies rows to
// the slot of the same name.
class TestCheckReport : public QObject
{
    Q_OBJECT

private slots:
    void totalsAndChanges();
    void noChangesAndNoHistory();
    void runsChartedAreTheLastOnes();
    void jsonReadsBack();
    void csvReadsBack();
    void htmlKeepsValuesText();
    void chartDrawsTheRuns();
    void suffixChoosesTheFormat_data();
    void suffixChoosesTheFormat();
    void unknownSuffixIsRefused();
    void failedWriteLeavesEarlierReport();
    void fullDiskLeavesEarlierReport();
};

void TestCheckReport::totalsAndChanges()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QCOMPARE(report.runId, 3);
    // registerFile is the absolute path of the register's file in the temporary folder.
    QCOMPARE(report.registerFile, QFileInfo(scenario.reg.dir.filePath(SiteSchema::FileName)).absoluteFilePath());
    QStringList names;
    for (const ReportedSite &site : report.sites)
        names << site.name;
    QCOMPARE(names, NamesInOrder);

    // Every site but zeta was checked in run 3.
    QCOMPARE(report.checked(), 7);
    // gamma, found at the minimum only, counts among the found as well as in minimumOnly.
    QCOMPARE(report.found(), 5); // the hostile one, alpha, delta, eta, gamma
    QCOMPARE(report.minimumOnly(), 1); // gamma
    QCOMPARE(report.missing(), 1); // beta
    QCOMPARE(report.failed(), 1); // epsilon
    // Links still there that do not count; beta's link has gone, which is counted as missing.
    QCOMPARE(report.doesNotCount(), 2); // the hostile one, delta

    // beta from the history; epsilon, which the history knows nothing older of, from its picture
    // before the run. alpha's cleared picture does not count against the history; eta's first
    // result is no change.
    QCOMPARE(namesOf(report.newlyMissing()), QStringList({"beta", "epsilon"}));
    QCOMPARE(namesOf(report.newlyFound()), QStringList({"gamma"}));
    QCOMPARE(namesOf(report.stoppedCounting()), QStringList({"delta"}));

    // Index 7 is zeta, last in name order; 4 is epsilon, 6 is gamma, 2 is beta and 0 is the
    // hostile site.
    const ReportedSite &zeta = report.sites.at(7);
    QVERIFY(!zeta.checked);
    QCOMPARE(resultInWords(zeta), QStringLiteral("not checked"));
    QCOMPARE(zeta.lastFound, QDate(2026, 12, 1));
    const ReportedSite &epsilon = report.sites.at(4);
    QCOMPARE(resultInWords(epsilon), QStringLiteral("page failed: ") + HostileFailure);
    // The picture passed in for epsilon is kept on the site.
    QCOMPARE(epsilon.pictureBefore, ResultPicture::MinimumFound);
    QCOMPARE(resultInWords(report.sites.at(6)), QStringLiteral("minimum only"));
    QCOMPARE(resultInWords(report.sites.at(2)), QStringLiteral("missing"));
    QCOMPARE(report.sites.at(2).standingBefore, LinkStanding::Counts);
    QCOMPARE(report.sites.at(0).url, HostileUrl);
    QCOMPARE(report.sites.at(0).quality.anchorText, HostileAnchor);
    QCOMPARE(report.sites.at(0).finalUrl, HostileFinalUrl);

    QCOMPARE(report.recentRuns.size(), 3);
    // Run 1 found alpha, beta, delta and zeta and missed gamma. Run 2 found alpha alone. Run 3
    // found five and counts beta and the failed epsilon as its 2 missing, although the summary
    // keeps failed apart from missing.
    const QList<std::tuple<qint64, int, int>> runs{{1, 4, 1}, {2, 1, 0}, {3, 5, 2}};
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QCOMPARE(report.recentRuns.at(i).runId, std::get<0>(runs.at(i)));
        QCOMPARE(report.recentRuns.at(i).found, std::get<1>(runs.at(i)));
        QCOMPARE(report.recentRuns.at(i).missing, std::get<2>(runs.at(i)));
        QCOMPARE(report.recentRuns.at(i).at, at(int(std::get<0>(runs.at(i)))));
    }
}

void TestCheckReport::noChangesAndNoHistory()
{
    // A run that stored nothing, over a register whose history is empty: nothing checked, nothing
    // changed, no runs to chart; every site is there all the same.
    OpenRegister reg({site(QStringLiteral("one"), ResultPicture::BothFound), site(QStringLiteral("two"))});
    // Run id 0, no entries and an empty before map: both sites are listed, and none is checked.
    const CheckReport empty = makeCheckReport(reg.table(), reg.history(), {}, 0);
    QCOMPARE(empty.sites.size(), 2);
    QCOMPARE(empty.checked(), 0);
    QVERIFY(empty.recentRuns.isEmpty());
    QVERIFY(empty.newlyMissing().isEmpty() && empty.newlyFound().isEmpty() && empty.stoppedCounting().isEmpty());

    // Two runs with the same outcome: checked, and no changes.
    reg.add(QStringLiteral("one"), 1, ResultPicture::BothFound, LinkStanding::Counts);
    // two is missing in both runs, which is no change, since changes compare with the previous
    // result.
    reg.add(QStringLiteral("two"), 1, ResultPicture::NeitherFound, LinkStanding::DoesNotCount);
    reg.add(QStringLiteral("one"), 2, ResultPicture::BothFound, LinkStanding::Counts);
    reg.add(QStringLiteral("two"), 2, ResultPicture::NeitherFound, LinkStanding::DoesNotCount);
    // Only run 2 is reported; run 1 supplies its previous results.
    const CheckReport same = makeCheckReport(reg.table(), reg.history(), {}, 2);
    QCOMPARE(same.checked(), 2);
    QCOMPARE(same.found(), 1);
    QCOMPARE(same.missing(), 1);
    QVERIFY(same.newlyMissing().isEmpty() && same.newlyFound().isEmpty() && same.stoppedCounting().isEmpty());

    QTemporaryDir out;
    const QString page = out.filePath(QStringLiteral("same.html"));
    writeCheckReport(same, page);
    const QString html = QString::fromUtf8(contents(page));
    // With no changes the page shows a single paragraph instead of the change lists.
    QVERIFY(html.contains(QLatin1String("<p>No changes</p>")));
    QVERIFY(!html.contains(QLatin1String("Newly missing")));
    // Writes to the same path again, replacing the page of the second report.
    writeCheckReport(empty, page);
    QVERIFY(QString::fromUtf8(contents(page)).contains(QLatin1String("The history holds no check runs yet.")));
}

void TestCheckReport::runsChartedAreTheLastOnes()
{
    OpenRegister reg({site(QStringLiteral("one")), site(QStringLiteral("two"))});
    // Five more runs than the chart holds, so the first five must be dropped.
    const int runs = CheckReport::RunsCharted + 5;
    for (int run = 1; run <= runs; ++run) {
        // one is found on odd runs and missing on even ones; two is always MinimumNotFound, which
        // the chart counts as missing.
        reg.add(QStringLiteral("one"), run, run % 2 ? ResultPicture::BothFound : ResultPicture::NeitherFound);
        reg.add(QStringLiteral("two"), run, ResultPicture::MinimumNotFound);
    }
    const CheckReport report = makeCheckReport(reg.table(), reg.history(), {}, runs);
    QCOMPARE(report.recentRuns.size(), CheckReport::RunsCharted);
    // The first run charted is runs minus RunsCharted plus 1, that is 6.
    QCOMPARE(report.recentRuns.first().runId, 6);
    QCOMPARE(report.recentRuns.last().runId, runs);
    for (const ReportedRun &run : report.recentRuns) {
        QCOMPARE(run.found, run.runId % 2 ? 1 : 0);
        QCOMPARE(run.missing, run.runId % 2 ? 1 : 2);
    }
    // A report of an earlier run ends with that run.
    const CheckReport earlier = makeCheckReport(reg.table(), reg.history(), {}, 10);
    QCOMPARE(earlier.recentRuns.size(), 10);
    QCOMPARE(earlier.recentRuns.last().runId, 10);
}

void TestCheckReport::jsonReadsBack()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.json"));
    writeCheckReport(report, path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents(path), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = document.object();
    QCOMPARE(root.value("runId").toInteger(), 3);
    // madeAt is written in ISO form.
    QCOMPARE(root.value("madeAt").toString(), report.madeAt.toString(Qt::ISODate));
    const QJsonObject summary = root.value("summary").toObject();
    QCOMPARE(summary.value("checked").toInt(), 7);
    QCOMPARE(summary.value("found").toInt(), 5);
    QCOMPARE(summary.value("minimumOnly").toInt(), 1);
    QCOMPARE(summary.value("missing").toInt(), 1);
    QCOMPARE(summary.value("failed").toInt(), 1);
    QCOMPARE(summary.value("doesNotCount").toInt(), 2);
    const QJsonObject changes = root.value("changes").toObject();
    QCOMPARE(changes.value("newlyMissing").toVariant().toStringList(), QStringList({"beta", "epsilon"}));
    QCOMPARE(changes.value("newlyFound").toVariant().toStringList(), QStringList({"gamma"}));
    QCOMPARE(changes.value("stoppedCounting").toVariant().toStringList(), QStringList({"delta"}));
    QCOMPARE(root.value("recentRuns").toArray().size(), 3);
    // The last run charted is run 3, with its 5 found.
    QCOMPARE(root.value("recentRuns").toArray().last().toObject().value("found").toInt(), 5);

    const QJsonArray sites = root.value("sites").toArray();
    QCOMPARE(sites.size(), NamesInOrder.size());
    for (qsizetype i = 0; i < sites.size(); ++i)
        QCOMPARE(sites.at(i).toObject().value("name").toString(), NamesInOrder.at(i));
    // The hostile values come back exactly as they went in.
    const QJsonObject hostile = sites.at(0).toObject();
    QCOMPARE(hostile.value("url").toString(), HostileUrl);
    QCOMPARE(hostile.value("anchorText").toString(), HostileAnchor);
    QCOMPARE(hostile.value("finalUrl").toString(), HostileFinalUrl);
    QCOMPARE(hostile.value("standing").toString(), QStringLiteral("does-not-count"));
    QCOMPARE(hostile.value("faults").toVariant().toStringList(), QStringList({"nofollow"}));
    QCOMPARE(hostile.value("reasons").toVariant().toStringList(), describeQuality(report.sites.at(0).quality));
    const QJsonObject epsilon = sites.at(4).toObject();
    QCOMPARE(epsilon.value("failure").toString(), HostileFailure);
    QCOMPARE(epsilon.value("result").toString(), QStringLiteral("page failed: ") + HostileFailure);
    // epsilon's cleared final address is written as null.
    QVERIFY(epsilon.value("finalUrl").isNull());
    // Each site's changes are words; epsilon and beta both read newly missing.
    QCOMPARE(epsilon.value("changes").toVariant().toStringList(), QStringList({"newly missing"}));
    QCOMPARE(sites.at(2).toObject().value("changes").toVariant().toStringList(),
        QStringList({"newly missing"}));
    const QJsonObject zeta = sites.at(7).toObject();
    QCOMPARE(zeta.value("checked").toBool(), false);
    QCOMPARE(zeta.value("lastFound").toString(), QStringLiteral("2026-12-01"));
    // epsilon's register row has no last-found date, written as null.
    QCOMPARE(sites.at(4).toObject().value("lastFound").type(), QJsonValue::Null);
}

void TestCheckReport::csvReadsBack()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.csv"));
    writeCheckReport(report, path);
    const QByteArray bytes = contents(path);
    // The file starts with the UTF-8 byte order mark, which is cut off before parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    bool ok = false;
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)), &ok);
    QVERIFY2(ok, "not RFC 4180");
    // One header record and one record for each site.
    QCOMPARE(records.size(), 1 + NamesInOrder.size());
    const QStringList header{"Name", "Page address", "Result", "Link quality", "Reasons", "Fault codes", "Anchor text",
        "HTTP status", "Final address", "Last found", "Changes"};
    QCOMPARE(records.first(), header);
    for (qsizetype i = 1; i < records.size(); ++i)
        QCOMPARE(records.at(i).size(), header.size());

    // Text a spreadsheet would run as a formula starts with an apostrophe; the rest is as it was,
    // quotes, commas and line breaks included.
    const QStringList hostile = records.at(1);
    // The name begins with '=', so it gets an apostrophe; the address begins with a letter and is
    // left alone.
    QCOMPARE(hostile.at(0), QLatin1Char('\'') + HostileName);
    QCOMPARE(hostile.at(1), HostileUrl);
    QCOMPARE(hostile.at(2), QStringLiteral("found"));
    QCOMPARE(hostile.at(3), QStringLiteral("does not count"));
    QCOMPARE(hostile.at(4), describeQuality(report.sites.at(0).quality).join(QLatin1String("; ")));
    QCOMPARE(hostile.at(5), QStringLiteral("nofollow"));
    // The anchor starts with '-' and the final address with '@', so both are guarded too; their
    // line breaks and quotes survive inside quoted fields.
    QCOMPARE(hostile.at(6), QLatin1Char('\'') + HostileAnchor);
    QCOMPARE(hostile.at(7), QStringLiteral("200"));
    QCOMPARE(hostile.at(8), QLatin1Char('\'') + HostileFinalUrl);
    QCOMPARE(hostile.at(9), QStringLiteral("2026-12-03"));
    // No field anywhere may start with a character a spreadsheet would read as a formula or a
    // control.
    for (const QStringList &record : records) {
        for (const QString &field : record)
            QVERIFY2(field.isEmpty() || !QStringLiteral("=+-@\t\r").contains(field.front()), qPrintable(field));
    }

    // Record i holds site i - 1, since record 0 is the header: 3 is beta, 5 epsilon, 7 gamma, 8
    // zeta.
    QCOMPARE(records.at(3).at(0), QStringLiteral("beta"));
    QCOMPARE(records.at(3).at(2), QStringLiteral("missing"));
    QCOMPARE(records.at(3).at(10), QStringLiteral("newly missing"));
    QCOMPARE(records.at(5).at(2), QStringLiteral("page failed: ") + HostileFailure);
    // epsilon's HTTP status of 0 is written as an empty field, not as 0.
    QCOMPARE(records.at(5).at(7), QString());
    QCOMPARE(records.at(5).at(9), QString());
    QCOMPARE(records.at(7).at(2), QStringLiteral("minimum only"));
    QCOMPARE(records.at(7).at(10), QStringLiteral("newly found"));
    QCOMPARE(records.at(8).at(2), QStringLiteral("not checked"));
}

void TestCheckReport::htmlKeepsValuesText()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.html"));
    writeCheckReport(report, path);
    const QString html = QString::fromUtf8(contents(path));
    verifyOnlyOwnMarkup(html);
    // The checks after this would only repeat a markup failure, so the test stops here.
    if (QTest::currentTestFailed())
        return;

    // Each value appears escaped, so the page holds its text, not its markup.
    for (const QString &value : {HostileName, HostileUrl, HostileAnchor, HostileFinalUrl, HostileFailure})
        QVERIFY2(html.contains(escapedForPage(value)), qPrintable(value));
    QVERIFY(html.contains(QLatin1String("<title>Link check, ") + report.madeAt.toString("yyyy-MM-dd HH:mm")
        + QLatin1String(" UTC: ") + escapedForPage(QDir::toNativeSeparators(report.registerFile))
        + QLatin1String("</title>")));
    // The summary: checked, found, minimum only, missing, failed, does not count.
    QVERIFY(html.contains(QLatin1String("<tr><td>7</td><td>5</td><td>1</td><td>1</td><td>1</td><td>2</td></tr>")));
    QVERIFY(html.contains(QLatin1String("<h3>Newly missing (2)</h3>")));
    QVERIFY(html.contains(QLatin1String("<li>beta &#8212; missing</li>")));
    // The change lists give each name with its result, in the page's own layout of lines.
    QVERIFY(html.contains(QLatin1String("<h3>Newly found (1)</h3>\n<ul>\n<li>gamma &#8212; minimum only</li>")));
    QVERIFY(html.contains(QLatin1String("<h3>Stopped counting (1)</h3>")));

    // What a reader sees: the page's own text engine reads the values back as they were, one row a
    // site in name order.
    QTextDocument document;
    document.setHtml(html);
    const QString shown = document.toPlainText();
    QVERIFY(shown.contains(QStringLiteral("<script>alert('n')</script>")));
    QVERIFY(shown.contains(QStringLiteral("\"M\u00fcller & S\u00f8n\" \u2713")));
    QVERIFY(shown.contains(QStringLiteral("page failed: <b>refused</b> & \"closed\"")));
    // Names must follow the Sites heading in order, each ending a line, and each one must be found
    // strictly after the one before. The hostile name is skipped, as its own line break splits it
    // in the plain text.
    qsizetype last = shown.indexOf(QStringLiteral("Sites"));
    for (const QString &name : NamesInOrder.mid(1)) {
        const qsizetype at = shown.indexOf(name + u'\n', last);
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
}

void TestCheckReport::chartDrawsTheRuns()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.html"));
    writeCheckReport(report, path);
    const QString html = QString::fromUtf8(contents(path));
    const QString chart = chartOf(html);
    QVERIFY(!chart.isEmpty());

    QSvgRenderer renderer(chart.toUtf8());
    QVERIFY(renderer.isValid());
    // The image has the chart's own size, so element bounds fall straight onto its pixels.
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Each run's bars: green for found, red stacked on it for missing, their heights in proportion
    // to the counts, drawn where the chart says they are.
    const QColor found(0x2d, 0xa4, 0x4e);
    const QColor missing(0xcf, 0x22, 0x2e);
    double unit = 0; // height of one site
    for (const ReportedRun &run : report.recentRuns) {
        for (const auto &[count, colour, part] :
            {std::tuple(run.found, found, "found"), std::tuple(run.missing, missing, "missing")}) {
            const QString id = QStringLiteral("run-%1-%2").arg(run.runId).arg(QLatin1String(part));
            // A bar element exists exactly when its count is above 0; run 2, for example, has no
            // missing bar.
            QCOMPARE(renderer.elementExists(id), count > 0);
            if (count == 0)
                continue;
            const QRectF bounds = renderer.boundsOnElement(id);
            // The first bar drawn sets the height of one site. If run 1's found bar of 4 is 40
            // high, the unit is 10, and run 3's found bar of 5 must then be 50 within half a
            // pixel.
            if (unit == 0)
                unit = bounds.height() / count;
            QVERIFY2(qAbs(bounds.height() - unit * count) < 0.5, qPrintable(id));
            // The bar's middle pixel must show its colour.
            QCOMPARE(image.pixelColor(bounds.center().toPoint()), colour);
        }
        // SVG y grows downward, so a missing bar stacked on the found bar ends no lower than the
        // found bar's top.
        if (run.found > 0 && run.missing > 0)
            QVERIFY(renderer.boundsOnElement(QStringLiteral("run-%1-missing").arg(run.runId)).bottom()
                <= renderer.boundsOnElement(QStringLiteral("run-%1-found").arg(run.runId)).top() + 0.5);
    }
    // A unit above 5 keeps even a one-site bar clearly drawn.
    QVERIFY(unit > 5);

    // Set PELLWICK_GRAB_DIR to look at the page: Qt's text engine draws the page, and the SVG
    // renderer the chart in its place.
    if (!qEnvironmentVariableIsEmpty("PELLWICK_GRAB_DIR")) {
        const QDir grab(qEnvironmentVariable("PELLWICK_GRAB_DIR"));
        image.save(grab.filePath(QStringLiteral("report-chart.png")));
        QTextDocument document;
        // The rendered chart is given to the document as an image resource named chart, and the
        // svg element is swapped for an img that points to it.
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart")), image);
        QString page = html;
        page.replace(chart, QStringLiteral("<img src=\"chart\">"));
        document.setHtml(page);
        document.setTextWidth(1100);
        QImage drawn(document.size().toSize(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        document.drawContents(&painter);
        painter.end();
        drawn.save(grab.filePath(QStringLiteral("report-page.png")));
    }
}

void TestCheckReport::suffixChoosesTheFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("html") << "report.html" << QByteArray("<!DOCTYPE html>");
    // Suffixes match in any case.
    QTest::newRow("HTML in capitals") << "REPORT.HTML" << QByteArray("<!DOCTYPE html>");
    QTest::newRow("csv") << "report.csv" << QByteArray("\xEF\xBB\xBFName,");
    QTest::newRow("Csv mixed") << "report.Csv" << QByteArray("\xEF\xBB\xBFName,");
    QTest::newRow("json") << "report.json" << QByteArray("{");
    // Only the file name's suffix counts, not the dots in the folder's name; the folder is made
    // first by mkpath.
    QTest::newRow("dots in the folder") << "a.json.d/report.JSON" << QByteArray("{");
}

void TestCheckReport::suffixChoosesTheFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    OpenRegister reg({site(QStringLiteral("one"))});
    QTemporaryDir out;
    const QString path = out.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    writeCheckReport(makeCheckReport(reg.table(), reg.history(), {}, 0), path);
    // Each format is told by its first bytes: the doctype, the byte order mark and the header, or
    // a JSON object.
    QVERIFY2(contents(path).startsWith(start), contents(path).left(40).constData());
    // Nothing staged is left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList(QFileInfo(path).fileName()));
}

void TestCheckReport::unknownSuffixIsRefused()
{
    OpenRegister reg({site(QStringLiteral("one"))});
    const CheckReport report = makeCheckReport(reg.table(), reg.history(), {}, 0);
    QTemporaryDir out;
    // report.html.bak ends in .bak and report. has an empty suffix; both are refused like .txt and
    // a name with no suffix.
    for (const QString &name : {QStringLiteral("report.txt"), QStringLiteral("report"),
             QStringLiteral("report.html.bak"), QStringLiteral("report.")}) {
        const QString path = out.filePath(name);
        try {
            // The call must throw before anything is created.
            writeCheckReport(report, path);
            QFAIL(qPrintable(QStringLiteral("written: ") + name));
        } catch (const PlatformError &error) {
            QCOMPARE(error.message(),
                QStringLiteral("The report's file name must end in .html, .csv or .json: ")
                    + QDir::toNativeSeparators(path));
        }
        QVERIFY(!QFileInfo::exists(path));
    }
    // Hidden files are listed too, so no staged file may be left either.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCheckReport::failedWriteLeavesEarlierReport()
{
    RunScenario scenario;
    const CheckReport report = scenario.make();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.html"));
    const QByteArray earlier("<!DOCTYPE html>\n<p>yesterday's report</p>\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    {
        // Scoped, so the folder takes files again before the checks that follow.
        ReadOnlyFolder readOnly(out.path());
        if (!readOnly.made())
            QSKIP("the folder cannot be made read-only here (running as root without chattr)");
        try {
            // The earlier file is left writable and only the folder refuses new files, yet the
            // write must fail and leave that file as it was.
            writeCheckReport(report, path);
            QFAIL("written into a folder that takes no new file");
        } catch (const PlatformError &error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("The report could not be written to ") + QDir::toNativeSeparators(path) + ": "),
                qPrintable(error.message()));
        }
    }
    QCOMPARE(contents(path), earlier);
    // No staged file may be left beside the earlier report.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("report.html")));
    // Once the folder takes files again, the report replaces the earlier one.
    writeCheckReport(report, path);
    QVERIFY(contents(path).contains("Link check, "));
}

void TestCheckReport::fullDiskLeavesEarlierReport()
{
    // A report larger than the room left on the disk: the write fails part way through.
    OpenRegister reg({site(QStringLiteral("one"))});
    reg.add(QStringLiteral("one"), 1, ResultPicture::BothFound, LinkStanding::Counts,
        [](LinkCheckEntry &entry) { entry.quality.anchorText = QString(200 * 1024, u'a'); });
    const CheckReport report = makeCheckReport(reg.table(), reg.history(), {}, 1);

    QTemporaryDir out;
    const QString small = out.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    // Mounting needs privileges; without them the test is skipped.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700")
        != 0)
        QSKIP("a small file system cannot be mounted here");
    // Declared after out, so at scope end the guard runs first and detaches the mount before the
    // temporary folder is removed.
    const auto unmount = qScopeGuard([&small] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
    for (const QString &name :
        {QStringLiteral("report.html"), QStringLiteral("report.csv"), QStringLiteral("report.json")}) {
        const QString path = QDir(small).filePath(name);
        const QByteArray earlier = "yesterday's " + name.toUtf8();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
        }
        // Each format must fail part way, throw PlatformError, and leave the earlier file and no
        // other.
        QVERIFY_THROWS_EXCEPTION(PlatformError, writeCheckReport(report, path));
        QCOMPARE(contents(path), earlier);
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList(name));
        // Removing the earlier file gives the next format the same room to fail in.
        QVERIFY(QFile::remove(path));
    }
}

PELLWICK_TEST_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
