/*
 * Tests the FileDialogs wrappers for choosing a file to open or a name to save. When a responder
 * function is set, it answers each request in place of a dialog; setting it to null brings back
 * the real QFileDialog. Tests of the real dialog call whenDialogOpens before the blocking call.
 * Its zero-delay timer then fires inside the dialog's modal loop, inspects the active dialog, and
 * accepts or rejects it. Further tests list the folder of an open database in detail view,
 * checking that the database's locks stay held and that the shown file types come from names, not
 * contents.
 */
#include "harness/TestMain.h"
#include "platform/Table.h"
#include "support/FileLocks.h"
#include "widgets/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMap>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The real dialog is driven the way a user would: once it is open, the test looks at it and
// accepts or dismisses it.
namespace {

// Must be called before the dialog is opened: the timer fires once the modal loop runs. The lambda
// copies action, since the caller's function may no longer exist by then.
void whenDialogOpens(const std::function<void(QFileDialog *)> &action)
{
    QTimer::singleShot(0, [action] {
        // Takes whatever modal widget is active and requires it to be a file dialog.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no file dialog is open");
        action(dialog);
    });
}

// Creates an empty file, or empties an existing one, so the dialog has something to select.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the responder after each test stops a lambda that captured a finished test's locals
    // from answering later calls.
    void cleanup() { FileDialogs::setResponder(nullptr); }

    void responderAnswersInsteadOfTheDialog_data();
    void responderAnswersInsteadOfTheDialog();
    void emptyResponderRestoresTheRealDialog();
    void openDialogStartsOnTheNamedFileAndReturnsTheChoice();
    void openDialogCancelledReturnsNothing();
    void saveDialogOffersANewName();
    void listingTheFolderOfAnOpenDatabaseKeepsItsLocks_data();
    void listingTheFolderOfAnOpenDatabaseKeepsItsLocks();
    void typesComeFromTheNamesAlone();
};

void TestFileDialogs::responderAnswersInsteadOfTheDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("answer");

    // The responder's answer is returned unchanged, whether a path or an empty string standing for
    // a cancel.
    QTest::newRow("open, chosen") << false << "/tmp/a.csv";
    QTest::newRow("open, cancelled") << false << QString();
    QTest::newRow("save, chosen") << true << "/tmp/out.xls";
}

void TestFileDialogs::responderAnswersInsteadOfTheDialog()
{
    QFETCH(bool, save);
    QFETCH(QString, answer);

    QList<FileDialogs::Request> seen;
    // Captures seen and answer by reference; this works because the responder runs during the call
    // below, and cleanup removes it.
    FileDialogs::setResponder([&](const FileDialogs::Request &request) {
        seen << request;
        return answer;
    });
    const QString caption = QStringLiteral("Choose");
    const QString initial = QStringLiteral("SMImport.SMI");
    const QString filter = QStringLiteral("Text file (*.txt *.csv)");
    const QString result = save ? FileDialogs::saveFileName(nullptr, caption, initial, filter)
                                : FileDialogs::openFileName(nullptr, caption, initial, filter);
    QCOMPARE(result, answer);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().purpose, save ? FileDialogs::Purpose::Save : FileDialogs::Purpose::Open);
    QCOMPARE(seen.first().caption, caption);
    QCOMPARE(seen.first().initialPath, initial);
    QCOMPARE(seen.first().filter, filter);
}

void TestFileDialogs::emptyResponderRestoresTheRealDialog()
{
    int asked = 0;
    FileDialogs::setResponder([&](const FileDialogs::Request &) {
        ++asked;
        return QStringLiteral("/nowhere");
    });
    // Null removes the responder; asked stays 0 only if the real dialog answered.
    FileDialogs::setResponder(nullptr);
    bool opened = false;
    whenDialogOpens([&](QFileDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    // A rejected dialog returns an empty string.
    QCOMPARE(FileDialogs::openFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    QVERIFY(opened);
    QCOMPARE(asked, 0);
}

void TestFileDialogs::openDialogStartsOnTheNamedFileAndReturnsTheChoice()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("partners.csv"));
    touch(path);
    QString title;
    // Starts at the opposite of the expected value, so the check also shows the lambda ran.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QStringList filters;
    QStringList selected;
    whenDialogOpens([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        mode = dialog->acceptMode();
        fileMode = dialog->fileMode();
        filters = dialog->nameFilters();
        selected = dialog->selectedFiles();
        // Accepts with the file already selected, so the result equals the path given as the
        // initial name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString result = FileDialogs::openFileName(
        nullptr, QStringLiteral("Source file"), path, QStringLiteral("Text file (*.csv);;All files (*)"));
    QCOMPARE(title, QStringLiteral("Source file"));
    QCOMPARE(mode, QFileDialog::AcceptOpen);
    // ExistingFile lets only an existing file be chosen, which is why the file is created first.
    QCOMPARE(fileMode, QFileDialog::ExistingFile);
    QCOMPARE(filters, (QStringList{"Text file (*.csv)", "All files (*)"}));
    QCOMPARE(selected, QStringList{path});
    QCOMPARE(result, path);
}

void TestFileDialogs::openDialogCancelledReturnsNothing()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("partners.csv"));
    touch(path);
    whenDialogOpens([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(FileDialogs::openFileName(nullptr, QStringLiteral("Source file"), path, QString()), QString());
}

void TestFileDialogs::saveDialogOffersANewName()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("new export.txt"));
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    whenDialogOpens([&](QFileDialog *dialog) {
        mode = dialog->acceptMode();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // A save may return a name that does not exist yet.
    QCOMPARE(FileDialogs::saveFileName(nullptr, QStringLiteral("Target file"), path, QString()), path);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QVERIFY(!QFile::exists(path)); // choosing a name writes nothing
}

namespace {

std::unique_ptr<Table> openDatabase(const QString &file)
{
    // Creates and opens the table with one posted record, leaving the database's files open and
    // locked in the folder.
    auto table = std::make_unique<Table>(QStringLiteral("Sites"),
        QList<FieldDef>{{QStringLiteral("Name"), FieldType::String, 32, false, {}}},
        KeyIndex{QStringLiteral("Nameidx"), QStringLiteral("Name")});
    table->setDatabaseFile(file);
    table->connectDatabase();
    table->create();
    table->open();
    table->insert();
    table->setText(QStringLiteral("Name"), QStringLiteral("Alpha"));
    table->post();
    return table;
}

// Every entry of `folder` as the dialog's views show it: name, size, type, date and icon.
bool listedInFull(QFileDialog *dialog, const QString &folder, int expected)
{
    // Finds the dialog's own file model as a child; without one, nothing can be listed.
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return false;
    const QModelIndex root = model->index(folder);
    // The model loads a folder in the background, so this waits up to 10 seconds for at least
    // expected rows.
    if (!QTest::qWaitFor([&] { return model->rowCount(root) >= expected; }, 10000))
        return false;
    // Three passes ask every column of every row for its text, icon and tooltip, pausing after
    // each. This gives the model's background work time to fetch sizes, types, dates and icons, as
    // a user's view would.
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
                    model->index(row, column, root).data(role);
            }
        }
        QTest::qWait(150);
    }
    return true;
}

} // namespace

// A file dialog lists the folder of a database that this process holds open. The toolkit's own
// file model would read each file's first bytes for its type, opening and closing the database's
// files, which releases the locks SQLite holds on them.
void TestFileDialogs::listingTheFolderOfAnOpenDatabaseKeepsItsLocks_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("startAt"); // the file named in the box when the dialog opens

    // Each row starts the dialog on a different name in the database's folder.
    QTest::newRow("open, on the database itself") << false << "sites.db";
    QTest::newRow("open, on its log") << false << "sites.db-wal";
    QTest::newRow("save, beside it") << true << "export.xls";
}

void TestFileDialogs::listingTheFolderOfAnOpenDatabaseKeepsItsLocks()
{
    QFETCH(bool, save);
    QFETCH(QString, startAt);

    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("sites.db"));
    std::unique_ptr<Table> table = openDatabase(file);
    // The locks are checked before the dialog opens, so a later false can only mean the dialog
    // released them.
    QVERIFY(FileLocks::databaseHeld(file));
    bool listed = false;
    bool heldWhileOpen = false;
    whenDialogOpens([&](QFileDialog *dialog) {
        dialog->setViewMode(QFileDialog::Detail);
        // Waits for at least three entries in the folder before the listing counts as complete.
        listed = listedInFull(dialog, dir.path(), 3);
        // Checked while the dialog is still open, after the full listing, and again after it
        // closes.
        heldWhileOpen = FileLocks::databaseHeld(file);
        dialog->reject();
    });
    const QString initial = QDir(dir.path()).filePath(startAt);
    const QString filter = QStringLiteral("All files (*)");
    const QString chosen = save ? FileDialogs::saveFileName(nullptr, QStringLiteral("Export to"), initial, filter)
                                : FileDialogs::openFileName(nullptr, QStringLiteral("Source file"), initial, filter);
    QVERIFY(chosen.isEmpty());
    QVERIFY(listed);
    QVERIFY(heldWhileOpen);
    QVERIFY(FileLocks::databaseHeld(file));
}

// A file's type is what its name says, whatever it holds: nothing is read to find it.
void TestFileDialogs::typesComeFromTheNamesAlone()
{
    QTemporaryDir dir;
    // The bytes in png are written under both names, so a type read from contents would differ
    // from one taken from the names.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
    for (const QString &name : {QStringLiteral("notes.txt"), QStringLiteral("no extension")}) {
        QFile file(QDir(dir.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    QMap<QString, QString> types;
    whenDialogOpens([&](QFileDialog *dialog) {
        dialog->setViewMode(QFileDialog::Detail);
        if (listedInFull(dialog, dir.path(), 2)) {
            auto *model = dialog->findChild<QFileSystemModel *>();
            const QModelIndex root = model->index(dir.path());
            // Maps each entry's name, in column 0, to its type, in column 2 of the detail view.
            for (int row = 0; row < model->rowCount(root); ++row)
                types.insert(
                    model->index(row, 0, root).data().toString(), model->index(row, 2, root).data().toString());
        }
        dialog->reject();
    });
    // Starting at the folder itself lists it; the result is not needed because the dialog is
    // rejected.
    FileDialogs::openFileName(nullptr, QStringLiteral("Source file"), dir.path(), QString());
    const QMimeDatabase mime;
    // Expected values come from QMimeDatabase comments, so the test matches however the type names
    // are worded.
    QCOMPARE(types.value(QStringLiteral("notes.txt")), mime.mimeTypeForName(QStringLiteral("text/plain")).comment());
    const QString unnamed = mime.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    QCOMPARE(types.value(QStringLiteral("no extension")), unnamed);
    // If the contents were read, the file with no extension would show the image type.
    QVERIFY(types.value(QStringLiteral("no extension")) != mime.mimeTypeForName(QStringLiteral("image/png")).comment());
}

// Uses the GUI main, since real dialogs need a widget application.
PELLWICK_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
