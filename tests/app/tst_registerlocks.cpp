#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "core/register/SiteSchema.h"
#include "platform/Table.h"
#include "support/FileLocks.h"
#include "support/ImportDriver.h"
#include "support/TestHttpServer.h"
#include "support/WindowFixture.h"
#include "widgets/HelpWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

// SQLite's locks on the register belong to the process: any open and close of the register's files
// elsewhere in the program releases them, and another program reading the register then takes it
// for unused and deletes its live log, so that every later post is lost in a crash. Each path of
// the program that can touch a file in the register's folder is run against an open register, and
// the locks must still be there after it.
namespace {

const QString RefusalWords = QStringLiteral("belongs to the register Pellwick has open");

QList<SiteRow> twoSites()
{
    return {{QStringLiteral("Alpha"), QStringLiteral("alpha.example"), QStringLiteral("mysite.com"), {}, 0, {}, {}, {}},
        {QStringLiteral("Beta"), QStringLiteral("beta.example"), QStringLiteral("mysite.com"), {}, 0, {}, {}, {}}};
}

QString registerPath(const WindowFixture &fixture)
{
    return fixture.filePath(SiteSchema::FileName);
}

// Runs `action` on the first modal window of type T that opens while the returned watch lives,
// looking every few milliseconds; the action must close it.
template <typename T> std::unique_ptr<QTimer> whenModalOpens(const std::function<void(T *)> &action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer *watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, watch, [watch, action] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (modal && modal->isVisible()) {
            watch->stop();
            action(modal);
        }
    });
    timer->start();
    return timer;
}

// Lets the dialog list the folder `folder` as a user sees it, every file with its icon, size, type
// and date, and waits until the listing has settled. Empty when it did; what went wrong otherwise.
QString listFolder(QFileDialog *dialog, const QString &folder)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return QStringLiteral("the dialog has no file system model");
    dialog->setNameFilter(QStringLiteral("All files (*)"));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(folder);
    const QModelIndex root = model->index(folder);
    const bool listed = QTest::qWaitFor(
        [&] {
            int files = 0;
            for (int row = 0; row < model->rowCount(root); ++row)
                files += model->index(row, 0, root).data().toString().startsWith(SiteSchema::FileName) ? 1 : 0;
            return files >= 3; // the register, its log and its shared memory
        },
        10000);
    if (!listed)
        return QStringLiteral("the dialog did not list the register's files");
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex index = model->index(row, column, root);
                for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
                    index.data(role);
            }
        }
        QTest::qWait(200);
    }
    return {};
}

// Whether the paths themselves look at the locks while they run (the child program leaves that to
// the test that watches it).
bool checkLocksWithin = true;

// The file dialog opened by `click` in the register's folder, listed in full, then cancelled.
QString browseInRegisterFolder(WindowFixture &fixture, const std::function<void()> &click)
{
    QString failure = QStringLiteral("no file dialog opened");
    const std::unique_ptr<QTimer> watch = whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
        failure = listFolder(dialog, fixture.dir());
        if (failure.isEmpty() && checkLocksWithin && !FileLocks::databaseHeld(registerPath(fixture)))
            failure = QStringLiteral("the locks were gone while the dialog was open");
        dialog->reject();
    });
    click();
    return failure;
}

// Import: the file chooser of the source page.
QString browseImportSource(WindowFixture &fixture)
{
    QString failure = QStringLiteral("the import wizard did not open");
    ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::XLS);
        wizard->sourcePage()->fileName->setText(fixture.filePath(QStringLiteral("partners.xls")));
        failure = browseInRegisterFolder(fixture, [&] { wizard->sourcePage()->browseButton->click(); });
        wizard->reject();
    });
    return failure;
}

// Import: the file chooser of a database file on the connection page.
QString browseDatabaseFile(WindowFixture &fixture)
{
    QString failure = QStringLiteral("the import wizard did not open");
    ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
        wizard->setFormat(TransferFormat::Database);
        ImportDriver::goTo(wizard, ImportWizard::ConnectionPage);
        if (wizard->currentId() != ImportWizard::ConnectionPage) {
            failure = QStringLiteral("the connection page was not reached");
        } else {
            wizard->connectionPage()->database->setText(fixture.filePath(QStringLiteral("other.sqlite")));
            failure = browseInRegisterFolder(fixture, [&] { wizard->connectionPage()->browseButton->click(); });
        }
        wizard->reject();
    });
    return failure;
}

// Export: the file chooser of the target page, through Export... as the user opens it.
QString browseExportTarget(WindowFixture &fixture)
{
    QString failure = QStringLiteral("the export wizard did not open");
    const std::unique_ptr<QTimer> watch = whenModalOpens<ExportWizard>([&](ExportWizard *wizard) {
        wizard->next();
        if (wizard->currentId() != ExportWizard::TargetPageId) {
            failure = QStringLiteral("the target page was not reached");
        } else {
            wizard->targetPage()->fileEdit()->setText(fixture.filePath(QStringLiteral("sites.xls")));
            failure = browseInRegisterFolder(fixture, [&] { wizard->targetPage()->browseButton()->click(); });
        }
        wizard->reject();
    });
    fixture.mainWindow()->exportButton()->click();
    return failure;
}

// The last box shown since `before` boxes, which must be the one refusal.
QString oneRefusalSince(const WindowFixture &fixture, qsizetype before)
{
    const QList<MessageBoxes::Prompt> &prompts = fixture.responder.prompts();
    if (prompts.size() != before + 1)
        return QStringLiteral("%1 boxes instead of the one refusal: %2")
            .arg(prompts.size() - before)
            .arg(fixture.responder.texts().mid(before).join(QStringLiteral(" | ")));
    if (!prompts.last().text.contains(RefusalWords))
        return QStringLiteral("not refused: %1").arg(prompts.last().text);
    return {};
}

// Import from one of the register's files, through the wizard as far as it lets the user go.
// Choosing the reader of a spreadsheet looks into the file (a zip file or an older workbook?), a
// text file is opened to show its first lines: each would open and close the register's file.
QString importFrom(WindowFixture &fixture, TransferFormat format, const QString &file)
{
    const qsizetype before = fixture.responder.prompts().size();
    fixture.responder.expectOk();
    if (format == TransferFormat::Database) {
        ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
            wizard->setFormat(TransferFormat::Database);
            ImportDriver::goTo(wizard, ImportWizard::ConnectionPage);
            ImportConnectionPage *page = wizard->connectionPage();
            page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
            page->database->setText(file);
            wizard->next();
            wizard->reject();
        });
    } else {
        ImportDriver::importFile(fixture, format, file);
    }
    if (fixture.responder.pending() > 0) {
        // Said here, and not left queued for a box of the next path.
        fixture.responder.dropPending();
        fixture.responder.clear();
        return QStringLiteral("nothing was refused");
    }
    return oneRefusalSince(fixture, before);
}

// Export onto one of the register's files: typed on the target page, and brought in behind the
// page's back (as a named set of choices can) to be refused when the export is written.
QString exportTo(WindowFixture &fixture, TransferFormat format, const QString &file, bool pastTheTargetPage)
{
    const qsizetype before = fixture.responder.prompts().size();
    fixture.responder.expectOk();
    ExportWizard wizard(fixture.table(), fixture.mainWindow());
    QTimer::singleShot(0, &wizard, [&] {
        QListWidget *list = wizard.formatPage()->formatList();
        for (int row = 0; row < list->count(); ++row) {
            if (TransferFormat(list->item(row)->data(Qt::UserRole).toInt()) == format)
                list->setCurrentRow(row);
        }
        wizard.next();
        wizard.targetPage()->fileEdit()->setText(
            pastTheTargetPage ? fixture.filePath(QStringLiteral("sites.out")) : file);
        wizard.next();
        if (pastTheTargetPage && wizard.currentId() != ExportWizard::TargetPageId) {
            wizard.working().options.fileName = file;
            while (wizard.currentId() != ExportWizard::SummaryPageId && wizard.button(QWizard::NextButton)->isEnabled())
                wizard.next();
            wizard.button(QWizard::FinishButton)->click();
        }
        if (wizard.isVisible())
            wizard.reject();
    });
    wizard.execute();
    if (fixture.responder.pending() > 0) {
        // Said here, and not left queued for a box of the next path.
        fixture.responder.dropPending();
        fixture.responder.clear();
        return QStringLiteral("nothing was refused");
    }
    return oneRefusalSince(fixture, before);
}

QString openHelp(WindowFixture &fixture)
{
    fixture.mainWindow()->helpButton()->click();
    if (!QTest::qWaitFor([] { return HelpWindow::instance() && HelpWindow::instance()->isVisible(); }, 5000))
        return QStringLiteral("the help window did not open");
    QTest::qWait(300);
    HelpWindow::instance()->close();
    return {};
}

QString fetchLogo(WindowFixture &fixture, TestHttpServer &server)
{
    QImage logo(60, 12, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    server.setRoute(QStringLiteral("/logo.png"), 200, png, "image/png");
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->setLogoAddress(server.url(QStringLiteral("/logo.png")));
    mainWindow->startLogoDownload();
    if (!QTest::qWaitFor([mainWindow] { return !mainWindow->logoLabel()->pixmap().isNull(); }, 10000))
        return QStringLiteral("the logo did not arrive");
    return {};
}

// Every path, by name. Empty when it ran as it should; what went wrong otherwise.
QString runPath(const QString &path, WindowFixture &fixture, TestHttpServer &server, const QString &elsewhere)
{
    const QString db = registerPath(fixture);
    if (path == QLatin1String("browse import source"))
        return browseImportSource(fixture);
    if (path == QLatin1String("browse database file"))
        return browseDatabaseFile(fixture);
    if (path == QLatin1String("browse export target"))
        return browseExportTarget(fixture);
    if (path == QLatin1String("import spreadsheet from the register"))
        return importFrom(fixture, TransferFormat::XLS, db);
    if (path == QLatin1String("import workbook from its log"))
        return importFrom(fixture, TransferFormat::XLS, db + QStringLiteral("-wal"));
    if (path == QLatin1String("import text from its shared memory"))
        return importFrom(fixture, TransferFormat::Text, db + QStringLiteral("-shm"));
    if (path == QLatin1String("import text from its journal"))
        return importFrom(fixture, TransferFormat::Text, db + QStringLiteral("-journal"));
    if (path == QLatin1String("import through a symbolic link")) {
        const QString link = QDir(elsewhere).filePath(QStringLiteral("partners.xls"));
        QFile::remove(link);
        if (!QFile::link(db, link))
            return QStringLiteral("no link could be made");
        return importFrom(fixture, TransferFormat::XLS, link);
    }
    if (path == QLatin1String("import through a hard link")) {
        const QString link = QDir(elsewhere).filePath(QStringLiteral("partners.xml"));
        QFile::remove(link);
        if (::link(QFile::encodeName(db).constData(), QFile::encodeName(link).constData()) != 0)
            return QStringLiteral("no hard link could be made");
        return importFrom(fixture, TransferFormat::XML, link);
    }
    if (path == QLatin1String("import from the register as a database"))
        return importFrom(fixture, TransferFormat::Database, db);
    if (path == QLatin1String("export Paradox table onto the register"))
        return exportTo(fixture, TransferFormat::Paradox, db, false);
    if (path == QLatin1String("export text onto its log"))
        return exportTo(fixture, TransferFormat::Text, db + QStringLiteral("-wal"), false);
    if (path == QLatin1String("export onto the register by a named set"))
        return exportTo(fixture, TransferFormat::Text, db, true);
    if (path == QLatin1String("help"))
        return openHelp(fixture);
    if (path == QLatin1String("logo"))
        return fetchLogo(fixture, server);
    return QStringLiteral("no such path");
}

const QStringList EveryPath{
    QStringLiteral("browse import source"),
    QStringLiteral("browse database file"),
    QStringLiteral("browse export target"),
    QStringLiteral("import spreadsheet from the register"),
    QStringLiteral("import workbook from its log"),
    QStringLiteral("import text from its shared memory"),
    QStringLiteral("import text from its journal"),
    QStringLiteral("import through a symbolic link"),
    QStringLiteral("import through a hard link"),
    QStringLiteral("import from the register as a database"),
    QStringLiteral("export Paradox table onto the register"),
    QStringLiteral("export text onto its log"),
    QStringLiteral("export onto the register by a named set"),
    QStringLiteral("help"),
    QStringLiteral("logo"),
};

int countRows(const QString &database, QStringList *names = nullptr)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt *statement = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT Name FROM LinkCheck", -1, &statement, nullptr) == SQLITE_OK) {
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            if (names)
                *names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void say(const char *line)
{
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

// The child: the window over the register in `folder`; every path; then, when told, two posts.
// It then waits to be killed.
int holdRegister(const QString &folder)
{
    checkLocksWithin = false;
    QTemporaryDir elsewhere;
    TestHttpServer server;
    WindowFixture fixture(WindowFixture::ExistingDirectory{folder});
    for (const QString &path : EveryPath) {
        const QString failure = runPath(path, fixture, server, elsewhere.path());
        if (!failure.isEmpty()) {
            std::fprintf(stdout, "failed %s: %s\n", qPrintable(path), qPrintable(failure));
            std::fflush(stdout);
            return 1;
        }
    }
    say("ready");
    std::string line;
    if (!std::getline(std::cin, line) || line != "post")
        return 1;
    Table *table = fixture.table();
    for (const QString &name : {QStringLiteral("Kept one"), QStringLiteral("Kept two")}) {
        table->insert();
        table->setText(SiteSchema::Name, name);
        table->setText(SiteSchema::URL, name.toLower().remove(QLatin1Char(' ')) + QStringLiteral(".example"));
        table->setText(SiteSchema::ShortCheck, QStringLiteral("mysite.com"));
        table->post();
    }
    say("posted");
    while (std::getline(std::cin, line)) { }
    return 0;
}

bool waitForLine(QProcess &process, const QByteArray &expected, QByteArray *seen)
{
    while (process.state() == QProcess::Running || process.bytesAvailable() > 0) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            *seen += line + '\n';
            if (line == expected)
                return true;
            continue;
        }
        if (!process.waitForReadyRead(120000))
            return false;
    }
    return false;
}

} // namespace

class TestRegisterLocks : public QObject
{
    Q_OBJECT

private slots:
    void everyPathLeavesTheLocksHeld_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &path : EveryPath)
            QTest::newRow(qPrintable(path)) << path;
    }

    void everyPathLeavesTheLocksHeld()
    {
        QFETCH(QString, path);
        TestHttpServer server;
        QTemporaryDir elsewhere;
        WindowFixture fixture(twoSites());
        const QString db = registerPath(fixture);
        QVERIFY2(FileLocks::databaseHeld(db), "the open register holds no locks to begin with");
        const QString failure = runPath(path, fixture, server, elsewhere.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(FileLocks::count(db) > 0, "the lock on the register is gone");
        QVERIFY2(FileLocks::count(db + QStringLiteral("-shm")) > 0, "the lock on the register's shared memory is gone");
        QCOMPARE(fixture.table()->recordCount(), 2);
    }

    // Outside the register's folder the dialogs and the import work as before: only its own files
    // are refused.
    void aCopyOfTheRegisterCanBeImported()
    {
        WindowFixture fixture(twoSites());
        QTemporaryDir other;
        RegisterFiles::write(other.path(),
            {{QStringLiteral("Gamma"), QStringLiteral("gamma.example"), QStringLiteral("mysite.com"), {}, 0, {}, {},
                {}}});
        const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *wizard) {
            wizard->setFormat(TransferFormat::Database);
            ImportDriver::goTo(wizard, ImportWizard::ConnectionPage);
            ImportConnectionPage *page = wizard->connectionPage();
            page->driver->setCurrentIndex(page->driver->findData(QStringLiteral("QSQLITE")));
            page->database->setText(QDir(other.path()).filePath(SiteSchema::FileName));
            ImportDriver::goTo(wizard, ImportWizard::ModePage);
            wizard->button(QWizard::FinishButton)->click();
            if (wizard->isVisible())
                wizard->reject();
        });
        QCOMPARE(result, int(ImportWizard::Finished));
        QVERIFY2(fixture.responder.prompts().isEmpty(), qPrintable(fixture.responder.texts().join(" | ")));
        QCOMPARE(fixture.table()->recordCount(), 3);
        QVERIFY(FileLocks::databaseHeld(registerPath(fixture)));
    }

    // The whole sequence in a program of its own, which another SQLite client then reads (as a
    // script or a second tool would) before the program posts two sites and is killed. Had any
    // path dropped the locks, the reader would have taken the register for unused and deleted its
    // live log, and the two posts would be lost with the process.
    void killedAfterEveryPathKeepsEveryPostedRow()
    {
        QTemporaryDir folder;
        RegisterFiles::write(folder.path(), twoSites());
        const QString db = QDir(folder.path()).filePath(SiteSchema::FileName);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-register"), folder.path()});
        QVERIFY(child.waitForStarted());
        QByteArray seen;
        QVERIFY2(waitForLine(child, "ready", &seen), seen.constData());

        const bool heldAfterEveryPath = FileLocks::databaseHeld(db, child.processId());

        QCOMPARE(countRows(db), 2);
        const bool logKept = QFile::exists(db + QStringLiteral("-wal"));

        child.write("post\n");
        QVERIFY2(waitForLine(child, "posted", &seen), seen.constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        QStringList names;
        const int kept = countRows(db, &names) - 2;
        QVERIFY2(kept == 2, qPrintable(QStringLiteral("%1 of 2 posted rows kept").arg(kept)));
        QVERIFY(names.contains(QStringLiteral("Kept one")));
        QVERIFY(names.contains(QStringLiteral("Kept two")));
        QVERIFY(heldAfterEveryPath);
        QVERIFY2(logKept, "the reader deleted the register's live log");
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold-register") == 0)
        return holdRegister(QString::fromLocal8Bit(argv[2]));
    TestRegisterLocks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registerlocks.moc"
