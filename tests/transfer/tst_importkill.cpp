#include "app/MainWindow.h"
#include "app/transfer/ImportProgress.h"
#include "app/transfer/ImportWizard.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/GroupedCommits.h"
#include "platform/Clock.h"
#include "support/ImportDriver.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <sqlite3.h>

// An import killed in the middle of its rows (the machine going down, the program killed with
// SIGKILL) leaves a whole register: the rows are committed in groups, a crash loses at most the
// group still open, and every site that is there is finished as a whole import finishes it (no
// prefixes, no formula guard, no half-written site). Importing the file again brings the register
// to what a clean import gives. The import runs in a child process of this program.

namespace {

const QDate Today(2024, 3, 15);
const char *ChildDirectory = "PELLWICK_IMPORT_KILL_DIR";
const char *ChildSource = "PELLWICK_IMPORT_KILL_SOURCE";
const char *ChildReady = "rows posted";

// --- a child that stops for good before a given row ---

constexpr int Rows = 1500;
constexpr int RowsBeforeKill = 1200;

const QStringList Titles{"Name", "URL", "ShortCheck", "Contact Name"};

QList<QStringList> sourceRows()
{
    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        rows << QStringList{QStringLiteral("site ") + n, QStringLiteral("www.www.site%1.example/links").arg(n),
            i % 2 ? QStringLiteral("WWW.me.com") : QStringLiteral("http://me.com"), QStringLiteral("'+49 ") + n};
    }
    return rows;
}

SiteRow existingSite()
{
    SiteRow row;
    row.name = QStringLiteral("old");
    row.url = QStringLiteral("www.www.old.example");
    row.shortCheck = QStringLiteral("me.com");
    row.added = QDate(2020, 1, 1);
    return row;
}

// The child: imports the rows into the register in `dir` and stops for good before row
// RowsBeforeKill, once the rows before it are written, saying so on its output.
int importUntilKilled(const QString &dir)
{
    Clock::setTodayForTesting(Today);
    WindowFixture fixture{WindowFixture::ExistingDirectory(dir)};
    fixture.responder.expectOk(10);
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->ensureImportWizard()->setReaderFactory(
        ImportDriver::rows(Titles, sourceRows(), true, [mainWindow](RowsReader &reader) {
            reader.beforeRow(RowsBeforeKill, [mainWindow] {
                // The wizard reads the source through before the run: wait only in the run.
                auto *progress = mainWindow->findChild<ImportProgress *>();
                if (!progress || !progress->isVisible())
                    return;
                std::printf("%s\n", ChildReady);
                std::fflush(stdout);
                for (;;)
                    QThread::msleep(100);
            });
        }));
    ImportDriver::clickImport(fixture,
        [](ImportWizard *wizard) { ImportDriver::finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml")); });
    return 3; // never reached: the parent kills the child
}

QString rowText(const SiteRow &row)
{
    return QStringList{row.name, row.url, row.shortCheck, row.added.toString(Qt::ISODate)}.join(QLatin1Char('|'));
}

// --- a child importing a real file, killed once the register holds some of it ---

constexpr int FileRows = 20000;

// A partner file as a spreadsheet saves it: every field filled, pages and Minimum Required with and
// without prefixes, companies with the formula guard a text export puts before "-".
void writePartnerFile(const QString &path)
{
    QByteArray bytes = "Name,URL,Contact Name,Contact Email,Company,Required String\r\n";
    for (int i = 0; i < FileRows; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString page = i % 3 == 0 ? QStringLiteral("http://www.partner%1.example/links.htm").arg(n)
                                        : QStringLiteral("partner%1.example/links.htm").arg(n);
        const QString required = i % 2 ? QStringLiteral("www.mysite.com") : QStringLiteral("mysite.com");
        bytes += QStringLiteral("Partner %1,%2,Contact %1,contact@partner%1.example,'-Company %1,%3\r\n")
                     .arg(n, page, required)
                     .toUtf8();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The child (and the clean imports in this process): imports the file through the window.
int importFileOnce(const QString &dir, const QString &source)
{
    Clock::setTodayForTesting(Today);
    WindowFixture fixture{WindowFixture::ExistingDirectory(dir)};
    const int result = ImportDriver::importFile(fixture, TransferFormat::Text, source);
    const bool quiet = fixture.responder.texts().isEmpty();
    Clock::setTodayForTesting(QDate());
    return result == ImportWizard::Finished && quiet ? 0 : 1;
}

QString registerFile(const QString &dir)
{
    return QDir(dir).filePath(SiteSchema::FileName);
}

// How many sites another program sees in the register: the committed ones. -1 while the file
// cannot be read yet.
int committedSites(const QString &dir)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(registerFile(dir).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM LinkCheck", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Runs `sql` on the register through a connection of its own, as the program opening it next
// would, and gives every row's columns joined by '|' (null as "<null>").
QStringList query(const QString &dir, const char *sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open(registerFile(dir).toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open the register")};
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        rows << QString::fromUtf8(sqlite3_errmsg(db));
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList values;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            values << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Every field of every site, in name order.
QStringList allSites(const QString &dir)
{
    return query(dir, "SELECT * FROM LinkCheck ORDER BY Name COLLATE NOCASE, rowid");
}

QProcess *startChild(const QString &dir, const QString &source, QObject *parent)
{
    auto *child = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildDirectory), dir);
    if (!source.isEmpty())
        environment.insert(QString::fromLatin1(ChildSource), source);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

} // namespace

class TestImportKill : public QObject
{
    Q_OBJECT

private slots:
    void killedImportLeavesOnlyFinishedSites();
    void killedFileImportIsWholeAndImportsAgain();
};

void TestImportKill::killedImportLeavesOnlyFinishedSites()
{
    // What a whole import leaves, in this process.
    QStringList finished;
    {
        Clock::setTodayForTesting(Today);
        WindowFixture whole({existingSite()});
        QCOMPARE(ImportDriver::importRows(whole, Titles, sourceRows()), int(ImportWizard::Finished));
        for (const SiteRow &row : RegisterFiles::read(whole.dir()))
            finished << rowText(row);
        QCOMPARE(whole.table()->fieldValues(SiteSchema::ContactName).value(1).toString(), QStringLiteral("+49 0000"));
        Clock::setTodayForTesting(QDate());
    }
    QCOMPARE(finished.size(), Rows + 1);
    QCOMPARE(finished.at(0), QStringLiteral("old|www.old.example|me.com|2024-03-15"));
    QCOMPARE(finished.at(1), QStringLiteral("site 0000|www.site0000.example/links|me.com|2024-03-15"));

    // The same import, killed while it waits before a row.
    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), {existingSite()});
    QProcess *child = startChild(dir.path(), QString(), this);
    QVERIFY(child->waitForStarted());
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(ChildReady) && child->state() == QProcess::Running && waited.elapsed() < 60000) {
        child->waitForReadyRead(1000);
        said += child->readAllStandardOutput();
    }
    QVERIFY2(said.contains(ChildReady), said.constData());
    child->kill(); // SIGKILL: no handler runs, nothing is tidied up
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    // The rows of the group still open are lost; a group holds at most MaxRows rows, so the
    // rows before the last MaxRows are surely there.
    const QList<SiteRow> left = RegisterFiles::read(dir.path());
    QVERIFY2(left.size() >= 1 + RowsBeforeKill - GroupedCommits::MaxRows && left.size() <= 1 + RowsBeforeKill,
        qPrintable(QString::number(left.size())));
    // The site the import did not reach is as it was: the pass after the rows never ran.
    QCOMPARE(rowText(left.at(0)), rowText(existingSite()));
    // Every site the import wrote is exactly as the whole import leaves it.
    for (int i = 1; i < left.size(); ++i) {
        QCOMPARE(rowText(left.at(i)), finished.at(i));
        QVERIFY(!left.at(i).url.startsWith(QStringLiteral("www.www"), Qt::CaseInsensitive));
    }
}

void TestImportKill::killedFileImportIsWholeAndImportsAgain()
{
    QTemporaryDir files;
    const QString source = files.filePath(QStringLiteral("partners.csv"));
    writePartnerFile(source);

    // What a clean import into a fresh register leaves, in this process.
    QTemporaryDir cleanDir;
    QCOMPARE(importFileOnce(cleanDir.path(), source), 0);
    const QStringList clean = allSites(cleanDir.path());
    QCOMPARE(clean.size(), FileRows);
    QVERIFY2(clean.first().startsWith(QStringLiteral("Partner 00000|partner00000.example/links.htm|")),
        qPrintable(clean.first()));
    QVERIFY2(clean.first().contains(QStringLiteral("|-Company 00000|")), qPrintable(clean.first()));

    // The same import in a child, killed as soon as another program sees some of its rows.
    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), {});
    QProcess *child = startChild(dir.path(), source, this);
    QVERIFY(child->waitForStarted());
    int seen = 0;
    QElapsedTimer waited;
    waited.start();
    while (seen <= 0 && waited.elapsed() < 120000 && !child->waitForFinished(1))
        seen = committedSites(dir.path());
    QVERIFY2(seen > 0, "the child wrote nothing that another program could see");
    child->kill();
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    // The register is whole, and the next program to open it finds it so.
    QCOMPARE(query(dir.path(), "PRAGMA integrity_check"), QStringList{"ok"});
    // What is there are the first rows of the file, each site complete and exactly as the clean
    // import leaves it: the groups are committed in the order of the rows, each as a whole.
    const QStringList killed = allSites(dir.path());
    QVERIFY2(killed.size() >= seen && killed.size() < FileRows,
        qPrintable(QStringLiteral("%1 sites after the kill").arg(killed.size())));
    QCOMPARE(killed, clean.mid(0, killed.size()));
    qInfo("%lld of %d sites were in the register after the kill", qlonglong(killed.size()), FileRows);

    // Importing the file again brings the rest: the register is as the clean import left its own.
    QCOMPARE(importFileOnce(dir.path(), source), 0);
    QCOMPARE(query(dir.path(), "PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(allSites(dir.path()), clean);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString childDirectory = qEnvironmentVariable(ChildDirectory);
    const QString childSource = qEnvironmentVariable(ChildSource);
    if (!childDirectory.isEmpty() && !childSource.isEmpty())
        return importFileOnce(childDirectory, childSource);
    if (!childDirectory.isEmpty())
        return importUntilKilled(childDirectory);
    TestImportKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importkill.moc"
