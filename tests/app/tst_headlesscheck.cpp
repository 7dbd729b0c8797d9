/*
 * Runs the pellwick executable as a child process and checks what it leaves behind: its exit code,
 * its two output streams, the requests made to a local test server, and the register file, which
 * is read directly through SQLite. Program gives each run its own temporary runtime,
 * configuration, data and working folders through the XDG variables, and Outcome gathers the
 * results of one finished run. Each test serves pages, writes a register with
 * RegisterFiles::write, runs the command and compares. The lock tests start two processes at once
 * that share one runtime folder, and one test drives CheckProgressPrinter directly into a
 * temporary file.
 */
#include "app/CheckProgressPrinter.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/SingleInstance.h"
#include "support/UserSettingsFile.h"

#include "check/CheckRunHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sqlite3.h>

using namespace CheckRunHarness;

namespace {

// FoundPage holds a plain link to the address that the default Minimum Required text "mysite.com"
// names. MissingPage holds no such link. NofollowPage holds the same link with rel="nofollow",
// which the exitStatus rows expect to be reported as found yet still end the run with 1.
const QByteArray FoundPage = "<p>Our partners: <a href=\"http://www.mysite.com/\">mysite.com</a></p>";
const QByteArray MissingPage = "<p>Nothing of yours on this page, nothing at all.</p>";
const QByteArray NofollowPage
    = "<p>Our partners: <a rel=\"nofollow\" href=\"http://www.mysite.com/\">mysite.com</a></p>";
// The Minimum Required text is no address: the link's standing is not judged.
const QByteArray PlainTextPage = "<p>We are proud members of the Harrowby Ring of gardeners.</p>";
// PlainTextPage contains this text word for word, so a check with it as the minimum meets the text
// on the page; the "found, not judged" row expects exit 0 for it.
const QString PlainTextMinimum = QStringLiteral("Harrowby Ring");

// What a finished `pellwick` process left behind.
struct Outcome
{
    // These defaults stay set when run() gives up on a process that did not finish, so such an
    // outcome can never match an expected exit code of 0, 1 or 2, nor NormalExit.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// `pellwick` started as a scheduler starts it: a runtime folder (where the instance lock lives), a
// configuration folder and a data folder of its own, no screen.
struct Program
{
    // Each folder is removed along with the Program. The work folder is the default working
    // folder, where most tests write the register and where a bare --check looks for it.
    QTemporaryDir runtime;
    QTemporaryDir config;
    QTemporaryDir data;
    QTemporaryDir work;

    Program()
    {
        // The XDG rules ask for a runtime folder that only its owner can reach. It is set here,
        // before any process is started in it.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Starts from the test's own environment so the rest of it (PATH and the like) carries over.
    // It then points the three XDG folders into the temporary ones, so the child never meets the
    // user's real settings, data or lock. The offscreen platform lets the window start with no
    // display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // The user's settings file of this configuration folder.
    void writeSettings(const QByteArray &text) const
    {
        // The settings file goes in config/Pellwick/settings.ini. QVERIFY returns only from this
        // helper, so the calling test goes on even when the open fails.
        const QString folder = QDir(config.path()).filePath(QStringLiteral("Pellwick"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("settings.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The lock lives in the runtime folder rather than the register's folder, so two runs with
    // different working folders under one Program still meet the same lock.
    QString lockFile() const { return QDir(runtime.path()).filePath(QStringLiteral("Pellwick.Mutex.lock")); }

    // An empty folder means the work folder. This only starts the process; callers wait for it
    // themselves or keep it running beside another.
    void start(QProcess &process, const QStringList &arguments, const QString &folder = QString()) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(folder.isEmpty() ? work.path() : folder);
        process.start(QStringLiteral(PELLWICK_EXECUTABLE), arguments);
    }

    // Waits first for the start and then for the end, within timeoutMs (60 s by default). On a
    // timeout the process is killed and reaped before the QProcess goes out of scope; err is
    // marked "(did not finish)" and the exit code stays -1. Both streams are read whole once the
    // process has ended.
    Outcome run(const QStringList &arguments, const QString &folder = QString(), int timeoutMs = 60000) const
    {
        QProcess process;
        start(process, arguments, folder);
        Outcome outcome;
        if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            outcome.err = QStringLiteral("(did not finish) ") + QString::fromLocal8Bit(process.readAllStandardError());
            return outcome;
        }
        outcome.exitCode = process.exitCode();
        outcome.exitStatus = process.exitStatus();
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }
};

// Rows of a query on a register file, each row's values joined by '|' (null as "NULL").
QStringList queryRows(const QString &dir, const QByteArray &sql)
{
    // Opens the register read-only, so inspecting it never changes it. Failures come back as rows
    // ("cannot open", "error: …") instead of stopping the test, so a QCOMPARE on the list prints
    // them. SQLite may hand back a handle even when opening fails, hence the close on that path.
    QStringList rows;
    sqlite3 *db = nullptr;
    const QByteArray path = QDir(dir).filePath(SiteSchema::FileName).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    sqlite3_stmt *statement = nullptr;
    // A length of -1 makes SQLite read the statement up to its terminating zero.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // sqlite3_column_text gives a null pointer for an SQL NULL, which becomes the text
                // "NULL" so that it stays distinct from an empty string.
                const unsigned char *text = sqlite3_column_text(statement, i);
                values << (text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QStringLiteral("NULL"));
            }
            rows << values.join(QLatin1Char('|'));
        }
    }
    // This is reached after a failed prepare too, where statement is still null; SQLite accepts
    // finalizing a null statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Every stored value of LinkCheck, in name order.
QStringList siteRows(const QString &dir)
{
    // Case-insensitive ordering puts both registers' rows in the same order. For the sites of
    // storesWhatRunAllStores that order is Found, Gone, missing, Moved, Nofollow, Plain,
    // Preferred, short, so the first row is Found.
    return queryRows(dir,
        "SELECT Name, URL, Added, LastFound, ContactName, Contactemail, ContactCompany, ShortCheck, "
        "LongCheck, ImageIndex, Notes FROM LinkCheck ORDER BY Name COLLATE NOCASE");
}

// Every history entry, by site name, with everything but its time, its run and its row.
QStringList historyRows(const QString &dir)
{
    // The check time, run and row ids differ between any two runs, so they are left out. The last
    // column counts the LinkLatest rows that point at each entry. Rows are sorted by site name and
    // then by EntryId, so one site's entries keep the order in which they were written.
    return queryRows(dir,
        "SELECT s.Name, h.ImageIndex, h.Quality, h.Reasons, h.NotJudged, h.Target, h.Rel, h.AnchorText, "
        "h.LinksToTarget, h.OutboundLinks, h.PageRobots, h.RobotsTxtRule, h.Canonical, h.OtherAddress, h.HttpStatus, "
        "h.FinalUrl, h.Failure, h.Changed, (SELECT COUNT(*) FROM LinkLatest l WHERE l.EntryId = h.EntryId) "
        "FROM LinkHistory h JOIN LinkCheck s ON s.rowid = h.SiteRow ORDER BY s.Name COLLATE NOCASE, h.EntryId");
}

int historyCount(const QString &dir)
{
    // COUNT(*) always yields exactly one row, whose first value is the number of history entries.
    const QStringList rows = queryRows(dir, "SELECT COUNT(*) FROM LinkHistory");
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// A file that cannot be opened gives an empty array, and that is what gets compared.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A site on the server's page `path`, with a result stored before.
SiteRow siteWithResult(const QString &name, const TestHttpServer &server, const QString &path, int imageIndex,
    const QString &minimum = QStringLiteral("mysite.com"))
{
    // Starting every site from a known imageIndex lets a test tell a site the run rewrote from one
    // it left alone. For example, signalStopsTheCheck starts all four sites at 1, and only those
    // that were checked read otherwise afterwards.
    SiteRow row = servedSite(name, server, path, minimum);
    row.imageIndex = imageIndex;
    return row;
}

// Lines of `text` that hold `part`.
int linesHolding(const QString &text, const QString &part)
{
    // Counts lines, not occurrences. Splitting text that ends in '\n' leaves an empty last piece,
    // which holds nothing and adds nothing.
    int count = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        count += line.contains(part) ? 1 : 0;
    return count;
}

} // namespace

// `pellwick --check`: the register checked without a window, as Run All checks it, with an exit
// status for schedulers; the lock it shares with the window; the signals that stop it.
class TestHeadlessCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. Each slot ending in _data
    // supplies the rows for the slot of the same name without that suffix.
    void storesWhatRunAllStores();
    void exitStatus_data();
    void exitStatus();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void missingRegister();
    void desktopRegister();
    void damagedRegister_data();
    void damagedRegister();
    void lockHeldByAnotherCheck();
    void lockHeldByAWindow();
    void lockThatCannotBeTaken();
    void windowStartedDuringTheCheckDoesNotOpen();
    void signalStopsTheCheck_data();
    void signalStopsTheCheck();
    void honoursTheTransfersSetting_data();
    void honoursTheTransfersSetting();
    void quietSaysNothingWhenAllIsWell();
    void quietStillNamesTheSitesWanting();
    void progressWithoutATerminal();
    void progressBarOnATerminal();
    void reportOfTheRun_data();
    void reportOfTheRun();
};

// The same register, served the same pages, checked once by the window's Run All and once by
// `pellwick --check`: every stored value of every site and every history entry is the same.
void TestHeadlessCheck::storesWhatRunAllStores()
{
    // One route for each kind of page a check can meet: a found link, a missing one, a nofollow
    // link, plain text, a body too short ("tiny"), a 404, and a redirect to the found page.
    TestHttpServer server;
    server.setRoute(QStringLiteral("/found.htm"), 200, FoundPage);
    server.setRoute(QStringLiteral("/missing.htm"), 200, MissingPage);
    server.setRoute(QStringLiteral("/nofollow.htm"), 200, NofollowPage);
    server.setRoute(QStringLiteral("/plain.htm"), 200, PlainTextPage);
    server.setRoute(QStringLiteral("/short.htm"), 200, "tiny");
    server.setRoute(QStringLiteral("/gone.htm"), 404, "<p>Not here</p>");
    server.setRedirect(QStringLiteral("/moved.htm"), QStringLiteral("/found.htm"));
    QList<SiteRow> rows{
        siteWithResult(QStringLiteral("Found"), server, QStringLiteral("/found.htm"), 1),
        siteWithResult(QStringLiteral("missing"), server, QStringLiteral("/missing.htm"), 7),
        siteWithResult(QStringLiteral("Nofollow"), server, QStringLiteral("/nofollow.htm"), 0),
        siteWithResult(QStringLiteral("Plain"), server, QStringLiteral("/plain.htm"), 0, PlainTextMinimum),
        siteWithResult(QStringLiteral("short"), server, QStringLiteral("/short.htm"), 2),
        siteWithResult(QStringLiteral("Gone"), server, QStringLiteral("/gone.htm"), 7),
        siteWithResult(QStringLiteral("Moved"), server, QStringLiteral("/moved.htm"), 6),
        siteWithResult(QStringLiteral("Preferred"), server, QStringLiteral("/found.htm"), 0),
    };
    // Only the last site, Preferred, carries a LongCheck text, so the comparison also covers that
    // field with a value in it.
    rows.last().longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">mysite.com</a>");
    // Found's notes must come through the run unchanged in both registers, as the check on the
    // first site row below shows.
    rows[0].notes = QStringLiteral("kept as it is");

    Program program;
    QTemporaryDir headless;
    // The headless register gets a folder of its own, which becomes the working folder of the run,
    // so the default register path finds it.
    RegisterFiles::write(headless.path(), rows);
    const Outcome outcome = program.run({QStringLiteral("--check")}, headless.path());
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    // Exit 1 because several of these sites are not found or do not count.
    QCOMPARE(outcome.exitCode, 1);

    QStringList windowSites;
    QStringList windowHistory;
    {
        const UserSettingsFile settings("");
        WindowFixture fixture(rows);
        RUN_TO_END(fixture.mainWindow(), fixture.mainWindow()->runAllButton());
        // Any question the window asked during Run All would mean its run did not go the way the
        // unattended one did; the texts of such prompts are printed on failure.
        QVERIFY2(fixture.responder.prompts().isEmpty(), qPrintable(fixture.responder.texts().join(" | ")));
        fixture.mainWindow()->close();
        // These are read inside the block, while the fixture and its folder still exist.
        windowSites = siteRows(fixture.dir());
        windowHistory = historyRows(fixture.dir());
    }
    // One history entry per site for a single run. Checking the sizes first shows an error row
    // from queryRows as a count mismatch.
    QCOMPARE(windowSites.size(), rows.size());
    QCOMPARE(windowHistory.size(), rows.size());
    QCOMPARE(siteRows(headless.path()), windowSites);
    QCOMPARE(historyRows(headless.path()), windowHistory);
    // The run did change the register, and Added stayed: not a comparison of two untouched files.
    QVERIFY(windowSites.first().contains(QStringLiteral("|7|kept as it is")));
    QVERIFY(windowSites.first().contains(PreviousAdded.toString(Qt::ISODate)));
}

void TestHeadlessCheck::exitStatus_data()
{
    // A page entry of "404" makes that site's route answer 404 instead of serving the bytes.
    QTest::addColumn<QByteArrayList>("pages"); // "404": the page is not there
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on standard error, besides the summary

    // Exit 0 comes only when every site is found, or is met but not judged. A missing link, a
    // failing page, a bad URL or a link that does not count each give 1. An empty register ends
    // with 0 and the summary "0 of 0 sites checked:".
    QTest::newRow("all found") << QByteArrayList{FoundPage, FoundPage, FoundPage} << "mysite.com" << 0 << "";
    QTest::newRow("found, not judged") << QByteArrayList{PlainTextPage} << PlainTextMinimum << 0 << "";
    QTest::newRow("one missing") << QByteArrayList{FoundPage, MissingPage, FoundPage} << "mysite.com" << 1
                                 << "site01: link missing on http://www.localhost:";
    QTest::newRow("one page failing") << QByteArrayList{FoundPage, "404"} << "mysite.com" << 1
                                      << "site01: the page http://www.localhost:";
    QTest::newRow("bad url") << QByteArrayList{"tiny", FoundPage} << "mysite.com" << 1 << "site00: Bad URL";
    QTest::newRow("does not count") << QByteArrayList{NofollowPage, FoundPage} << "mysite.com" << 1
                                    << "site00: link found on http://www.localhost:";
    QTest::newRow("empty register") << QByteArrayList{} << "mysite.com" << 0 << "";
}

void TestHeadlessCheck::exitStatus()
{
    QFETCH(QByteArrayList, pages);
    QFETCH(QString, minimum);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestHttpServer server;
    QList<SiteRow> rows;
    // Each entry becomes its own route, and site i is named from its index.
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i) == "404")
            server.setRoute(sitePath(i), 404, "<p>Not here</p>");
        else
            server.setRoute(sitePath(i), 200, pages.at(i));
        // Padding to two digits gives names like site01, matching the expected texts. For example,
        // i = 1 in "one missing" gives "site01: link missing on …".
        rows << servedSite(QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), server, sitePath(i), minimum);
    }
    Program program;
    RegisterFiles::write(program.work.path(), rows);
    const Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QVERIFY2(outcome.exitCode == status, qPrintable(outcome.err));
    // The summary names the number of sites on both sides, as in "3 of 3 sites checked:".
    QVERIFY2(outcome.err.contains(QStringLiteral("pellwick: %1 of %1 sites checked:").arg(pages.size())),
        qPrintable(outcome.err));
    if (!said.isEmpty())
        QVERIFY2(outcome.err.contains(QStringLiteral("pellwick: ") + said), qPrintable(outcome.err));
    else
        QCOMPARE(linesHolding(outcome.err, QStringLiteral("site0")), 0);
    // All of the check's output goes to standard error, and standard output stays empty.
    QVERIFY(outcome.out.isEmpty());
    // Each site checked adds one history entry.
    QCOMPARE(historyCount(program.work.path()), pages.size());
}

void TestHeadlessCheck::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");

    // --register is accepted both as "--register=FILE" and as "--register FILE", as the rows below
    // use both forms.
    QTest::newRow("quiet without check") << QStringList{"--quiet"} << "--quiet works only with --check";
    QTest::newRow("report without check") << QStringList{"--report", "r.html"} << "--report works only with --check";
    QTest::newRow("register without check")
        << QStringList{"--register=LinkCheck.db"} << "--register works only with --check";
    QTest::newRow("unknown option") << QStringList{"--check", "--fast"} << "Unknown option 'fast'";
    QTest::newRow("stray argument") << QStringList{"--check", "now"} << "unexpected argument 'now'";
    QTest::newRow("register of another name") << QStringList{"--check", "--register", "sites.db"}
                                              << "the register's file is named LinkCheck.db, not 'sites.db'";
    QTest::newRow("register without a file")
        << QStringList{"--check", "--register"} << "Missing value after '--register'";
    QTest::newRow("register and desktop")
        << QStringList{"--check", "--desktop", "--register", "LinkCheck.db"} << "--register and --desktop";
    QTest::newRow("report of unknown kind")
        << QStringList{"--check", "--report", "report.txt"} << "must end in .html, .csv or .json";
    QTest::newRow("check with a value") << QStringList{"--check=yes"} << "Unexpected value after '--check'";
}

// A command that cannot be right checks nothing, says why in one line with a pointer to --help,
// and ends with 2.
void TestHeadlessCheck::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    // One served site means any check that did start would show up as a request.
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    Program program;
    RegisterFiles::write(program.work.path(), {servedSite(QStringLiteral("site00"), server, sitePath(0))});
    // The register's bytes from before the run, to prove below that a usage error writes nothing.
    const QByteArray before = fileBytes(QDir(program.work.path()).filePath(SiteSchema::FileName));
    const Outcome outcome = program.run(arguments);
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(
        outcome.err.startsWith(QStringLiteral("pellwick: ")) && outcome.err.contains(said), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(QStringLiteral("Try 'pellwick --help' for more information.")));
    // No page was asked for, so nothing was checked.
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(fileBytes(QDir(program.work.path()).filePath(SiteSchema::FileName)), before);
}

void TestHeadlessCheck::helpAndVersion()
{
    Program program;
    // Both spellings must print the same help.
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Outcome help = program.run({option});
        // Help goes to standard output with exit 0 and nothing on standard error.
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.err.isEmpty());
        // The help names every option and has an exit status table in which each code, 0, 1 and 2,
        // stands between two spaces.
        for (const QString &part :
            {QStringLiteral("--check"), QStringLiteral("--register FILE"), QStringLiteral("--quiet"),
                QStringLiteral("--report FILE"), QStringLiteral("--desktop"), QStringLiteral("Exit status"),
                QStringLiteral("  0  "), QStringLiteral("  1  "), QStringLiteral("  2  ")})
            QVERIFY2(help.out.contains(part), qPrintable(part));
    }
    const Outcome version = program.run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The version output is exactly one line, "pellwick" followed by three dot-separated numbers.
    QVERIFY2(QRegularExpression(QStringLiteral("^pellwick \\d+\\.\\d+\\.\\d+\\n$")).match(version.out).hasMatch(),
        qPrintable(version.out));
    // Neither made a register.
    QVERIFY(!QFile::exists(QDir(program.work.path()).filePath(SiteSchema::FileName)));
}

// A register that is not where the command says is an error, not a new empty register.
void TestHeadlessCheck::missingRegister()
{
    Program program;
    const QString here = QDir(program.work.path()).filePath(SiteSchema::FileName);
    // With no --register, the register looked for is the one in the working folder, and the
    // message names its full path.
    Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.err, QStringLiteral("pellwick: no register at %1\n").arg(here));
    QVERIFY(!QFile::exists(here));

    QTemporaryDir elsewhere;
    // Neither sub nor the file exists.
    const QString named = QDir(elsewhere.path()).filePath(QStringLiteral("sub/LinkCheck.db"));
    outcome = program.run({QStringLiteral("--check"), QStringLiteral("--register"), named});
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.err, QStringLiteral("pellwick: no register at %1\n").arg(named));
    // Not even the missing folder is created.
    QVERIFY(!QFileInfo::exists(QFileInfo(named).absolutePath()));
}

// --desktop checks the register in the data folder, as the menu entry's window opens it; --register
// names a register in any folder, relative to the current one.
void TestHeadlessCheck::desktopRegister()
{
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    server.setRoute(sitePath(1), 200, MissingPage);
    Program program;
    // With --desktop the register is looked for in a pellwick folder under XDG_DATA_HOME.
    const QString dataFolder = QDir(program.data.path()).filePath(QStringLiteral("pellwick"));
    // This run happens before any register exists there, so it ends with 2 and names that path.
    Outcome outcome = program.run({QStringLiteral("--check"), QStringLiteral("--desktop")});
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains(QDir(dataFolder).filePath(SiteSchema::FileName)), qPrintable(outcome.err));

    QVERIFY(QDir().mkpath(dataFolder));
    QVERIFY(QDir(program.work.path()).mkpath(QStringLiteral("other")));
    // Two registers, each with one site: site00 in the data folder and site01 in work/other. The
    // request counts show which register a run checked.
    RegisterFiles::write(dataFolder, {servedSite(QStringLiteral("site00"), server, sitePath(0))});
    RegisterFiles::write(QDir(program.work.path()).filePath(QStringLiteral("other")),
        {servedSite(QStringLiteral("site01"), server, sitePath(1))});
    outcome = program.run({QStringLiteral("--check"), QStringLiteral("--desktop")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    // --desktop checked only the data folder's register; site01's page was not asked for.
    QCOMPARE(server.requestCount(sitePath(0)), 1);
    QCOMPARE(server.requestCount(sitePath(1)), 0);
    // The found site's stored result is rewritten by the run.
    QCOMPARE(RegisterFiles::read(dataFolder).first().imageIndex, 7);

    // The relative path is resolved against the working folder, which here is the work folder.
    outcome = program.run({QStringLiteral("--check"), QStringLiteral("--register=other/LinkCheck.db")});
    // Exit 1, because site01 is served MissingPage.
    QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.err));
    QCOMPARE(server.requestCount(sitePath(1)), 1);
    QCOMPARE(RegisterFiles::read(QDir(program.work.path()).filePath(QStringLiteral("other"))).first().imageIndex, 6);
}

void TestHeadlessCheck::damagedRegister_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Comma-separated text, nothing like a database.
    QTest::newRow("not a register") << QByteArray("Name,URL\nalpha,alpha.example\n");
    // A file starting with the 16-byte SQLite header string and its zero byte, followed by 200
    // bytes of 0x7f, so it begins like a database but is not one.
    QByteArray header("SQLite format 3");
    header.append('\0');
    header.append(QByteArray(200, '\x7f'));
    QTest::newRow("a register's header over garbage") << header;
}

// A register file that cannot be read: one line saying so, exit 2, the file as it was.
void TestHeadlessCheck::damagedRegister()
{
    QFETCH(QByteArray, bytes);
    Program program;
    const QString file = QDir(program.work.path()).filePath(SiteSchema::FileName);
    {
        // The block closes the file before the process reads it.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(bytes);
    }
    const Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.startsWith(QStringLiteral("pellwick: the register %1 cannot be read: ").arg(file)),
        qPrintable(outcome.err));
    // The message is exactly one line.
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    // The unreadable file is left byte for byte as it was.
    QCOMPARE(fileBytes(file), bytes);
}

// A check already under way holds the lock: a second check touches nothing and names the lock.
void TestHeadlessCheck::lockHeldByAnotherCheck()
{
    TestHttpServer server;
    // site00's page is held back by setSilent, so the first check stays in its run while the
    // second one starts.
    server.setSilent(sitePath(0));
    server.setRoute(sitePath(1), 200, FoundPage);
    Program program;
    RegisterFiles::write(program.work.path(), {siteWithResult(QStringLiteral("site00"), server, sitePath(0), 1)});
    QTemporaryDir other;
    RegisterFiles::write(other.path(), {siteWithResult(QStringLiteral("site01"), server, sitePath(1), 1)});
    QProcess first;
    program.start(first, {QStringLiteral("--check")});
    QVERIFY(first.waitForStarted());
    // The guard ends the first check on every way out of the test, including a failed comparison
    // that returns early.
    const auto stopFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    // Once its request has arrived, the first check is under way and holding the lock.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(sitePath(0)), 1, 20000);

    // Even a register of its own: the lock is the user's, as the window's is.
    const Outcome outcome = program.run({QStringLiteral("--check")}, other.path());
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.err,
        QStringLiteral("pellwick: not checked: another Pellwick is running and holds the lock %1\n")
            .arg(program.lockFile()));
    // The second check asked for nothing, and its register has no new result and no history.
    QCOMPARE(server.requestCount(sitePath(1)), 0);
    QCOMPARE(RegisterFiles::read(other.path()).first().imageIndex, 1);
    QCOMPARE(historyCount(other.path()), 0);
}

// The real window, in a process of its own, holds the register: the check leaves it alone.
void TestHeadlessCheck::lockHeldByAWindow()
{
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    Program program;
    RegisterFiles::write(program.work.path(), {siteWithResult(QStringLiteral("site00"), server, sitePath(0), 1)});
    QProcess window;
    // No arguments start the window.
    program.start(window, {});
    QVERIFY(window.waitForStarted());
    // The window is asked to end first and killed only if it has not ended within 10 s.
    const auto stopWindow = qScopeGuard([&window] {
        window.terminate();
        if (!window.waitForFinished(10000))
            window.kill();
    });
    // The lock file's presence shows the window took the lock before the check starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program.lockFile()), 10000);
    const Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(
        outcome.err.contains(QStringLiteral("holds the lock %1").arg(program.lockFile())), qPrintable(outcome.err));
    QCOMPARE(server.requestCount(), 0);
    // The refused check leaves the window running.
    QVERIFY(window.state() == QProcess::Running);
    QCOMPARE(RegisterFiles::read(program.work.path()).first().imageIndex, 1);
}

// A lock that cannot be taken at all (a folder in its place): the window would start without it,
// but a check does not write where a window may be started beside it unnoticed.
void TestHeadlessCheck::lockThatCannotBeTaken()
{
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    Program program;
    RegisterFiles::write(program.work.path(), {siteWithResult(QStringLiteral("site00"), server, sitePath(0), 1)});
    // A folder at the lock file's path means the lock cannot be created.
    QVERIFY(QDir().mkpath(program.lockFile()));
    const Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitCode, 2);
    // The one-line message names the lock path and says "Not checked".
    QVERIFY2(outcome.err.contains(program.lockFile()) && outcome.err.contains(QStringLiteral("Not checked")),
        qPrintable(outcome.err));
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    // Nothing was fetched and no history was written.
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(historyCount(program.work.path()), 0);
}

// A window started while a check runs does not open over the register the check writes: it says
// why and ends at once; the check goes on.
void TestHeadlessCheck::windowStartedDuringTheCheckDoesNotOpen()
{
    TestHttpServer server;
    // The held page keeps the check running for the whole window test.
    server.setSilent(sitePath(0));
    Program program;
    RegisterFiles::write(program.work.path(), {servedSite(QStringLiteral("site00"), server, sitePath(0))});
    QProcess check;
    program.start(check, {QStringLiteral("--check")});
    QVERIFY(check.waitForStarted());
    // The test stops the check itself with SIGTERM, so the guard kills it only if it is still
    // running.
    const auto stopCheck = qScopeGuard([&check] {
        if (check.state() != QProcess::NotRunning) {
            check.kill();
            check.waitForFinished();
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(sitePath(0)), 1, 20000);

    // The window must end within 4 s, showing it stopped at the lock instead of opening and
    // waiting.
    QElapsedTimer clock;
    clock.start();
    const Outcome window = program.run({});
    QCOMPARE(window.exitStatus, QProcess::NormalExit);
    // For a window, giving way to a running check counts as an ordinary end, with exit 0.
    QCOMPARE(window.exitCode, 0);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(window.err.contains(QStringLiteral("Pellwick is checking the register without a window")),
        qPrintable(window.err));
    QVERIFY(check.state() == QProcess::Running);

    ::kill(pid_t(check.processId()), SIGTERM);
    QVERIFY(check.waitForFinished(5000));
    QCOMPARE(check.exitCode(), 2);
}

void TestHeadlessCheck::signalStopsTheCheck_data()
{
    QTest::addColumn<int>("signal");
    // Both signals must stop the check the same way.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A signal during a page that never comes: the check stops as Abort stops a run, within about a
// second. The sites stored before stay; the site under way and those after it keep their results.
void TestHeadlessCheck::signalStopsTheCheck()
{
    QFETCH(int, signal);
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    server.setRoute(sitePath(1), 200, FoundPage);
    // site02's page trickles in and does not finish while the test waits, so the signal lands in
    // the middle of fetching it.
    server.setDrip(sitePath(2), "<p>", 200);
    server.setRoute(sitePath(3), 200, FoundPage);
    Program program;
    // One transfer at a time fetches the sites in order. When site02 is first requested, site00
    // and site01 are done and site03 has not started.
    program.writeSettings("[CheckRun]\nTransfersAtOnce=1\n");
    QList<SiteRow> rows;
    for (int i = 0; i < 4; ++i)
        rows << siteWithResult(QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0')), server, sitePath(i), 1);
    RegisterFiles::write(program.work.path(), rows);

    QProcess check;
    program.start(check, {QStringLiteral("--check")});
    QVERIFY(check.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(sitePath(2)), 1, 20000);
    QTest::qWait(300); // a few drops of the slow page are in
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(check.processId()), signal);
    QVERIFY(check.waitForFinished(5000));
    const qint64 took = clock.elapsed();
    const QString err = QString::fromLocal8Bit(check.readAllStandardError());
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QVERIFY2(check.exitCode() == 2, qPrintable(err));
    // Two seconds leaves room around the roughly one second the check may take to stop.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("ended %1 ms after the signal").arg(took)));
    // Two sites, site00 and site01, were stored before the stop.
    QVERIFY2(err.contains(QStringLiteral("pellwick: the check was stopped: 2 of 4 sites checked")), qPrintable(err));

    const QList<SiteRow> after = RegisterFiles::read(program.work.path());
    QCOMPARE(after.size(), 4);
    // Worked through: site00 and site01 were checked and rewritten from 1, with a new LastFound.
    // site02 keeps 1 and the earlier LastFound. site03 keeps 1 and its page was never asked for.
    // That leaves two history entries.
    QCOMPARE(after.at(0).imageIndex, 7);
    QCOMPARE(after.at(1).imageIndex, 7);
    QVERIFY(after.at(1).lastFound != PreviousFound);
    QCOMPARE(after.at(2).imageIndex, 1);
    QCOMPARE(after.at(2).lastFound, PreviousFound);
    QCOMPARE(after.at(3).imageIndex, 1);
    QCOMPARE(server.requestCount(sitePath(3)), 0);
    QCOMPARE(historyCount(program.work.path()), 2);
    // The register was closed properly: no log left to replay.
    QVERIFY(!QFile::exists(QDir(program.work.path()).filePath(SiteSchema::FileName + QStringLiteral("-wal")))
        || QFileInfo(QDir(program.work.path()).filePath(SiteSchema::FileName + QStringLiteral("-wal"))).size() == 0);
}

void TestHeadlessCheck::honoursTheTransfersSetting_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("most");
    QTest::newRow("one at a time") << QByteArray("1") << 1;
    QTest::newRow("three at once") << QByteArray("3") << 3;
}

// The check fetches as many pages at once as the user's setting allows, as the window's run does.
void TestHeadlessCheck::honoursTheTransfersSetting()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, most);
    TestHttpServer server;
    // Eight numbered pages, each delayed by 150, so the fetches overlap in time and the greatest
    // number of fetches at once can reach the setting.
    serveNumberedPages(server, 8);
    for (int i = 0; i < 8; ++i)
        server.setDelay(sitePath(i), 150);
    Program program;
    // The setting becomes TransfersAtOnce in the [CheckRun] group of the settings file.
    program.writeSettings("[CheckRun]\nTransfersAtOnce=" + setting + "\n");
    // Each on a host of its own: pages of one host are fetched one after another whatever the setting.
    QList<SiteRow> rows;
    for (int i = 0; i < 8; ++i)
        rows << siteOnHost(QStringLiteral("site%1").arg(i), QStringLiteral("host%1").arg(i), server, sitePath(i));
    RegisterFiles::write(program.work.path(), rows);
    // --quiet keeps the output out of the way; only the exit code and the server's counts matter
    // here.
    const Outcome outcome = program.run({QStringLiteral("--check"), QStringLiteral("--quiet")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(server.requestCount(sitePath(i)), 1);
    // The peak must equal the setting exactly: with eight slow pages, three at once is reached and
    // four never is.
    QCOMPARE(server.mostAtOnce(), most);
}

// Quiet and all well: not a byte on either stream, as cron expects.
void TestHeadlessCheck::quietSaysNothingWhenAllIsWell()
{
    TestHttpServer server;
    serveNumberedPages(server, 5);
    Program program;
    RegisterFiles::write(program.work.path(), numberedSites(server, 5));
    const Outcome outcome = program.run({QStringLiteral("--check"), QStringLiteral("--quiet")});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, QString());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(server.requestCount(sitePath(i)), 1);
    // Quiet still stores every site's result.
    for (const SiteRow &row : RegisterFiles::read(program.work.path()))
        QCOMPARE(row.imageIndex, 7);
}

// Quiet and not all well: one line for each site that wants attention, nothing else.
void TestHeadlessCheck::quietStillNamesTheSitesWanting()
{
    TestHttpServer server;
    serveNumberedPages(server, 4);
    // Only site02 is served MissingPage.
    server.setRoute(sitePath(2), 200, MissingPage);
    Program program;
    RegisterFiles::write(program.work.path(), numberedSites(server, 4));
    const Outcome outcome = program.run({QStringLiteral("--check"), QStringLiteral("--quiet")});
    QCOMPARE(outcome.exitCode, 1);
    // All of standard error is that single line, with no progress and no summary in quiet mode.
    QCOMPARE(outcome.err,
        QStringLiteral("pellwick: site02: link missing on http://www.%1%2\n").arg(server.hostAndPort(), sitePath(2)));
}

// Without a terminal the progress comes as a line every tenth of the sites, not one per site.
void TestHeadlessCheck::progressWithoutATerminal()
{
    TestHttpServer server;
    serveNumberedPages(server, 40);
    Program program;
    RegisterFiles::write(program.work.path(), numberedSites(server, 40));
    const Outcome outcome = program.run({QStringLiteral("--check")});
    QCOMPARE(outcome.exitCode, 0);
    // Each progress line holds " sites checked (" followed by a percentage. With 40 sites and a
    // line every tenth there are at most 10 lines, and the 100 % line means at least one.
    const int progressLines = linesHolding(outcome.err, QStringLiteral(" sites checked ("));
    QVERIFY2(progressLines >= 1 && progressLines <= 10, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QStringLiteral("pellwick: 40 of 40 sites checked (100 %)")), qPrintable(outcome.err));
    // Without a terminal no line is redrawn in place.
    QVERIFY(!outcome.err.contains(QLatin1Char('\r')));
    QVERIFY2(outcome.err.endsWith(QStringLiteral(
                 "pellwick: 40 of 40 sites checked: 40 found, 0 missing, 0 failed, 0 found but not counting\n")),
        qPrintable(outcome.err));
    // Every line is either a progress line or the closing summary.
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), progressLines + 1);
}

// On a terminal one line is redrawn in place, at most every tenth of a second but always at the
// end, and finished with its line end.
void TestHeadlessCheck::progressBarOnATerminal()
{
    // The bar is 30 characters wide and the rate has one decimal. For 20 of 40, 20 * 30 / 40 = 15
    // characters are filled, and 12.34 prints as 12.3.
    QCOMPARE(CheckProgressPrinter::barLine(0, 40, 0.0),
        QStringLiteral("[..............................] 0 of 40 sites, 0.0 a second"));
    QCOMPARE(CheckProgressPrinter::barLine(20, 40, 12.34),
        QStringLiteral("[###############...............] 20 of 40 sites, 12.3 a second"));
    QCOMPARE(CheckProgressPrinter::barLine(40, 40, 100.0),
        QStringLiteral("[##############################] 40 of 40 sites, 100.0 a second"));

    // The printer writes to whatever FILE it is given. Style::Bar is chosen explicitly, so a plain
    // temporary file receives the bar's output.
    std::FILE *file = std::tmpfile();
    QVERIFY(file);
    const auto closeFile = qScopeGuard([file] { std::fclose(file); });
    {
        CheckProgressPrinter printer(CheckProgressPrinter::Style::Bar, file);
        for (int processed = 0; processed <= 40; ++processed)
            printer.progressed(processed, 40);
        printer.finish();
    }
    // The file is rewound and read back in chunks until fread returns nothing.
    std::rewind(file);
    QByteArray written;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        written.append(buffer, qsizetype(got));
    const QString text = QString::fromLocal8Bit(written);
    // The run took no time: the first drawing and the last, nothing in between.
    QCOMPARE(text.count(QLatin1Char('\r')), 2);
    QCOMPARE(text.count(QLatin1Char('\n')), 1);
    QVERIFY2(text.startsWith(QStringLiteral("\r[..............................] 0 of 40 sites, ")), qPrintable(text));
    // \x1b[K is the ANSI erase to end of line. It clears whatever remains of a longer earlier
    // drawing before the carriage return starts the next one.
    QVERIFY2(
        text.contains(QStringLiteral("\x1b[K\r[##############################] 40 of 40 sites, ")), qPrintable(text));
    // The last drawing is finished with an erase and a line end, which is the only '\n' in the
    // output.
    QVERIFY2(text.endsWith(QStringLiteral(" a second\x1b[K\n")), qPrintable(text));
}

void TestHeadlessCheck::reportOfTheRun_data()
{
    QTest::addColumn<QString>("suffix");
    // One row for each format --report accepts.
    QTest::newRow("html") << QStringLiteral("html");
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("json") << QStringLiteral("json");
}

// --report writes the run's report after the check, in the format its name asks for, relative to
// the folder the command was given in; a report that cannot be written fails the command (2) but
// keeps what the check stored.
void TestHeadlessCheck::reportOfTheRun()
{
    QFETCH(QString, suffix);
    TestHttpServer server;
    server.setRoute(sitePath(0), 200, FoundPage);
    server.setRoute(sitePath(1), 200, MissingPage);
    Program program;
    // Alpha is served the found page and Beta the missing one, so the run ends with 1.
    RegisterFiles::write(program.work.path(),
        {siteWithResult(QStringLiteral("Alpha partner"), server, sitePath(0), 6),
            siteWithResult(QStringLiteral("Beta partner"), server, sitePath(1), 7)});
    const QString name = QStringLiteral("report.") + suffix;
    // The relative report name is resolved against the working folder, where it is read from
    // below.
    Outcome outcome = program.run({QStringLiteral("--check"), QStringLiteral("--report"), name});
    QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.err));
    const QByteArray report = fileBytes(QDir(program.work.path()).filePath(name));
    QVERIFY2(report.contains("Alpha partner") && report.contains("Beta partner"), report.constData());
    if (suffix == QLatin1String("json")) {
        QJsonParseError error;
        QJsonDocument::fromJson(report, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    } else if (suffix == QLatin1String("csv")) {
        // At least three line ends in the CSV, more than the two sites alone would give.
        QVERIFY2(report.count('\n') >= 3, report.constData());
    } else {
        QVERIFY2(report.contains("<html") && report.contains("<svg"), report.constData());
    }

    // The report path lies under folders that do not exist, so it cannot be written.
    const QString unreachable = QDir(program.work.path()).filePath(QStringLiteral("no/such/folder/") + name);
    outcome = program.run({QStringLiteral("--check"), QStringLiteral("--report=") + unreachable});
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains(QStringLiteral("pellwick: the report %1 was not written: ").arg(unreachable)),
        qPrintable(outcome.err));
    // Two sites over two runs make four history entries; the second run stored its results even
    // though its report failed.
    QCOMPARE(historyCount(program.work.path()), 4);
}

// The test class is declared in this source file, so its meta-object code comes from the generated
// .moc file included just after.
PELLWICK_TEST_MAIN(TestHeadlessCheck)
#include "tst_headlesscheck.moc"
