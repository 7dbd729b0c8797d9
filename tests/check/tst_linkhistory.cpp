/*
 * Tests the check history kept beside the register's table, against a real register file in a
 * temporary folder. Each test builds an OpenRegister, which writes the rows with RegisterFiles,
 * then opens a SiteRegister on that folder and reaches the LinkHistory through it. The test
 * appends entries made by entry() and reads them back with entries, latestEntry, latestEntries,
 * latestEntriesBefore and runTotals. runOutside edits the file the way another program would, so
 * the register is closed first and reopened after. The since cases call linkSince and
 * describeSince on a list built in memory, with no register.
 */
#include "core/check/LinkHistory.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sqlite3.h>

// The history of every check beside the register's table: what an entry keeps, how many a site
// keeps, how it follows a site through a rename, a delete, Delete All and another program's delete,
// and "found since" / "missing since". A real register file in a temporary folder.

namespace {

// All sites share one URL and short check, so only the name tells them apart, and rowOf finds a
// site by that name.
SiteRow site(const QString &name)
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("example.com/links.htm");
    row.shortCheck = QStringLiteral("mysite.com");
    row.added = QDate(2026, 1, 1);
    return row;
}

// The status is always 200 and the run id defaults to 1. The tests vary the time, the picture and
// the run id.
LinkCheckEntry entry(qint64 row, const QDateTime &at, ResultPicture picture, qint64 runId = 1)
{
    LinkCheckEntry entry;
    entry.siteRow = row;
    entry.checkedAt = at;
    entry.runId = runId;
    entry.picture = picture;
    entry.httpStatus = 200;
    return entry;
}

// The year is fixed at 2026 and the time is in UTC, so checkedAt compares exactly after a round
// trip. runTotals passes hour 11 or 12 to order two entries made on one day.
QDateTime day(int month, int dayOfMonth, int hour = 12)
{
    return QDateTime(QDate(2026, month, dayOfMonth), QTime(hour, 0), Qt::UTC);
}

// Members are destroyed in reverse order: siteRegister goes first, then messages, then dir, so the
// register is closed before the temporary folder is removed. messages is built before
// siteRegister, which is given it.
struct OpenRegister
{
    explicit OpenRegister(const QList<SiteRow> &rows)
    {
        // The file has to exist before open, which is given the folder path with a trailing
        // separator.
        RegisterFiles::write(dir.path(), rows);
        siteRegister = std::make_unique<SiteRegister>(messages);
        siteRegister->open(dir.path() + QLatin1Char('/'));
    }

    // Returns -1 when no record has the name, and otherwise the table's row id after findKey.
    qint64 rowOf(const QString &name) const
    {
        Table &table = *siteRegister->table();
        if (!table.findKey(name))
            return -1;
        return table.rowId();
    }

    LinkHistory &history() const { return siteRegister->history(); }
    QString file() const { return dir.filePath(SiteSchema::FileName); }

    QTemporaryDir dir;
    RecordingMessages messages;
    std::unique_ptr<SiteRegister> siteRegister;
};

// Another program's SQL on the register's file, while the register is closed.
void runOutside(const QString &file, const char *sql)
{
    // QCOMPARE and QVERIFY2 here return only from this helper, not from the calling test.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // error is null on success, and its text is copied before sqlite3_free releases it. The
    // connection is closed before the verify, so a failure does not leave the file open.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

} // namespace

class TestLinkHistory : public QObject
{
    Q_OBJECT

private slots:
    void entryKeepsEverything();
    void keepsAtMostTheCap();
    void followsRenameAndDeletes();
    void anotherProgramsDeletesAndOrphans();
    void runIds();
    void entriesBeforeARun();
    void runTotals();
    void since_data();
    void since();
};

void TestLinkHistory::entryKeepsEverything()
{
    OpenRegister reg({site(QStringLiteral("alpha"))});
    const qint64 row = reg.rowOf(QStringLiteral("alpha"));
    LinkCheckEntry written = entry(row, day(12, 1), ResultPicture::OnlyMinimumFound, 7);
    written.quality.standing = LinkStanding::DoesNotCount;
    written.quality.faults = LinkFault::Nofollow | LinkFault::CanonicalElsewhere;
    written.quality.notJudged = NotJudgedReason::None;
    written.quality.target = QStringLiteral("mysite.com");
    written.quality.rel = QStringLiteral("NoFollow  sponsored");
    // Quotes, a newline and an SQL fragment must come back unchanged, and the table must still
    // hold its one record afterwards.
    written.quality.anchorText = QStringLiteral("My \"site\"\n'; DROP TABLE LinkCheck; --");
    written.quality.linksToTarget = 2;
    written.quality.outboundLinks = 140;
    written.quality.pageRobots = QStringLiteral("X-Robots-Tag: noindex");
    written.quality.robotsTxtRule = QStringLiteral("Disallow: /links (User-agent: *)");
    written.quality.canonical = QStringLiteral("http://elsewhere.example/");
    written.quality.otherAddress = QStringLiteral("http://mysite.com/other");
    written.httpStatus = 203;
    written.finalUrl = QStringLiteral("https://example.com/links.htm");
    written.changed = true;
    reg.history().append(written);

    const std::optional<LinkCheckEntry> latest = reg.history().latestEntry(row);
    QVERIFY(latest);
    QCOMPARE(latest->siteRow, row);
    QCOMPARE(latest->checkedAt, written.checkedAt);
    QCOMPARE(latest->runId, 7);
    QCOMPARE(latest->picture, ResultPicture::OnlyMinimumFound);
    QVERIFY(latest->quality == written.quality);
    QCOMPARE(latest->httpStatus, 203);
    QCOMPARE(latest->finalUrl, written.finalUrl);
    QVERIFY(latest->changed);
    QCOMPARE(reg.history().latestEntries().value(row).quality.anchorText, written.quality.anchorText);
    QCOMPARE(reg.siteRegister->table()->recordCount(), 1);
}

void TestLinkHistory::keepsAtMostTheCap()
{
    OpenRegister reg({site(QStringLiteral("alpha")), site(QStringLiteral("beta"))});
    const qint64 alpha = reg.rowOf(QStringLiteral("alpha"));
    const qint64 beta = reg.rowOf(QStringLiteral("beta"));
    for (int i = 1; i <= 6; ++i)
        reg.history().append(entry(alpha, day(11, i), ResultPicture::BothFound, i), 4);
    reg.history().append(entry(beta, day(11, 1), ResultPicture::NeitherFound), 4);

    const QList<LinkCheckEntry> kept = reg.history().entries(alpha);
    QCOMPARE(kept.size(), 4);
    QCOMPARE(kept.first().checkedAt, day(11, 6)); // newest first
    QCOMPARE(kept.last().checkedAt, day(11, 3));
    QCOMPARE(reg.history().latestEntry(alpha)->checkedAt, day(11, 6));
    QCOMPARE(reg.history().entries(beta).size(), 1);
    QCOMPARE(reg.history().latestEntries().size(), 2);
}

void TestLinkHistory::followsRenameAndDeletes()
{
    OpenRegister reg({site(QStringLiteral("alpha")), site(QStringLiteral("beta")), site(QStringLiteral("gamma"))});
    Table &table = *reg.siteRegister->table();
    const qint64 alpha = reg.rowOf(QStringLiteral("alpha"));
    const qint64 beta = reg.rowOf(QStringLiteral("beta"));
    reg.history().append(entry(alpha, day(12, 1), ResultPicture::BothFound));
    reg.history().append(entry(beta, day(12, 1), ResultPicture::NeitherFound));

    // A rename keeps the row id, and with it the history.
    QVERIFY(table.findKey(QStringLiteral("alpha")));
    // A rename goes through edit, setText and post. The history is keyed by row id, so the entries
    // stay with the renamed site.
    table.edit();
    table.setText(SiteSchema::Name, QStringLiteral("zeta"));
    table.post();
    QCOMPARE(reg.rowOf(QStringLiteral("zeta")), alpha);
    QCOMPARE(reg.history().entries(alpha).size(), 1);

    // A deleted site's history goes with it: a new site given its row id starts afresh.
    QVERIFY(table.findKey(QStringLiteral("beta")));
    table.remove();
    QVERIFY(reg.history().entries(beta).isEmpty());
    QVERIFY(!reg.history().latestEntry(beta));
    QCOMPARE(reg.history().latestEntries().keys(), QList<qint64>{alpha});

    // deleteAllSites asks the user before deleting, and the recorded Ok answer lets it go ahead.
    reg.messages.expect(UserMessage::Answer::Ok);
    QVERIFY(reg.siteRegister->deleteAllSites());
    QVERIFY(reg.history().latestEntries().isEmpty());
    QVERIFY(reg.history().entries(alpha).isEmpty());
}

void TestLinkHistory::anotherProgramsDeletesAndOrphans()
{
    OpenRegister reg({site(QStringLiteral("alpha")), site(QStringLiteral("beta"))});
    const qint64 alpha = reg.rowOf(QStringLiteral("alpha"));
    const qint64 beta = reg.rowOf(QStringLiteral("beta"));
    reg.history().append(entry(alpha, day(12, 1), ResultPicture::BothFound));
    reg.history().append(entry(beta, day(12, 1), ResultPicture::BothFound));
    // The register is closed before runOutside, which works on the file directly.
    reg.siteRegister->close();

    // Another program deletes through the trigger; another drops it and deletes behind its back.
    runOutside(reg.file(), "DELETE FROM LinkCheck WHERE Name = 'alpha'");
    // Dropping the trigger first leaves beta's entries orphaned. Reopening must still clear them
    // (checked in the lines after open) and put the trigger back, which the delete of delta then
    // relies on.
    runOutside(reg.file(), "DROP TRIGGER LinkHistoryFollowsDelete; DELETE FROM LinkCheck WHERE Name = 'beta'");
    runOutside(reg.file(), "INSERT INTO LinkCheck (Name, URL, ShortCheck) VALUES ('delta', 'x.com', 'y')");

    reg.siteRegister->open(reg.dir.path() + QLatin1Char('/'));
    QVERIFY(reg.history().latestEntries().isEmpty());
    QVERIFY(reg.history().entries(alpha).isEmpty());
    QVERIFY(reg.history().entries(beta).isEmpty());
    // The trigger is back for the next delete.
    const qint64 delta = reg.rowOf(QStringLiteral("delta"));
    reg.history().append(entry(delta, day(12, 2), ResultPicture::BothFound));
    QVERIFY(reg.siteRegister->table()->findKey(QStringLiteral("delta")));
    reg.siteRegister->table()->remove();
    QVERIFY(reg.history().entries(delta).isEmpty());
}

void TestLinkHistory::runIds()
{
    OpenRegister reg({site(QStringLiteral("alpha"))});
    // With no entries the last run id is 0, and a new run id is always the last one plus 1. After
    // run 41 the next is 42.
    QCOMPARE(reg.history().lastRunId(), 0);
    QCOMPARE(reg.history().newRunId(), 1);
    reg.history().append(entry(reg.rowOf(QStringLiteral("alpha")), day(12, 1), ResultPicture::BothFound, 41));
    QCOMPARE(reg.history().lastRunId(), 41);
    QCOMPARE(reg.history().newRunId(), 42);
}

void TestLinkHistory::entriesBeforeARun()
{
    OpenRegister reg({site(QStringLiteral("alpha")), site(QStringLiteral("beta")), site(QStringLiteral("gamma"))});
    const qint64 alpha = reg.rowOf(QStringLiteral("alpha"));
    const qint64 beta = reg.rowOf(QStringLiteral("beta"));
    const qint64 gamma = reg.rowOf(QStringLiteral("gamma"));
    reg.history().append(entry(alpha, day(12, 1), ResultPicture::NeitherFound, 1));
    reg.history().append(entry(alpha, day(12, 2), ResultPicture::OnlyMinimumFound, 2));
    reg.history().append(entry(beta, day(12, 1), ResultPicture::BothFound, 1));
    reg.history().append(entry(alpha, day(12, 3), ResultPicture::BothFound, 3));
    reg.history().append(entry(gamma, day(12, 3), ResultPicture::BadUrl, 3));

    // Before run 3: alpha's entry of run 2 (not its newest), beta's of run 1; gamma had none.
    const QHash<qint64, LinkCheckEntry> before = reg.history().latestEntriesBefore(3);
    QCOMPARE(before.size(), 2);
    QCOMPARE(before.value(alpha).runId, 2);
    QCOMPARE(before.value(alpha).picture, ResultPicture::OnlyMinimumFound);
    QCOMPARE(before.value(beta).runId, 1);
    QVERIFY(!before.contains(gamma));
    QCOMPARE(reg.history().latestEntriesBefore(2).value(alpha).runId, 1);
    QVERIFY(reg.history().latestEntriesBefore(1).isEmpty());
    QCOMPARE(reg.history().latestEntriesBefore(4).value(alpha).runId, 3);
}

void TestLinkHistory::runTotals()
{
    OpenRegister reg({site(QStringLiteral("alpha")), site(QStringLiteral("beta"))});
    const qint64 alpha = reg.rowOf(QStringLiteral("alpha"));
    const qint64 beta = reg.rowOf(QStringLiteral("beta"));
    // Every picture once over both sites and four runs; pictureShowsFound decides what is found.
    for (int value = 0; value < ResultPictureCount; ++value)
        reg.history().append(
            entry(value % 2 ? alpha : beta, day(12, 1 + value / 2, 12 - value % 2), ResultPicture(value), 1 + value / 2));

    // The limit of 10 is above the number of runs, so every run comes back, oldest first.
    const QList<LinkRunTotals> totals = reg.history().runTotals(10);
    QCOMPARE(totals.size(), ResultPictureCount / 2);
    for (qsizetype i = 0; i < totals.size(); ++i) {
        const int first = int(2 * i);
        QCOMPARE(totals.at(i).runId, i + 1);
        QCOMPARE(totals.at(i).entries, 2);
        QCOMPARE(totals.at(i).found,
            int(pictureShowsFound(ResultPicture(first))) + int(pictureShowsFound(ResultPicture(first + 1))));
        QCOMPARE(totals.at(i).firstCheckedAt, day(12, 1 + int(i), 11)); // the earlier of its two entries
    }
    // The last ones, oldest first, up to a run.
    const QList<LinkRunTotals> lastTwo = reg.history().runTotals(2);
    QCOMPARE(lastTwo.size(), 2);
    QCOMPARE(lastTwo.at(0).runId, 3);
    QCOMPARE(lastTwo.at(1).runId, 4);
    const QList<LinkRunTotals> upToTwo = reg.history().runTotals(5, 2);
    QCOMPARE(upToTwo.size(), 2);
    QCOMPARE(upToTwo.last().runId, 2);
    QVERIFY(reg.history().runTotals(0).isEmpty());
}

void TestLinkHistory::since_data()
{
    // The pictures are stored as ints and turned back into ResultPicture in since().
    QTest::addColumn<QList<int>>("pictures"); // oldest first, one entry a day from 1 Dec
    QTest::addColumn<QString>("expected"); // on 14 Dec

    const int both = storedValue(ResultPicture::BothFound);
    const int minimum = storedValue(ResultPicture::MinimumFound);
    const int neither = storedValue(ResultPicture::NeitherFound);
    const int failed = storedValue(ResultPicture::MinimumNotFound);
    const int badUrl = storedValue(ResultPicture::BadUrl);
    QTest::newRow("no entries") << QList<int>{} << QString();
    QTest::newRow("found throughout") << QList<int>{both, minimum, both} << QStringLiteral("Found since 1 Dec 2026");
    // Minimum counts as found. The gap on 2 Dec restarts the streak, so the result is "since 3
    // Dec".
    QTest::newRow("found again") << QList<int>{both, neither, minimum, both} << QStringLiteral("Found since 3 Dec 2026");
    // Found on 1 and 2 Dec, missing from 3 Dec, which includes MinimumNotFound. "12 days ago" is
    // 14 Dec minus the last find on 2 Dec.
    QTest::newRow("lost") << QList<int>{both, both, neither, failed}
                          << QStringLiteral("Found 12 days ago; missing since 3 Dec 2026");
    QTest::newRow("never found") << QList<int>{neither, badUrl} << QStringLiteral("Missing since 1 Dec 2026");
}

void TestLinkHistory::since()
{
    QFETCH(QList<int>, pictures);
    QFETCH(QString, expected);
    QList<LinkCheckEntry> newestFirst;
    for (int i = 0; i < pictures.size(); ++i)
        newestFirst.prepend(entry(1, day(12, 1 + i), ResultPicture(pictures.at(i))));
    QCOMPARE(describeSince(linkSince(newestFirst), QDate(2026, 12, 14)), expected);
}

PELLWICK_TEST_GUILESS_MAIN(TestLinkHistory)
#include "tst_linkhistory.moc"
