#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The register's rules without a window: what a refusing rule says and where it sends the cursor,
// what each writer's flags switch off, the caseless Names, what a front is told, Delete All's
// question, and the opening sequence. A real register file in a temporary folder; every message
// the register shows must be expected by the test.

using Answer = UserMessage::Answer;
using Buttons = UserMessage::Buttons;
using Field = SiteRegister::Field;

namespace {

const QDate Today(2024, 3, 15);
const QDate LastMonth(2024, 2, 15);

const QString NameBlank = QStringLiteral("Site Name cannot be blank.");
const QString UrlBlank = QStringLiteral("Find your link at... cannot be blank.");
const QString ShortBlank = QStringLiteral("Minimum Required cannot be blank.");
const QString Duplicate
    = QStringLiteral("Duplicate Site Name found. Please create a unique Site Name, or Cancel (X) this addition.");
const QString DeleteAllQuestion = QStringLiteral("All records will be deleted.  Do you wish to continue?");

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

QStringList names(const QList<SiteRow> &rows)
{
    QStringList result;
    for (const SiteRow &row : rows)
        result << row.name;
    return result;
}

QString fieldName(Field field)
{
    switch (field) {
    case Field::Name:
        return QStringLiteral("Name");
    case Field::Url:
        return QStringLiteral("Url");
    case Field::MinimumRequired:
        return QStringLiteral("MinimumRequired");
    }
    return QString();
}

// A register over a file of `rows` in a folder of its own, opened, with every event a front
// hears recorded in order ("field Name", "edit", "added Example", "written alpha (was alpha)",
// "deleted zulu", "reopened"), each written or deleted site's row id beside them.
struct OpenRegister
{
    explicit OpenRegister(const QList<SiteRow> &rows = {})
    {
        if (!rows.isEmpty())
            RegisterFiles::write(dir.path(), rows);
        siteRegister = std::make_unique<SiteRegister>(messages);
        siteRegister->onFieldToCorrect = [this](Field field) { events << "field " + fieldName(field); };
        siteRegister->onEditStarting = [this] { events << "edit"; };
        siteRegister->onSiteWritten = [this](const SiteRegister::WrittenSite &site) {
            events << (site.added ? "added " + site.name
                                  : QStringLiteral("written %1 (was %2)").arg(site.name, site.previousName.toString()));
            rowIds << site.rowId;
        };
        siteRegister->onSiteDeleted = [this](qint64 rowId, const QString &name) {
            events << "deleted " + name;
            rowIds << rowId;
        };
        siteRegister->onReopened = [this] { events << "reopened"; };
        siteRegister->open(dir.path() + QLatin1Char('/'));
    }
    ~OpenRegister()
    {
        if (siteRegister->table()->isConnected())
            siteRegister->close();
    }

    Table *table() const { return siteRegister->table(); }
    // Posts the table's record; true when the rules let it through, false when one refused it
    // (silently, having told why).
    bool post()
    {
        try {
            table()->post();
            return true;
        } catch (const SilentAbort &) {
            return false;
        }
    }
    QList<SiteRow> stored() const { return RegisterFiles::read(dir.path()); }

    QTemporaryDir dir;
    RecordingMessages messages;
    std::unique_ptr<SiteRegister> siteRegister;
    QStringList events;
    QList<qint64> rowIds; // of the written and deleted sites, in order
};

} // namespace

class TestSiteRegister : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void refusals_data();
    void refusals();
    void postNormalisesStampsAndTellsTheFront();
    void flags_data();
    void flags();
    void checkRunWritesAreNotReported();
    void duplicateNamesInEveryScript_data();
    void duplicateNamesInEveryScript();
    void ownNameInOtherCaseIsNoDuplicate();
    void deletedNameIsFreeAgain();
    void storeDuplicateIsToldAsTheSiteName();
    void refusalListenerHearsInsteadOfTheMessages();
    void deleteAllCancelledKeepsEverySite();
    void deleteAllEmptiesTheRegisterAndItsNames();
    void deleteAllRefusedByTheStore();
    void openingCreatesAMissingRegister();
    void openingUpgradesThePreviousLayout();
    void openingFailureIsThrown();
};

// --- refusals -------------------------------------------------------------------------------

void TestSiteRegister::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");

    QTest::newRow("Name blank") << ""
                                << "example.com"
                                << "mysite.com" << NameBlank << "Name";
    QTest::newRow("URL blank") << "Example"
                               << ""
                               << "mysite.com" << UrlBlank << "Url";
    QTest::newRow("ShortCheck blank") << "Example"
                                      << "example.com"
                                      << "" << ShortBlank << "MinimumRequired";
    QTest::newRow("all blank: Name first") << ""
                                           << ""
                                           << "" << NameBlank << "Name";
    QTest::newRow("URL and ShortCheck blank: URL first") << "Example"
                                                         << ""
                                                         << "" << UrlBlank << "Url";
    QTest::newRow("URL only a prefix") << "Example"
                                       << "HTTP://WWW."
                                       << "mysite.com" << UrlBlank << "Url";
    QTest::newRow("ShortCheck only prefixes") << "Example"
                                              << "example.com"
                                              << "http://www.www." << ShortBlank << "MinimumRequired";
    QTest::newRow("duplicate in other case") << "ALPHA"
                                             << "example.com"
                                             << "mysite.com" << Duplicate << "Name";
}

// A refused post tells one message (caption "Error", OK alone), sends the cursor to the field to
// put right, and leaves the new record open as typed; nothing is stored and the front hears of no
// write.
void TestSiteRegister::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, shortCheck);
    QFETCH(QString, message);
    QFETCH(QString, field);

    OpenRegister reg({site("alpha")});
    Table *table = reg.table();
    table->insert();
    reg.events.clear();
    table->setText(SiteSchema::Name, name);
    table->setText(SiteSchema::URL, url);
    table->setText(SiteSchema::ShortCheck, shortCheck);
    reg.messages.expect();
    QVERIFY(!reg.post());

    QCOMPARE(reg.messages.shown().size(), 1);
    QCOMPARE(reg.messages.shown().at(0).text, message);
    QCOMPARE(reg.messages.shown().at(0).caption, QString("Error"));
    QCOMPARE(reg.messages.shown().at(0).buttons, Buttons::Ok);
    QCOMPARE(reg.events, QStringList{"field " + field});
    QCOMPARE(table->state(), Table::State::Insert);
    QCOMPARE(table->text(SiteSchema::Name), name);
    QCOMPARE(table->text(SiteSchema::URL), url);
    QCOMPARE(names(reg.stored()), QStringList{"alpha"});
}

void TestSiteRegister::postNormalisesStampsAndTellsTheFront()
{
    OpenRegister reg({site("alpha"), site("zulu")});
    Table *table = reg.table();
    table->insert();
    QCOMPARE(reg.events, QStringList{"field Name"}); // a new record starts with its name
    table->setText(SiteSchema::Name, "Example");
    table->setText(SiteSchema::URL, "HTTP://WWW.Example.com/links.htm");
    table->setText(SiteSchema::ShortCheck, "www.mysite.com");
    QVERIFY(reg.post());

    QCOMPARE(reg.events, (QStringList{"field Name", "added Example"}));
    QCOMPARE(reg.rowIds, QList<qint64>{table->rowId()});
    const QList<SiteRow> rows = reg.stored();
    QCOMPARE(names(rows), (QStringList{"alpha", "Example", "zulu"}));
    QCOMPARE(rows.at(1).url, QString("Example.com/links.htm"));
    QCOMPARE(rows.at(1).shortCheck, QString("mysite.com"));
    QCOMPARE(rows.at(1).added, Today);
    QCOMPARE(rows.at(0).added, LastMonth);

    // An edit of a stored site: the front hears first that it starts, then that it was written.
    reg.events.clear();
    reg.rowIds.clear();
    QVERIFY(table->findKey("alpha"));
    const qint64 alpha = table->rowId();
    table->edit();
    table->setText(SiteSchema::Notes, "called on Monday");
    QVERIFY(reg.post());
    QCOMPARE(reg.events, (QStringList{"edit", "written alpha (was alpha)"}));
    QCOMPARE(reg.rowIds, QList<qint64>{alpha});
    QCOMPARE(reg.stored().at(0).added, Today);

    reg.events.clear();
    reg.rowIds.clear();
    QVERIFY(table->findKey("zulu"));
    const qint64 zulu = table->rowId();
    table->remove();
    QCOMPARE(reg.events, QStringList{"deleted zulu"});
    QCOMPARE(reg.rowIds, QList<qint64>{zulu});
    QCOMPARE(reg.messages.shown().size(), 0);
}

// What the writers' flags switch off: a check run's writes are not checked for blank fields and
// keep Added; an import's values are stored as given, only a truly empty one being blank.
void TestSiteRegister::flags_data()
{
    QTest::addColumn<bool>("checkRun");
    QTest::addColumn<bool>("keepAdded");
    QTest::addColumn<bool>("importing");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedUrl");
    QTest::addColumn<QString>("storedShortCheck");
    QTest::addColumn<QDate>("added");

    QTest::newRow("none") << false << false << false << "http://www.a.com"
                          << "www.me.com" << QString() << "a.com"
                          << "me.com" << Today;
    QTest::newRow("check run: no blank check, no stamp") << true << true << false << "http://www.a.com"
                                                         << "" << QString() << "a.com" << QString() << LastMonth;
    QTest::newRow("check run: a prefix alone is stored empty")
        << true << true << false << "http://"
        << "www." << QString() << QString() << QString() << LastMonth;
    QTest::newRow("added date kept alone") << false << true << false << "http://www.a.com"
                                           << "me.com" << QString() << "a.com"
                                           << "me.com" << LastMonth;
    QTest::newRow("added date kept, blank still refused")
        << false << true << false << ""
        << "me.com" << UrlBlank << site("x").url << site("x").shortCheck << LastMonth;
    QTest::newRow("importing: stored as given") << false << false << true << "http://www.a.com"
                                                << "www.me.com" << QString() << "http://www.a.com"
                                                << "www.me.com" << Today;
    QTest::newRow("importing: a prefix alone is left to the import's pass") << false << false << true << "http://"
                                                                            << "www." << QString() << "http://"
                                                                            << "www." << Today;
    QTest::newRow("importing: empty still refused")
        << false << false << true << "a.com"
        << "" << ShortBlank << site("x").url << site("x").shortCheck << LastMonth;
}

void TestSiteRegister::flags()
{
    QFETCH(bool, checkRun);
    QFETCH(bool, keepAdded);
    QFETCH(bool, importing);
    QFETCH(QString, url);
    QFETCH(QString, shortCheck);
    QFETCH(QString, message);
    QFETCH(QString, storedUrl);
    QFETCH(QString, storedShortCheck);
    QFETCH(QDate, added);

    OpenRegister reg({site("x")});
    reg.siteRegister->setCheckRunWriting(checkRun);
    reg.siteRegister->setAddedDateKept(keepAdded);
    reg.siteRegister->setImportWriting(importing);
    Table *table = reg.table();
    table->edit();
    table->setText(SiteSchema::URL, url);
    table->setText(SiteSchema::ShortCheck, shortCheck);
    if (!message.isEmpty())
        reg.messages.expect();
    QCOMPARE(reg.post(), message.isEmpty());

    QCOMPARE(reg.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(table->state(), message.isEmpty() ? Table::State::Browse : Table::State::Edit);
    const SiteRow stored = reg.stored().at(0);
    QCOMPARE(stored.url, storedUrl);
    QCOMPARE(stored.shortCheck, storedShortCheck);
    QCOMPARE(stored.added, added);
}

// A check run keeps its own list: the front hears nothing of its edits, writes and deletes, but
// the caseless Names still follow a rename.
void TestSiteRegister::checkRunWritesAreNotReported()
{
    OpenRegister reg({site("alpha"), site("Beta")});
    reg.siteRegister->setCheckRunWriting(true);
    reg.siteRegister->setAddedDateKept(true);
    Table *table = reg.table();
    QVERIFY(table->findKey("alpha"));
    table->edit();
    table->setText(SiteSchema::Name, "zeta");
    table->setInteger(SiteSchema::ImageIndex, 2);
    QVERIFY(reg.post());
    QVERIFY(table->findKey("Beta"));
    table->remove();

    QCOMPARE(reg.events, QStringList());
    QCOMPARE(reg.stored().at(0).name, QString("zeta"));
    QCOMPARE(reg.stored().at(0).imageIndex, 2);
    QVERIFY(reg.siteRegister->siteNameTaken("ZETA"));
    QVERIFY(!reg.siteRegister->siteNameTaken("alpha"));
}

void TestSiteRegister::duplicateNamesInEveryScript_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("duplicate");

    QTest::newRow("accented capitals") << QStringLiteral("\u00E9tat z\u00E9ro") << QStringLiteral("\u00C9TAT Z\u00C9RO")
                                       << true;
    QTest::newRow("sharp s") << QStringLiteral("Stra\u00DFe") << QStringLiteral("STRASSE") << true;
    QTest::newRow("Greek final sigma") << QStringLiteral("\u03BF\u03B4\u03BF\u03C2")
                                       << QStringLiteral("\u039F\u0394\u039F\u03A3") << true;
    QTest::newRow("decomposed accent") << QStringLiteral("Caf\u00E9") << QStringLiteral("CAFE\u0301") << true;
    QTest::newRow("accent differs") << QStringLiteral("\u00E9tat") << QStringLiteral("ETAT") << false;
}

// The duplicate refusal sends the cursor to the Name before it tells why.
void TestSiteRegister::duplicateNamesInEveryScript()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, duplicate);

    OpenRegister reg({site(stored), site("zulu")});
    Table *table = reg.table();
    table->insert();
    reg.events.clear();
    table->setText(SiteSchema::Name, typed);
    table->setText(SiteSchema::URL, "other.com");
    table->setText(SiteSchema::ShortCheck, "mysite.com");
    if (duplicate) {
        reg.messages.expect();
        QStringList order;
        reg.siteRegister->onFieldToCorrect = [&](Field) { order << "field"; };
        reg.siteRegister->setRefusalListener([&](const SiteRegister::Refusal &refusal) {
            order << "told";
            QCOMPARE(refusal.field, Field::Name);
            reg.messages.show(refusal.message);
        });
        QVERIFY(!reg.post());
        QCOMPARE(order, (QStringList{"field", "told"}));
        QCOMPARE(reg.messages.texts(), QStringList{Duplicate});
        QCOMPARE(table->state(), Table::State::Insert);
        QCOMPARE(reg.stored().size(), 2);
    } else {
        QVERIFY(reg.post());
        QCOMPARE(reg.stored().size(), 3);
    }
}

// A deleted site's Name, in any letter case, may be given to a new site at once: the caseless
// Names follow the delete without reading the register again. The other sites' Names stay taken.
void TestSiteRegister::deletedNameIsFreeAgain()
{
    OpenRegister reg({site("\u00C9tat z\u00E9ro"), site("zulu")});
    Table *table = reg.table();
    QVERIFY(reg.siteRegister->siteNameTaken("\u00C9TAT Z\u00C9RO"));
    QVERIFY(table->findKey("\u00C9tat z\u00E9ro"));
    table->remove();
    QVERIFY(!reg.siteRegister->siteNameTaken("\u00C9TAT Z\u00C9RO"));
    QVERIFY(reg.siteRegister->siteNameTaken("ZULU"));

    table->insert();
    table->setText(SiteSchema::Name, "\u00C9TAT Z\u00C9RO");
    table->setText(SiteSchema::URL, "etat.com");
    table->setText(SiteSchema::ShortCheck, "mysite.com");
    QVERIFY(reg.post());
    QCOMPARE(names(reg.stored()), (QStringList{"zulu", "\u00C9TAT Z\u00C9RO"}));
    QCOMPARE(reg.messages.shown().size(), 0);
}

// A site renamed to its own Name in other letter case keeps it; after a refused rename the
// caseless Names still know both sites.
void TestSiteRegister::ownNameInOtherCaseIsNoDuplicate()
{
    OpenRegister reg({site("\u00E9tat z\u00E9ro"), site("zulu")});
    Table *table = reg.table();
    QVERIFY(table->findKey("\u00E9tat z\u00E9ro"));
    table->edit();
    table->setText(SiteSchema::Name, "\u00C9TAT Z\u00C9RO");
    QVERIFY(reg.post());

    QVERIFY(table->findKey("zulu"));
    table->edit();
    table->setText(SiteSchema::Name, "\u00E9tat Z\u00E9RO");
    reg.messages.expect();
    QVERIFY(!reg.post());
    QCOMPARE(reg.messages.texts(), QStringList{Duplicate});
    table->cancel();
    QVERIFY(reg.siteRegister->siteNameTaken("ZULU"));
    QVERIFY(reg.siteRegister->siteNameTaken("\u00E9tat z\u00E9ro"));
    QVERIFY(!reg.siteRegister->siteNameTaken("\u00E9tat z\u00E9ro", QVariant("\u00C9TAT Z\u00C9RO")));
}

// Another program stored a Name after the register read its Names: the store itself refuses the
// same Name in other case, and the user reads the register's own wording of it.
void TestSiteRegister::storeDuplicateIsToldAsTheSiteName()
{
    OpenRegister reg({site("alpha")});
    RegisterFiles::exec(
        reg.dir.path(), "INSERT INTO LinkCheck (Name, URL, ShortCheck) VALUES ('Gamma', 'g.com', 'me.com')");
    Table *table = reg.table();
    table->insert();
    reg.events.clear();
    table->setText(SiteSchema::Name, "GAMMA");
    table->setText(SiteSchema::URL, "other.com");
    table->setText(SiteSchema::ShortCheck, "mysite.com");
    reg.messages.expect();
    QVERIFY(!reg.post());

    QCOMPARE(reg.messages.texts(), QStringList{Duplicate});
    QCOMPARE(reg.messages.shown().at(0).caption, QString("Error"));
    QCOMPARE(reg.events, QStringList{"field Name"});
    QCOMPARE(table->state(), Table::State::Insert);
    QCOMPARE(names(reg.stored()), (QStringList{"alpha", "Gamma"}));
}

// An import hears the refusals itself; once it puts the listener back, the messages do again.
void TestSiteRegister::refusalListenerHearsInsteadOfTheMessages()
{
    OpenRegister reg({site("alpha")});
    QList<SiteRegister::Refusal> heard;
    const SiteRegister::RefusalListener previous
        = reg.siteRegister->setRefusalListener([&](const SiteRegister::Refusal &refusal) { heard << refusal; });
    QVERIFY(!previous);
    Table *table = reg.table();
    table->insert();
    table->setText(SiteSchema::Name, "Example");
    QVERIFY(!reg.post());
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.at(0).message.text, UrlBlank);
    QCOMPARE(heard.at(0).message.caption, QString("Error"));
    QCOMPARE(heard.at(0).field, Field::Url);
    QCOMPARE(reg.messages.shown().size(), 0);

    QVERIFY(reg.siteRegister->setRefusalListener(previous));
    reg.messages.expect();
    QVERIFY(!reg.post());
    QCOMPARE(heard.size(), 1);
    QCOMPARE(reg.messages.texts(), QStringList{UrlBlank});
}

// --- Delete All -----------------------------------------------------------------------------

void TestSiteRegister::deleteAllCancelledKeepsEverySite()
{
    OpenRegister reg({site("alpha"), site("Beta")});
    reg.table()->edit();
    reg.table()->setText(SiteSchema::ContactName, "Jane");
    reg.events.clear();
    reg.messages.expect(Answer::Cancel);
    QVERIFY(!reg.siteRegister->deleteAllSites());

    QCOMPARE(reg.messages.shown().size(), 1);
    const UserMessage question = reg.messages.shown().at(0);
    QCOMPARE(question.text, DeleteAllQuestion);
    QCOMPARE(question.caption, QString("Warning"));
    QCOMPARE(question.buttons, Buttons::OkCancel);
    QCOMPARE(question.defaultAnswer, Answer::Cancel); // Enter keeps the sites
    QCOMPARE(names(reg.stored()), (QStringList{"alpha", "Beta"}));
    QCOMPARE(reg.table()->state(), Table::State::Edit);
    QCOMPARE(reg.table()->text(SiteSchema::ContactName), QString("Jane"));
    QCOMPARE(reg.events, QStringList());
}

// Agreed during an edit: the edit is dropped unposted (its blank Name would be refused), every
// site goes, the front is told to read the register afresh, and the emptied register takes a
// site of a Name it held before.
void TestSiteRegister::deleteAllEmptiesTheRegisterAndItsNames()
{
    OpenRegister reg({site("alpha"), site("Beta")});
    reg.table()->edit();
    reg.table()->setText(SiteSchema::Name, QString());
    reg.events.clear();
    reg.messages.expect(Answer::Ok);
    QVERIFY(reg.siteRegister->deleteAllSites());

    QCOMPARE(reg.messages.texts(), QStringList{DeleteAllQuestion});
    QCOMPARE(reg.events, QStringList{"reopened"});
    QCOMPARE(reg.stored().size(), 0);
    QCOMPARE(reg.table()->state(), Table::State::Browse);
    QVERIFY(!reg.siteRegister->siteNameTaken("ALPHA"));

    reg.table()->insert();
    reg.table()->setText(SiteSchema::Name, "Alpha");
    reg.table()->setText(SiteSchema::URL, "alpha.com");
    reg.table()->setText(SiteSchema::ShortCheck, "mysite.com");
    QVERIFY(reg.post());
    QCOMPARE(names(reg.stored()), QStringList{"Alpha"});
}

// The register refuses to be emptied: nothing is deleted, it is open again (and the front told
// so), and the failure says why.
void TestSiteRegister::deleteAllRefusedByTheStore()
{
    OpenRegister reg({site("alpha"), site("Beta")});
    RegisterFiles::exec(reg.dir.path(),
        "CREATE TRIGGER keep_sites BEFORE DELETE ON LinkCheck BEGIN SELECT RAISE(ABORT, 'sites are protected'); END");
    reg.events.clear();
    reg.messages.expect(Answer::Ok);
    QString failure;
    try {
        reg.siteRegister->deleteAllSites();
    } catch (const PlatformError &error) {
        failure = error.message();
    }
    QVERIFY2(failure.startsWith("The sites could not be deleted: "), qPrintable(failure));
    QVERIFY2(failure.contains("sites are protected"), qPrintable(failure));
    QVERIFY2(failure.endsWith("\nNo site was deleted."), qPrintable(failure));
    QCOMPARE(reg.events, QStringList{"reopened"});
    QCOMPARE(names(reg.stored()), (QStringList{"alpha", "Beta"}));
    QCOMPARE(reg.table()->state(), Table::State::Browse);
    QVERIFY(!reg.table()->isExclusive());
    QVERIFY(reg.siteRegister->siteNameTaken("ALPHA"));
}

// --- opening --------------------------------------------------------------------------------

void TestSiteRegister::openingCreatesAMissingRegister()
{
    OpenRegister reg;
    QVERIFY(reg.table()->isActive());
    QVERIFY(reg.table()->isEmpty());
    QCOMPARE(RegisterFiles::columns(reg.dir.path()).size(), 11);
    QCOMPARE(reg.messages.shown().size(), 0);
}

// A register of the earlier layout is upgraded once, its Names known to the rules at once.
void TestSiteRegister::openingUpgradesThePreviousLayout()
{
    QTemporaryDir dir;
    RegisterFiles::writePreviousLayout(dir.path(), {site("alpha"), site("Beta")});
    RecordingMessages messages;
    SiteRegister siteRegister(messages);
    siteRegister.open(dir.path() + QLatin1Char('/'));
    QVERIFY(siteRegister.table()->hasField(SiteSchema::ImageIndex));
    QVERIFY(!siteRegister.table()->hasField(QStringLiteral("ContactPhone")));
    QCOMPARE(siteRegister.table()->recordCount(), 2);
    QVERIFY(siteRegister.siteNameTaken("BETA"));
    siteRegister.close();
    QCOMPARE(names(RegisterFiles::read(dir.path())), (QStringList{"alpha", "Beta"}));
}

// A register that cannot be opened (here a file that is no database) is not opened, and the
// failure says why; nothing is shown by the register itself.
void TestSiteRegister::openingFailureIsThrown()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(SiteSchema::FileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    RecordingMessages messages;
    SiteRegister siteRegister(messages);
    QVERIFY_THROWS_EXCEPTION(PlatformError, siteRegister.open(dir.path() + QLatin1Char('/')));
    QVERIFY(!siteRegister.table()->isActive());
    QCOMPARE(messages.shown().size(), 0);
}

PELLWICK_TEST_GUILESS_MAIN(TestSiteRegister)
#include "tst_siteregister.moc"
