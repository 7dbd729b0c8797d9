#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/GroupedCommits.h"
#include "core/transfer/ImportFixUpPass.h"
#include "core/transfer/ImportRun.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"
#include "support/RowsReader.h"
#include "support/TableWalk.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The import run and the pass after it on the register alone, without a window: rows added and
// updated through the record rules, the refusals told with their rows, the progress reported and
// Cancel, the pass's fixes and its one warning.

using Answer = UserMessage::Answer;

namespace {

const QDate Today(2024, 3, 15);
const QDate LastMonth(2024, 2, 15);

const QStringList FieldList{"Name=", "URL=", "ContactName=", "Contactemail=", "ContactCompany=", "ShortCheck="};
const QStringList Titles{"Name", "URL", "Contact", "Email", "Company", "Required"};
const QString MissingFieldsWarning = QStringLiteral("Some records added are missing required fields.\r\n"
                                                    "These fields were filled with the text \"*****\".");

SiteRow site(const QString &name, const QString &url = QStringLiteral("example.com/links.htm"),
    const QString &shortCheck = QStringLiteral("mysite.com"))
{
    SiteRow row;
    row.name = name;
    row.url = url;
    row.shortCheck = shortCheck;
    row.added = LastMonth;
    return row;
}

QStringList row(const QString &name, const QString &url, const QString &shortCheck = QStringLiteral("www.mysite.com"))
{
    return {name, url, QString(), QString(), QString(), shortCheck};
}

// Counts the reports and asks for Cancel once `cancelAfter` rows have been processed.
class RecordingProgress : public ImportRunProgress
{
public:
    void runStarted(const ImportCounts &counts) override { reports << "started " + text(counts); }
    void rowsImported(const ImportCounts &counts) override { last = counts; }
    bool cancelRequested() const override { return cancelAfter >= 0 && lastSeen().processed >= cancelAfter; }
    void runEnded(const ImportCounts &counts) override { reports << "ended " + text(counts); }

    static QString text(const ImportCounts &counts)
    {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(counts.processed)
            .arg(counts.added)
            .arg(counts.updated)
            .arg(counts.failed);
    }

    int cancelAfter = -1;
    const ImportCounts *running = nullptr; // the run's own counts, when the test gives them
    ImportCounts last;
    QStringList reports;

private:
    ImportCounts lastSeen() const { return running ? *running : last; }
};

struct OpenRegister
{
    explicit OpenRegister(const QList<SiteRow> &rows = {})
    {
        if (!rows.isEmpty())
            RegisterFiles::write(dir.path(), rows);
        siteRegister = std::make_unique<SiteRegister>(messages);
        siteRegister->open(dir.path() + QLatin1Char('/'));
        siteRegister->setImportWriting(true);
    }
    ~OpenRegister() { siteRegister->close(); }

    ImportRun::Outcome import(RowsReader &reader, ImportRunProgress *progress = nullptr)
    {
        reader.open(SourceOptions{});
        run = std::make_unique<ImportRun>(
            *siteRegister, reader, ImportMapping::of(FieldList, {0, 1, 2, 3, 4, 5}, reader.columnTitles()));
        return run->run(progress);
    }
    QStringList joined() const
    {
        return joinedRows(siteRegister->table(), {SiteSchema::Name, SiteSchema::URL, SiteSchema::ShortCheck});
    }

    QTemporaryDir dir;
    RecordingMessages messages;
    std::unique_ptr<SiteRegister> siteRegister;
    std::unique_ptr<ImportRun> run;
};

} // namespace

class TestImportRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void rowsAreAddedAndUpdatedFinished();
    void refusedRowsAreToldWithTheirRow();
    void passingOverFurtherMessagesOfAKind();
    void progressIsReportedAndCancelStops();
    void storeFailureEndsTheRun();
    void rowsAreCommittedInGroupsAsTheRunGoes();
    void rowsBeforeARefusalAreCommittedBeforeItsBox();
    void aGroupThatCannotBeCommittedIsCountedAsFailed();
    void fixUpPassFillsRemovesAndWarnsOnce();
    void fixUpPassWithNothingToFixSaysNothing();
    void fixUpPassRefusalLeavesTheSiteOpen();
    void fixUpPassCommitsBeforeItsRefusalBox();
};

// A row whose Name a site holds exactly updates it; any other becomes a new site. Each is written
// with its prefixes and formula guard taken off, and the register ends on its first site.
void TestImportRun::rowsAreAddedAndUpdatedFinished()
{
    OpenRegister reg({site("alpha"), site("Beta")});
    RowsReader reader(
        Titles, {row("alpha", "http://www.alpha.example"), row("gamma", "www.gamma.example", "'=mysite.com")});
    QCOMPARE(reg.import(reader), ImportRun::Outcome::Finished);

    const ImportCounts counts = reg.run->counts();
    QCOMPARE(counts.processed, 2);
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(reg.run->writtenNames(), (QSet<QString>{"alpha", "gamma"}));
    QCOMPARE(reg.run->finishedFields(), (QStringList{SiteSchema::ShortCheck, SiteSchema::URL}));
    QCOMPARE(reg.joined(),
        (QStringList{"alpha|alpha.example|mysite.com", "Beta|example.com/links.htm|mysite.com",
            "gamma|gamma.example|=mysite.com"}));
    QCOMPARE(reg.siteRegister->table()->text(SiteSchema::Name), QString("alpha"));
    QCOMPARE(reg.messages.shown().size(), 0);
}

// A row a rule refuses is told at once through the register's messages, with its number and Name
// before the rule's own words, and skipped; the summary lists it.
void TestImportRun::refusedRowsAreToldWithTheirRow()
{
    OpenRegister reg({site("alpha")});
    RowsReader reader(
        Titles, {row("one", "one.example"), row("two", ""), row("", "three.example"), row("ALPHA", "a.example")});
    reg.messages.expect();
    reg.messages.expect();
    reg.messages.expect();
    QCOMPARE(reg.import(reader), ImportRun::Outcome::Finished);

    QCOMPARE(reg.messages.texts(),
        (QStringList{"Row 2, Name \"two\":\nFind your link at... cannot be blank.",
            "Row 3, no Name:\nSite Name cannot be blank.",
            "Row 4, Name \"ALPHA\":\nDuplicate Site Name found. Please create a unique Site Name, or Cancel (X) this "
            "addition."}));
    for (const UserMessage &message : reg.messages.shown()) {
        QCOMPARE(message.caption, QString("Error"));
        QCOMPARE(message.buttons, UserMessage::Buttons::OkOfferSkip);
    }
    const ImportCounts counts = reg.run->counts();
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.failed, 3);
    QCOMPARE(reg.run->refusals().failedRows().size(), 3);
    QCOMPARE(reg.run->refusals().failedRows().at(1).reason, QString("Site Name cannot be blank."));
    QVERIFY(reg.run->refusals().summary(counts).startsWith(
        "Import finished: 1 added, 0 updated, 3 failed.\n\nRows not imported:\n"));
    QCOMPARE(reg.joined(), (QStringList{"alpha|example.com/links.htm|mysite.com", "one|one.example|mysite.com"}));
    // The register tells refusals through its messages again once the run is over.
    reg.siteRegister->table()->insert();
    reg.messages.expect();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, reg.siteRegister->table()->post());
    QCOMPARE(reg.messages.texts().last(), QString("Site Name cannot be blank."));
}

void TestImportRun::passingOverFurtherMessagesOfAKind()
{
    OpenRegister reg;
    RowsReader reader(Titles, {row("a", ""), row("b", ""), row("", "c.example"), row("d", "")});
    reg.messages.expect(Answer::OkSkipFurther);
    reg.messages.expect(Answer::Ok);
    QCOMPARE(reg.import(reader), ImportRun::Outcome::Finished);

    QCOMPARE(reg.messages.texts(),
        (QStringList{"Row 1, Name \"a\":\nFind your link at... cannot be blank.",
            "Row 3, no Name:\nSite Name cannot be blank."}));
    QCOMPARE(reg.run->counts().failed, 4);
    QCOMPARE(reg.run->refusals().failedRows().size(), 4);
}

void TestImportRun::progressIsReportedAndCancelStops()
{
    OpenRegister reg;
    QList<QStringList> rows;
    for (int i = 0; i < 5; ++i)
        rows << row(QStringLiteral("site %1").arg(i), QStringLiteral("site%1.example").arg(i));
    RowsReader reader(Titles, rows);
    RecordingProgress progress;
    progress.cancelAfter = 2;
    // The run's own counts, as the run keeps them, decide when Cancel is pressed.
    reader.beforeRow(0, [&] { progress.running = &reg.run->counts(); });
    QCOMPARE(reg.import(reader, &progress), ImportRun::Outcome::Cancelled);

    QCOMPARE(progress.reports, (QStringList{"started 0/0/0/0", "ended 2/2/0/0"}));
    QCOMPARE(reg.joined().size(), 2);
    // Cancel commits the rows written so far: another program sees them.
    QCOMPARE(RegisterFiles::read(reg.dir.path()).size(), 2);
}

// The register failing for a reason other than a rule ends the run: the rows written so far stay.
void TestImportRun::storeFailureEndsTheRun()
{
    OpenRegister reg;
    RegisterFiles::exec(reg.dir.path(),
        "CREATE TRIGGER no_gamma BEFORE INSERT ON LinkCheck WHEN NEW.Name = 'gamma' "
        "BEGIN SELECT RAISE(ABORT, 'gamma is not welcome'); END");
    RowsReader reader(Titles, {row("alpha", "a.example"), row("gamma", "g.example"), row("zulu", "z.example")});
    QCOMPARE(reg.import(reader), ImportRun::Outcome::StoreFailed);

    QVERIFY2(reg.run->failure().contains("gamma is not welcome"), qPrintable(reg.run->failure()));
    QCOMPARE(reg.run->counts().added, 1);
    QCOMPARE(reg.run->counts().failed, 1);
    QCOMPARE(reg.joined(), QStringList{"alpha|a.example|mysite.com"});
    QCOMPARE(reg.messages.shown().size(), 0);
    QCOMPARE(RegisterFiles::read(reg.dir.path()).size(), 1);
}

// Rows go to the file in groups of at most GroupedCommits::MaxRows while the run goes on: another
// program looking in the middle of a long run sees every row but those of the open group, and
// the whole file once the run is over.
void TestImportRun::rowsAreCommittedInGroupsAsTheRunGoes()
{
    OpenRegister reg;
    constexpr int Rows = 2500;
    constexpr int LookAt = 2400;
    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i)
        rows << row(QStringLiteral("site %1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("site%1.example").arg(i));
    RowsReader reader(Titles, rows);
    qsizetype seen = -1;
    reader.beforeRow(LookAt, [&] { seen = RegisterFiles::read(reg.dir.path()).size(); });
    QCOMPARE(reg.import(reader), ImportRun::Outcome::Finished);

    QVERIFY2(seen >= LookAt - GroupedCommits::MaxRows && seen <= LookAt, qPrintable(QString::number(seen)));
    const QList<SiteRow> stored = RegisterFiles::read(reg.dir.path());
    QCOMPARE(stored.size(), Rows);
    QCOMPARE(stored.last().name, QStringLiteral("site 2499"));
    QCOMPARE(stored.last().url, QStringLiteral("site2499.example"));
}

// A box may wait for the user for minutes: the rows before the refused one are in the file by
// then, and another program may write meanwhile.
void TestImportRun::rowsBeforeARefusalAreCommittedBeforeItsBox()
{
    OpenRegister reg;
    RowsReader reader(Titles, {row("one", "one.example"), row("two", ""), row("three", "three.example")});
    QStringList seenByAnother;
    reg.messages.whenShown = [&](const UserMessage &) {
        for (const SiteRow &stored : RegisterFiles::read(reg.dir.path()))
            seenByAnother << stored.name;
        RegisterFiles::exec(
            reg.dir.path(), "INSERT INTO LinkCheck (Name, URL, ShortCheck) VALUES ('outsider', 'o.example', 'me.com')");
    };
    reg.messages.expect();
    QCOMPARE(reg.import(reader), ImportRun::Outcome::Finished);

    QCOMPARE(seenByAnother, QStringList{"one"});
    QCOMPARE(reg.joined(),
        (QStringList{"one|one.example|mysite.com", "outsider|o.example|me.com", "three|three.example|mysite.com"}));
    QCOMPARE(reg.run->counts().added, 2);
    QCOMPARE(reg.run->counts().failed, 1);
}

// A failure that makes the store undo the open group (here a trigger that rolls the transaction
// back) loses the rows written since the last commit: they count as failed, the message says so,
// and the Names the rules check are those the file holds.
void TestImportRun::aGroupThatCannotBeCommittedIsCountedAsFailed()
{
    OpenRegister reg({site("kept")});
    RegisterFiles::exec(reg.dir.path(),
        "CREATE TRIGGER no_gamma BEFORE INSERT ON LinkCheck WHEN NEW.Name = 'gamma' "
        "BEGIN SELECT RAISE(ROLLBACK, 'gamma is not welcome'); END");
    RowsReader reader(Titles,
        {row("alpha", "a.example"), row("kept", "k.example"), row("gamma", "g.example"), row("zulu", "z.example")});
    QCOMPARE(reg.import(reader), ImportRun::Outcome::StoreFailed);

    const QString failure = reg.run->failure();
    QVERIFY2(failure.contains("gamma is not welcome"), qPrintable(failure));
    QVERIFY2(failure.contains("The 2 rows written just before were not kept; import the file again to bring them in."),
        qPrintable(failure));
    const ImportCounts counts = reg.run->counts();
    QCOMPARE(counts.processed, 3);
    QCOMPARE(counts.added, 0);
    QCOMPARE(counts.updated, 0);
    QCOMPARE(counts.failed, 3);
    QCOMPARE(reg.run->writtenNames(), QSet<QString>{});
    QCOMPARE(reg.joined(), QStringList{"kept|example.com/links.htm|mysite.com"});
    QCOMPARE(reg.messages.shown().size(), 0);
    // "alpha" is not in the register, whatever the rules saw go past: it can be added.
    Table *table = reg.siteRegister->table();
    table->insert();
    table->setText(SiteSchema::Name, QStringLiteral("ALPHA"));
    table->setText(SiteSchema::URL, QStringLiteral("a.example"));
    table->setText(SiteSchema::ShortCheck, QStringLiteral("mysite.com"));
    table->post();
    QCOMPARE(RegisterFiles::read(reg.dir.path()).size(), 2);
}

// The pass: a site without a Name goes, an empty page or Minimum Required is filled, prefixes the
// run did not finish are removed, every site is stamped; one warning says so.
void TestImportRun::fixUpPassFillsRemovesAndWarnsOnce()
{
    OpenRegister reg({site("alpha", "http://www.alpha.example", "www.mysite.com")});
    RegisterFiles::exec(reg.dir.path(),
        "INSERT INTO LinkCheck (Name, URL, ShortCheck) VALUES ('', 'x.example', 'me.com');"
        "INSERT INTO LinkCheck (Name, URL, ShortCheck) VALUES ('Beta', NULL, NULL)");
    reg.siteRegister->table()->close();
    reg.siteRegister->table()->open();
    reg.messages.expect();
    runImportFixUpPass(*reg.siteRegister, {}, {});

    QCOMPARE(reg.messages.texts(), QStringList{MissingFieldsWarning});
    QCOMPARE(reg.messages.shown().at(0).caption, QString("Warning"));
    QCOMPARE(reg.messages.shown().at(0).buttons, UserMessage::Buttons::Ok);
    QCOMPARE(reg.joined(), (QStringList{"alpha|alpha.example|mysite.com", "Beta|*****|*****"}));
    const QList<SiteRow> stored = RegisterFiles::read(reg.dir.path());
    QCOMPARE(stored.at(0).added, Today);
    QCOMPARE(stored.at(1).added, Today);
}

void TestImportRun::fixUpPassWithNothingToFixSaysNothing()
{
    OpenRegister reg({site("alpha", "www.www.alpha.example"), site("Beta", "www.www.beta.example")});
    // The run finished the page of "alpha" already: the pass leaves it as it is.
    runImportFixUpPass(*reg.siteRegister, {"alpha"}, {SiteSchema::URL});
    QCOMPARE(reg.messages.shown().size(), 0);
    QCOMPARE(reg.joined(), (QStringList{"alpha|www.www.alpha.example|mysite.com", "Beta|www.beta.example|mysite.com"}));
}

// A page that was nothing but a prefix is empty once the pass removes it: the rules refuse the
// post, and the pass ends there with the site open as it made it.
void TestImportRun::fixUpPassRefusalLeavesTheSiteOpen()
{
    OpenRegister reg({site("alpha", "http://"), site("Beta")});
    reg.messages.expect();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, runImportFixUpPass(*reg.siteRegister, {}, {}));
    QCOMPARE(reg.messages.texts(), QStringList{"Find your link at... cannot be blank."});
    Table *table = reg.siteRegister->table();
    QCOMPARE(table->state(), Table::State::Edit);
    QCOMPARE(table->text(SiteSchema::Name), QString("alpha"));
    QCOMPARE(table->text(SiteSchema::URL), QString());
}

// The pass writes in groups too, and commits the sites before a refused one before its box.
void TestImportRun::fixUpPassCommitsBeforeItsRefusalBox()
{
    OpenRegister reg({site("alpha", "www.alpha.example"), site("beta", "http://")});
    QStringList seenByAnother;
    reg.messages.whenShown = [&](const UserMessage &) {
        for (const SiteRow &stored : RegisterFiles::read(reg.dir.path()))
            seenByAnother << stored.name + QLatin1Char('|') + stored.url;
    };
    reg.messages.expect();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, runImportFixUpPass(*reg.siteRegister, {}, {}));
    QCOMPARE(seenByAnother, (QStringList{"alpha|alpha.example", "beta|http://"}));
    QCOMPARE(reg.siteRegister->table()->state(), Table::State::Edit);
    QCOMPARE(reg.siteRegister->table()->text(SiteSchema::Name), QString("beta"));
}

PELLWICK_TEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
