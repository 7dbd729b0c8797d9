#include "app/MainWindow.h"
#include "app/transfer/ImportProgress.h"
#include "app/transfer/ImportWizard.h"
#include "core/register/SiteSchema.h"
#include "platform/Clock.h"
#include "support/ImportDriver.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

// An import killed in the middle of its rows (the machine going down, the program killed) leaves
// in the register only sites that are finished as a whole import finishes them: no site keeps
// the prefixes or the formula guard its row came with. The import runs in a child process of this
// program, which is killed with SIGKILL while it waits before a row.

namespace {

const QDate Today(2024, 3, 15);
const char *ChildDirectory = "PELLWICK_IMPORT_KILL_DIR";
const char *ChildReady = "rows posted";
constexpr int Rows = 60;
constexpr int RowsBeforeKill = 25;

const QStringList Titles{"Name", "URL", "ShortCheck", "Contact Name"};

QList<QStringList> sourceRows()
{
    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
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

} // namespace

class TestImportKill : public QObject
{
    Q_OBJECT

private slots:
    void killedImportLeavesOnlyFinishedSites();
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
        QCOMPARE(whole.table()->fieldValues(SiteSchema::ContactName).value(1).toString(), QStringLiteral("+49 000"));
        Clock::setTodayForTesting(QDate());
    }
    QCOMPARE(finished.size(), Rows + 1);
    QCOMPARE(finished.at(0), QStringLiteral("old|www.old.example|me.com|2024-03-15"));
    QCOMPARE(finished.at(1), QStringLiteral("site 000|www.site000.example/links|me.com|2024-03-15"));

    // The same import, killed.
    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), {existingSite()});
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildDirectory), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(ChildReady) && child.state() == QProcess::Running && waited.elapsed() < 60000) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    QVERIFY2(said.contains(ChildReady), said.constData());
    child.kill(); // SIGKILL: no handler runs, nothing is tidied up
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QList<SiteRow> left = RegisterFiles::read(dir.path());
    QCOMPARE(left.size(), 1 + RowsBeforeKill);
    // The site the import did not reach is as it was: the pass after the rows never ran.
    QCOMPARE(rowText(left.at(0)), rowText(existingSite()));
    // Every site the import wrote is exactly as the whole import leaves it.
    for (int i = 1; i < left.size(); ++i) {
        QCOMPARE(rowText(left.at(i)), finished.at(i));
        QVERIFY(!left.at(i).url.startsWith(QStringLiteral("www.www"), Qt::CaseInsensitive));
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString childDirectory = qEnvironmentVariable(ChildDirectory);
    if (!childDirectory.isEmpty())
        return importUntilKilled(childDirectory);
    TestImportKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importkill.moc"
