/*
 * Checks ExportRun, which walks the records of a Table in key order and passes a writer one list
 * of typed values per record, with the column titles carried in the options it begins the writer
 * with. Each test builds a WindowFixture over SiteRow records made by site(), then runs
 * ExportRun::run with every column from everyColumn() or with a chosen few. A RecordingWriter logs
 * what it is given: how often it was begun and finished, the options, and the rows. The tests then
 * compare that log and the returned Outcome. Other tests check that a run leaves the table's
 * current record, its edit state and the register files as they were, and how a refused row, a
 * progress callback that returns false, and the progress reports shape the Outcome.
 */
#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ExportRun.h"
#include "harness/TestMain.h"
#include "support/RecordingWriter.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/DbLineEdit.h"

#include <QTest>

namespace {

// Field names in the order tableColumns() gives the columns; the value lists the writer receives
// are indexed by this same order (0 Name … 9 ImageIndex, 10 Notes).
const QStringList RegisterFieldNames{"Name", "URL", "Added", "LastFound", "ContactName", "Contactemail",
    "ContactCompany", "ShortCheck", "LongCheck", "ImageIndex", "Notes"};
// The titles of the columns: the six import captions, and for the other fields what the window
// calls them.
const QStringList Captions{"Name", "Your Link Found At...", "Last Updated", "Last Found", "Contact Name",
    "Contact Email", "Company", "Required String", "Preferred HTML Code", "Result", "Notes"};

// Builds a record whose URL comes from the lower-cased name, so "Alpha" gives
// "alpha.example/links.htm" and notes "notes of Alpha"; dates left out stay null QDates, and the
// contact fields stay empty.
SiteRow site(const QString &name, int image = 0, QDate added = {}, QDate lastFound = {})
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>");
    row.imageIndex = image;
    row.added = added;
    row.lastFound = lastFound;
    row.notes = QStringLiteral("notes of %1").arg(name);
    return row;
}

// Options that export every column in table order; the file name is only passed along in the
// options, and a test that needs it in the failure message sets its own.
TargetOptions everyColumn(const Table &table)
{
    TargetOptions options;
    options.fileName = QStringLiteral("/nowhere/export.txt");
    options.columns = ExportRun::tableColumns(table);
    return options;
}

// Titles in column order, as the writer was given them.
QStringList titles(const QList<ExportColumn> &columns)
{
    QStringList result;
    for (const ExportColumn &column : columns)
        result << column.title;
    return result;
}

// First value of each row as text, which is the name when every column is exported.
QStringList names(const QList<QVariantList> &rows)
{
    QStringList result;
    for (const QVariantList &row : rows)
        result << row.value(0).toString();
    return result;
}

// Compares the eight stored fields of each pair in order; a different count or any differing field
// makes the lists unequal.
bool sameRows(const QList<SiteRow> &a, const QList<SiteRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const SiteRow &x = a.at(i);
        const SiteRow &y = b.at(i);
        if (x.name != y.name || x.url != y.url || x.shortCheck != y.shortCheck || x.longCheck != y.longCheck
            || x.imageIndex != y.imageIndex || x.added != y.added || x.lastFound != y.lastFound || x.notes != y.notes)
            return false;
    }
    return true;
}

} // namespace

class TestExportRun : public QObject
{
    Q_OBJECT

private slots:
    void emptyRegisterStillGivesTitleRow();
    void columnsFollowTheTableWithTheirKinds();
    void columnTitles_data();
    void columnTitles();
    void everyRecordInKeyOrder();
    void valuesKeepTheirTypes();
    void chosenColumnsInChosenOrder();
    void currentRecordStays();
    void editInProgressStaysAsTyped();
    void registerUnchanged();
    void refusedRowEndsTheRunUnfinished();
    void cancelledRunIsNotFinished();
    void progressReachesTheTotal();
};

// With no records the run still begins and finishes the writer once, with the title option on and
// every caption, so the file holds only a title row.
void TestExportRun::emptyRegisterStillGivesTitleRow()
{
    WindowFixture fixture;
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    const ExportRun::Outcome outcome = ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()));

    QCOMPARE(outcome.status, ExportRun::Outcome::Status::Written);
    QCOMPARE(outcome.rows, 0);
    QCOMPARE(log->begun, 1);
    QCOMPARE(log->finished, 1);
    QVERIFY(log->options.addTitle);
    QCOMPARE(titles(log->options.columns), Captions);
    QVERIFY(log->rows.isEmpty());
}

// tableColumns() gives one column per field, in field order, each with its kind and size.
void TestExportRun::columnsFollowTheTableWithTheirKinds()
{
    WindowFixture fixture;
    const QList<ExportColumn> columns = ExportRun::tableColumns(*fixture.table());
    QStringList fields;
    for (const ExportColumn &column : columns)
        fields << column.field;
    QCOMPARE(fields, RegisterFieldNames);

    using Kind = ExportColumn::Kind;
    const QList<Kind> kinds{Kind::Text, Kind::Text, Kind::Date, Kind::Date, Kind::Text, Kind::Text, Kind::Text,
        Kind::Text, Kind::Memo, Kind::Integer, Kind::Memo};
    // Text fields carry their length; dates, memos and the integer carry 0.
    const QList<int> sizes{32, 200, 0, 0, 32, 64, 32, 64, 0, 0, 0};
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(columns.at(i).kind, kinds.at(i));
        QCOMPARE(columns.at(i).size, sizes.at(i));
    }
}

// The captions an import sets equal the ones already shown, so an import changes no title; only a
// label put on the table replaces a caption, here Name's.
void TestExportRun::columnTitles_data()
{
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("nameLabel");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("before any import: every field's caption") << false << QString() << Captions;
    QTest::newRow("after an import: the same") << true << QString() << Captions;
    QStringList relabelled = Captions;
    relabelled[0] = "Site";
    QTest::newRow("a caption put on the table stands") << false << QString("Site") << relabelled;
}

void TestExportRun::columnTitles()
{
    QFETCH(bool, imported);
    QFETCH(QString, nameLabel);
    QFETCH(QStringList, expected);
    WindowFixture fixture({site("Alpha")});
    Table *table = fixture.table();
    // An empty label in the data means the table's label is left alone.
    if (!nameLabel.isEmpty())
        table->setDisplayLabel(SiteSchema::Name, nameLabel);
    if (imported) {
        // The captions an import gives the six fields it fills, set the way the import sets them.
        const QList<QPair<QString, QString>> captions{{SiteSchema::Name, "Name"},
            {SiteSchema::URL, "Your Link Found At..."}, {SiteSchema::ContactName, "Contact Name"},
            {SiteSchema::Contactemail, "Contact Email"}, {SiteSchema::ContactCompany, "Company"},
            {SiteSchema::ShortCheck, "Required String"}};
        for (const auto &caption : captions)
            table->setDisplayLabel(caption.first, caption.second);
    }
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    // The run has to be written before the titles in the log can be compared.
    QCOMPARE(ExportRun::run(*table, writer, everyColumn(*table)).status, ExportRun::Outcome::Status::Written);
    QCOMPARE(titles(log->options.columns), expected);
}

void TestExportRun::everyRecordInKeyOrder()
{
    // Names in the index's order ignore letter case; the register file holds them in another order.
    WindowFixture fixture({site("delta"), site("Bravo"), site("alpha"), site("Charlie"), site("echo")});
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    // Key order ignores case: alpha, Bravo, Charlie, delta, echo, whatever order the file held
    // them in.
    const ExportRun::Outcome outcome = ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()));
    QCOMPARE(outcome.rows, 5);
    QCOMPARE(names(log->rows), (QStringList{"alpha", "Bravo", "Charlie", "delta", "echo"}));
}

// Values reach the writer as typed QVariants, QString, QDate or int, not as text.
void TestExportRun::valuesKeepTheirTypes()
{
    SiteRow full = site("Alpha", 3, QDate(2026, 3, 7), QDate(2026, 12, 1));
    SiteRow bare = site("Bravo", 0);
    // Bravo also has no dates and image 0, so the second row shows how empty values are typed.
    bare.notes.clear();
    WindowFixture fixture({full, bare});
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()));
    QCOMPARE(log->rows.size(), 2);

    const QVariantList first = log->rows.at(0);
    // One value per field: eleven.
    QCOMPARE(first.size(), RegisterFieldNames.size());
    QCOMPARE(first.at(0).typeId(), QMetaType::QString);
    QCOMPARE(first.at(0).toString(), QString("Alpha"));
    QCOMPARE(first.at(1).toString(), QString("alpha.example/links.htm"));
    QCOMPARE(first.at(2).typeId(), QMetaType::QDate);
    QCOMPARE(first.at(2).toDate(), QDate(2026, 3, 7));
    QCOMPARE(first.at(3).toDate(), QDate(2026, 12, 1));
    // By field order, 8 is LongCheck, 9 ImageIndex and 10 Notes.
    QCOMPARE(first.at(8).toString(), full.longCheck);
    QCOMPARE(first.at(9).typeId(), QMetaType::Int);
    QCOMPARE(first.at(9).toInt(), 3);
    QCOMPARE(first.at(10).toString(), full.notes);

    // No value: a null date, an empty text; a zero is still a number.
    const QVariantList second = log->rows.at(1);
    QCOMPARE(second.at(2).typeId(), QMetaType::QDate);
    QVERIFY(second.at(2).toDate().isNull());
    // Column 4 is ContactName, which site() never sets, yet it still comes as a QString.
    QCOMPARE(second.at(4).typeId(), QMetaType::QString);
    QVERIFY(second.at(4).toString().isEmpty());
    QCOMPARE(second.at(9).typeId(), QMetaType::Int);
    QCOMPARE(second.at(9).toInt(), 0);
    QVERIFY(second.at(10).toString().isEmpty());
}

// The writer gets the columns in the order of options.columns, not of the table, and each row's
// values follow that same order.
void TestExportRun::chosenColumnsInChosenOrder()
{
    WindowFixture fixture({site("Alpha", 2)});
    const QList<ExportColumn> all = ExportRun::tableColumns(*fixture.table());
    TargetOptions options = everyColumn(*fixture.table());
    options.columns = {all.at(9), all.at(0), all.at(1)}; // ImageIndex, Name, URL
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    ExportRun::run(*fixture.table(), writer, options);
    QCOMPARE(titles(log->options.columns), (QStringList{"Result", "Name", "Your Link Found At..."}));
    QCOMPARE(log->rows.size(), 1);
    // 2 is the image index the record was made with.
    QCOMPARE(log->rows.at(0), (QVariantList{2, QString("Alpha"), QString("alpha.example/links.htm")}));
}

void TestExportRun::currentRecordStays()
{
    WindowFixture fixture({site("Alpha"), site("Bravo"), site("Charlie")});
    Table *table = fixture.table();
    // findKey moves the table to Bravo, and the window's name field follows it.
    QVERIFY(table->findKey("Bravo"));
    MainWindow *mainWindow = fixture.mainWindow();
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Bravo"));

    int recordChanges = 0;
    // Counts every recordChanged the table emits during the run; the run must emit none.
    connect(table, &Table::recordChanged, this, [&recordChanges] { ++recordChanges; });
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    // All three records are exported although the table stands on the second.
    QCOMPARE(ExportRun::run(*table, writer, everyColumn(*table)).rows, 3);

    QCOMPARE(table->text(SiteSchema::Name), QString("Bravo"));
    QCOMPARE(table->state(), Table::State::Browse);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Bravo"));
    // The walk never moved the table, so nothing that follows it was disturbed.
    QCOMPARE(recordChanges, 0);
    // The table goes on from where it stood.
    table->next();
    QCOMPARE(table->text(SiteSchema::Name), QString("Charlie"));
}

// Retyping the URL on Bravo leaves the table in Edit with text that is not yet stored.
void TestExportRun::editInProgressStaysAsTyped()
{
    WindowFixture fixture({site("Alpha"), site("Bravo")});
    Table *table = fixture.table();
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(table->findKey("Bravo"));
    retype(mainWindow->urlEdit(), "typed.example/new.htm");
    QCOMPARE(table->state(), Table::State::Edit);

    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    ExportRun::run(*table, writer, everyColumn(*table));

    // The export holds what is stored; the edit is neither posted nor lost.
    QCOMPARE(log->rows.at(1).at(1).toString(), QString("bravo.example/links.htm"));
    QCOMPARE(table->state(), Table::State::Edit);
    QCOMPARE(mainWindow->urlEdit()->text(), QString("typed.example/new.htm"));
    // The file on disk still holds the stored URL, so the run did not post the edit.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(1).url, QString("bravo.example/links.htm"));
    // No prompt means the run did not ask about the pending edit either.
    QVERIFY(fixture.responder.prompts().isEmpty());
}

// A run only reads: the register files hold the same rows afterwards, dates included.
void TestExportRun::registerUnchanged()
{
    const QList<SiteRow> rows{
        site("Alpha", 2, QDate(2025, 1, 2)), site("Bravo", 5, QDate(2025, 6, 30), QDate(2025, 7, 1))};
    WindowFixture fixture(rows);
    const QList<SiteRow> before = RegisterFiles::read(fixture.dir());

    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()));
    QCOMPARE(log->rows.size(), 2);

    // Not even the date of the last change moves: no record was posted.
    QVERIFY(sameRows(RegisterFiles::read(fixture.dir()), before));
    QVERIFY(fixture.responder.prompts().isEmpty());
}

void TestExportRun::refusedRowEndsTheRunUnfinished()
{
    WindowFixture fixture({site("Alpha"), site("Bravo"), site("Charlie")});
    auto log = std::make_shared<RecordingWriter::Log>();
    // The second argument makes the recording writer refuse a row; here one row is written before
    // the run stops.
    RecordingWriter writer(log, 1);
    TargetOptions options = everyColumn(*fixture.table());
    options.fileName = fixture.filePath("sites.txt");
    const ExportRun::Outcome outcome = ExportRun::run(*fixture.table(), writer, options);

    QCOMPARE(outcome.status, ExportRun::Outcome::Status::Failed);
    // Outcome.rows counts the rows written before the refusal.
    QCOMPARE(outcome.rows, 1);
    // The message names the target file and carries the writer's error text.
    QVERIFY2(outcome.message.contains("sites.txt"), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains("No space left on device"), qPrintable(outcome.message));
    // A failed run never finishes the writer.
    QCOMPARE(log->finished, 0);
}

void TestExportRun::cancelledRunIsNotFinished()
{
    QList<SiteRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows << site(QStringLiteral("Site %1").arg(i, 4, 10, QLatin1Char('0')));
    WindowFixture fixture(rows);
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    int calls = 0;
    const ExportRun::Outcome outcome
        = ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()), [&calls](int written, int) {
              ++calls;
              return written == 0; // the user cancels as soon as rows are being written
          });
    // The callback returns true only on its first call (0 written), so calls == 2 shows that the
    // run stops at the first false and reports Cancelled with some rows but not all written.
    QCOMPARE(outcome.status, ExportRun::Outcome::Status::Cancelled);
    QCOMPARE(calls, 2);
    QVERIFY(outcome.rows > 0);
    QVERIFY(outcome.rows < 1000);
    // A cancelled run, too, leaves the writer unfinished.
    QCOMPARE(log->finished, 0);
}

// Progress starts at (0, 600), ends at (600, 600), never goes back, and comes at least three times
// for 600 records.
void TestExportRun::progressReachesTheTotal()
{
    QList<SiteRow> rows;
    for (int i = 0; i < 600; ++i)
        rows << site(QStringLiteral("Site %1").arg(i, 4, 10, QLatin1Char('0')));
    WindowFixture fixture(rows);
    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    QList<QPair<int, int>> told;
    ExportRun::run(*fixture.table(), writer, everyColumn(*fixture.table()), [&told](int written, int total) {
        told << qMakePair(written, total);
        return true;
    });
    QVERIFY(told.size() >= 3);
    QCOMPARE(told.first(), qMakePair(0, 600));
    QCOMPARE(told.last(), qMakePair(600, 600));
    for (int i = 1; i < told.size(); ++i)
        QVERIFY(told.at(i).first >= told.at(i - 1).first);
    QCOMPARE(log->finished, 1);
}

// The harness macro supplies main() for this test class.
PELLWICK_TEST_MAIN(TestExportRun)
#include "tst_exportrun.moc"
