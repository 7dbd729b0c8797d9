/*
 * Drives exports through the main window's export command and checks the files and clipboard they
 * leave. The checks cover the title row of delimited text on an empty register and after captions
 * change, SQL column names, and how numbers and dates are written. They also check that an export
 * leaves the current record and the register's files as they were. An unwritable folder must give
 * one error prompt and no file, and every file writer must leave its target with no staging file
 * beside it. `ReadOnlyFolder` makes a folder unwritable for the lifetime of one scope.
 */
#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/ExportDriver.h"
#include "support/WindowFixture.h"
#include "widgets/DbLineEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using Answer = MessageBoxes::Answer;
using ExportDriver::exportThroughCommand;

namespace {

// An invalid `lastFound` (the default) is written as an empty field, as the Bravo row shows.
SiteRow site(const QString &name, int image, QDate added, QDate lastFound = {})
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>");
    row.imageIndex = image;
    row.added = added;
    row.lastFound = lastFound;
    return row;
}

// The title row of a delimited-text export of every field: 11 tab-separated titles ending in CR
// LF.
const QByteArray FieldTitles
    = "Name\tYour Link Found At...\tLast Updated\tLast Found\tContact Name\tContact Email\tCompany\tRequired String\t"
      "Preferred HTML Code\tResult\tNotes\r\n";

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed as well, so a dot-named staging file left behind would still be
    // seen.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Makes a folder that no file can be created in, also for root (whom folder permissions do not
// stop), and undoes it when it goes.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path))
    {
        // Root ignores folder permissions, so the immutable attribute is set instead. This only
        // counts as made when `chattr` exits with 0.
        if (::geteuid() == 0)
            m_made = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
        else
            m_made = QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Puts back owner read, write and execute (or clears the immutable attribute), so the folder
    // can be listed and removed afterwards.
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

class TestExportFiles : public QObject
{
    Q_OBJECT

private slots:
    void emptyRegisterGivesTitleRow();
    void titlesBeforeAndAfterImport();
    void sqlNamesItsColumnsAfterTheFields();
    void numbersAndDatesAsText();
    void currentRecordAndRegisterUnchanged();
    void readOnlyFolderLeavesNothing();
    void everyWriterPutsItsFileInPlace_data();
    void everyWriterPutsItsFileInPlace();
    void clipboardGetsTheRows();
};

void TestExportFiles::emptyRegisterGivesTitleRow()
{
    WindowFixture fixture;
    const QString target = fixture.filePath("sites.txt");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::Text, target);
    // With no records, the file holds nothing but the title row.
    QCOMPARE(contents(target), FieldTitles);
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportFiles::titlesBeforeAndAfterImport()
{
    WindowFixture fixture({site("Alpha", 0, QDate(2026, 1, 2))});
    const QString before = fixture.filePath("before.txt");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::Text, before);
    // Splitting on LF removes the newline, and appending it back makes the first line comparable
    // with `FieldTitles`; the line keeps its CR.
    QCOMPARE(contents(before).split('\n').first() + '\n', FieldTitles);

    // The captions an import leaves on the table, set as the import sets them.
    Table *table = fixture.table();
    // Sets the captions an import leaves behind. The title row must stay the same as before.
    table->setDisplayLabel(SiteSchema::Name, "Name");
    table->setDisplayLabel(SiteSchema::URL, "Your Link Found At...");
    table->setDisplayLabel(SiteSchema::ContactName, "Contact Name");
    table->setDisplayLabel(SiteSchema::Contactemail, "Contact Email");
    table->setDisplayLabel(SiteSchema::ContactCompany, "Company");
    table->setDisplayLabel(SiteSchema::ShortCheck, "Required String");
    const QString after = fixture.filePath("after.txt");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::Text, after);
    QCOMPARE(contents(after).split('\n').first() + '\n', FieldTitles);
}

void TestExportFiles::sqlNamesItsColumnsAfterTheFields()
{
    // Column names are what a database and the programs using it go by: they stay the register's
    // field names, before an import and after it.
    WindowFixture fixture({site("Alpha", 0, QDate(2026, 1, 2))});
    const QString before = fixture.filePath("before.sql");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::SQL, before);
    fixture.table()->setDisplayLabel(SiteSchema::URL, "Your Link Found At...");
    const QString after = fixture.filePath("after.sql");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::SQL, after);
    // Both scripts, written before and after the caption change, must use field names such as
    // "URL" and never the caption.
    for (const QString &path : {before, after}) {
        const QByteArray script = contents(path);
        QVERIFY2(script.contains("\"URL\" VARCHAR(200)"), script.constData());
        QVERIFY2(script.contains("\"ImageIndex\" INTEGER"), script.constData());
        QVERIFY2(!script.contains("Your Link"), script.constData());
    }
}

void TestExportFiles::numbersAndDatesAsText()
{
    WindowFixture fixture(
        {site("Alpha", 3, QDate(2026, 3, 7), QDate(2026, 12, 25)), site("Bravo", 0, QDate(2025, 11, 30))});
    const QString target = fixture.filePath("sites.txt");
    exportThroughCommand(fixture.mainWindow(), TransferFormat::Text, target);
    const QList<QByteArray> lines = contents(target).split('\n');
    // A CR LF ends the last record, so splitting on LF leaves an empty fourth piece.
    QCOMPARE(lines.size(), 4); // title, two records, the empty rest after the last CR LF
    const QList<QByteArray> alpha = lines.at(1).split('\t');
    QCOMPARE(alpha.size(), 11);
    QCOMPARE(alpha.at(0), QByteArray("Alpha"));
    // Month/day/year with no zero padding, so March 7 gives "3/7/2026".
    QCOMPARE(alpha.at(2), QByteArray("3/7/2026"));
    QCOMPARE(alpha.at(3), QByteArray("12/25/2026"));
    // Column 9 is the eleventh title, "Result", which carries the site's image index of 3.
    QCOMPARE(alpha.at(9), QByteArray("3"));
    // The Notes value is empty, so after splitting on LF the last field holds only the CR of the
    // line end.
    QCOMPARE(alpha.at(10), QByteArray("\r"));
    const QList<QByteArray> bravo = lines.at(2).split('\t');
    QCOMPARE(bravo.at(2), QByteArray("11/30/2025"));
    // Bravo has no last-found date, so that field is empty.
    QCOMPARE(bravo.at(3), QByteArray());
    QCOMPARE(bravo.at(9), QByteArray("0"));
}

void TestExportFiles::currentRecordAndRegisterUnchanged()
{
    WindowFixture fixture({site("Alpha", 1, QDate(2026, 1, 1)), site("Bravo", 2, QDate(2026, 1, 2)),
        site("Charlie", 4, QDate(2026, 1, 3))});
    MainWindow *mainWindow = fixture.mainWindow();
    // `findKey` makes Charlie the current record. After the export, both the table and the name
    // edit must still show Charlie.
    QVERIFY(fixture.table()->findKey("Charlie"));
    // The register's files are read back from disk before and after, so a change written by the
    // export would show up.
    const QList<SiteRow> before = RegisterFiles::read(fixture.dir());
    const QString target = fixture.filePath("sites.htm");
    exportThroughCommand(mainWindow, TransferFormat::HTML, target);
    QVERIFY(contents(target).contains("Bravo"));

    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("Charlie"));
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Charlie"));
    const QList<SiteRow> after = RegisterFiles::read(fixture.dir());
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).name, before.at(i).name);
        QCOMPARE(after.at(i).added, before.at(i).added);
        QCOMPARE(after.at(i).imageIndex, before.at(i).imageIndex);
    }
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportFiles::readOnlyFolderLeavesNothing()
{
    WindowFixture fixture({site("Alpha", 0, QDate(2026, 1, 1))});
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath("sites.txt");
    const QList<SiteRow> before = RegisterFiles::read(fixture.dir());
    {
        // The inner scope makes the folder writable again before it is listed and before
        // `QTemporaryDir` removes it.
        ReadOnlyFolder readOnly(folder.path());
        if (!readOnly.made())
            QSKIP("the folder cannot be made read-only here (running as root without chattr)");
        // Answers the single error box the failed export shows.
        fixture.responder.queue(Answer::Ok);
        exportThroughCommand(fixture.mainWindow(), TransferFormat::Text, target);
    }
    QCOMPARE(fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt prompt = fixture.responder.prompts().first();
    QCOMPARE(prompt.caption, QString("Error"));
    // The message starts with a fixed line, then the native path and a colon, then the system's
    // reason.
    QVERIFY2(prompt.text.startsWith("The export was not written.\n" + QDir::toNativeSeparators(target) + ": "),
        qPrintable(prompt.text));
    QVERIFY2(
        prompt.text.contains("not permitted") || prompt.text.contains("ermission denied"), qPrintable(prompt.text));
    // Not even a partly written file may be left behind.
    QCOMPARE(filesIn(folder.path()), QStringList());
    QCOMPARE(RegisterFiles::read(fixture.dir()).first().added, before.first().added);
}

void TestExportFiles::everyWriterPutsItsFileInPlace_data()
{
    QTest::addColumn<TransferFormat>("format");
    for (TransferFormat format : TransferFormats::exportFormats()) {
        // One row for each export format except the clipboard, and only those with a target
        // writer. Each row is named by the format's title.
        if (format != TransferFormat::Clipboard && makeTargetWriter(format))
            QTest::newRow(qPrintable(TransferFormats::title(format))) << format;
    }
}

void TestExportFiles::everyWriterPutsItsFileInPlace()
{
    QFETCH(TransferFormat, format);
    WindowFixture fixture({site("Alpha", 3, QDate(2026, 3, 7)), site("Bravo", 0, QDate(2026, 3, 8))});
    QTemporaryDir folder;
    // Each format writes to "sites." plus its own export extension.
    const QString target = QDir(folder.path()).filePath("sites." + TransferFormats::exportExtension(format));
    exportThroughCommand(fixture.mainWindow(), format, target);
    QVERIFY(QFileInfo(target).size() > 0);
    // The target, with the files that go with it (a table's memo file), and nothing staged.
    const QStringList files = filesIn(folder.path());
    QVERIFY(files.contains(QFileInfo(target).fileName()));
    for (const QString &file : files)
        QVERIFY2(file.startsWith("sites.") && !file.contains(".part"), qPrintable(file));
    // The wizard's last outcome must count both records.
    QCOMPARE(fixture.mainWindow()->exportWizard()->lastOutcome().rows, 2);
}

void TestExportFiles::clipboardGetsTheRows()
{
    WindowFixture fixture({site("Alpha", 3, QDate(2026, 3, 7)), site("Bravo", 0, QDate(2026, 3, 8))});
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first means nothing left over from before can satisfy the checks.
    clipboard->clear();
    exportThroughCommand(fixture.mainWindow(), TransferFormat::Clipboard, QString());
    const QMimeData *data = clipboard->mimeData();
    QVERIFY(data);
    // Accepts CR LF or LF and skips empty pieces, so three lines means the title row plus two
    // records.
    const QStringList lines = data->text().split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("Name\tYour Link Found At...\tLast Updated"));
    QVERIFY(lines.at(1).startsWith("Alpha\talpha.example/links.htm\t3/7/2026"));
    // Besides plain text, the clipboard also gets an HTML version that holds the rows.
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains("Bravo"));
}

PELLWICK_TEST_MAIN(TestExportFiles)
#include "tst_exportfiles.moc"
