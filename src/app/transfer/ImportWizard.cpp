/*
 * Drives the import wizard. Its pages choose the format, file, text layout, connection and table,
 * and options() gathers these into SourceOptions for a reader that the reader factory makes.
 * settings and applySettings save these choices to a map and load them back. execute restarts the
 * wizard, runs it modally and, on acceptance, calls runImport. runImport opens the source again,
 * takes the mapping from the mapping page if that page was visited (otherwise from the matching by
 * titles), and runs ImportRun under an ImportProgress window. The run's counts, written names,
 * finished fields and mapping entries are kept for the caller.
 */
#include "app/transfer/ImportWizard.h"

#include "app/MainWindow.h"
#include "app/transfer/FixedWidthRuler.h"
#include "app/transfer/ImportMappingPage.h"
#include "app/transfer/ImportWizardPages.h"
#include "app/transfer/SavedSettingsBox.h"
#include "app/transfer/WizardLook.h"
#include "core/transfer/ImportRun.h"
#include "formats/DocConverter.h"
#include "formats/TextDelimiters.h"
#include "platform/LockedFiles.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <memory>

namespace {

// The keys of a saved set of choices.
namespace Key {
// The names under which settings() stores each choice and applySettings() reads it back. A saved
// set made under a renamed key loses that choice.
const QString Format = QStringLiteral("format");
const QString File = QStringLiteral("file");
const QString Table = QStringLiteral("table");
const QString Layout = QStringLiteral("layout");
const QString Delimiter = QStringLiteral("delimiter");
const QString Qualifier = QStringLiteral("qualifier");
const QString RecordSeparator = QStringLiteral("recordSeparator");
const QString TitleRow = QStringLiteral("titleRow");
const QString FirstRow = QStringLiteral("firstRow");
const QString LastRow = QStringLiteral("lastRow");
const QString Breaks = QStringLiteral("breaks");
const QString Encoding = QStringLiteral("encoding");
const QString TableEncoding = QStringLiteral("tableEncoding");
const QString Driver = QStringLiteral("driver");
const QString Host = QStringLiteral("host");
const QString Port = QStringLiteral("port");
const QString Database = QStringLiteral("database");
const QString User = QStringLiteral("user");
const QString Query = QStringLiteral("query");
} // namespace Key

// Reading a whole source may take a moment.
class BusyCursor
{
public:
    // The wait cursor is pushed on construction and popped on destruction, so every return path of
    // openSource and checkWholeSource restores it. Copying is deleted so the cursor is popped only
    // once.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

void selectData(QComboBox *box, const QVariant &data)
{
    // A saved value that the box no longer offers leaves the current choice as it is.
    const int index = box->findData(data);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

// makeReader and isAvailable both go through m_readerFactory. Without a factory, makeReader gives
// null and no format is available.
ImportWizard::ImportWizard(MainWindow *mainWindow) :
    QWizard(mainWindow, Qt::Dialog),
    m_mainWindow(mainWindow),
    m_readerFactory([](TransferFormat format, const QString &fileName) { return makeSourceReader(format, fileName); })
{
    setWindowTitle(QStringLiteral("Import Pellwick Records"));
    setObjectName(QStringLiteral("importWizard"));
    WizardLook::apply(this, WizardLook::ImportHelpTopic);

    m_source = new ImportSourcePage(this);
    m_text = new ImportTextPage(this);
    m_connection = new ImportConnectionPage(this);
    m_table = new ImportTablePage(this);
    m_preview = new ImportPreviewPage(this);
    m_mode = new ImportModePage(this);
    setPage(SourcePage, m_source);
    setPage(TextPage, m_text);
    setPage(ConnectionPage, m_connection);
    setPage(TablePage, m_table);
    setPage(PreviewPage, m_preview);
    setPage(ModePage, m_mode);
    m_mapping = new ImportMappingPage(this);
    setPage(MappingPage, m_mapping);
    setStartId(SourcePage);
    // XLS is the first choice; loaded settings or the user can change it.
    setFormat(TransferFormat::XLS);

    // Choices loaded on the last page change what the pages before it showed: walk them again.
    connect(m_mode->saved, &SavedSettingsBox::loaded, this, [this] { restart(); });
    WizardLook::fitPages(this, QSize(720, 560));
}

ImportWizard::~ImportWizard() = default;

std::unique_ptr<SourceReader> ImportWizard::makeReader() const
{
    return m_readerFactory ? m_readerFactory(format(), options().fileName) : nullptr;
}

bool ImportWizard::isAvailable(TransferFormat format) const
{
    // Probes with an empty file name: a format counts as available when the factory makes a reader
    // for it at all.
    return m_readerFactory && m_readerFactory(format, QString()) != nullptr;
}

TransferFormat ImportWizard::format() const
{
    const QListWidgetItem *item = m_source->formats->currentItem();
    // With no current item, XLS is assumed, as in the constructor.
    return item ? TransferFormat(item->data(Qt::UserRole).toInt()) : TransferFormat::XLS;
}

void ImportWizard::setFormat(TransferFormat format)
{
    // Every row whose data matches is selected, so with duplicates the last one wins. An unknown
    // format leaves the selection unchanged.
    for (int row = 0; row < m_source->formats->count(); ++row) {
        if (m_source->formats->item(row)->data(Qt::UserRole).toInt() == int(format))
            m_source->formats->setCurrentRow(row);
    }
}

SourceOptions ImportWizard::options() const
{
    SourceOptions options;
    const FormatDescriptor &chosen = TransferFormats::descriptor(format());
    // Formats flagged NoFile get no file name.
    if (!chosen.has(FormatDescriptor::NoFile))
        options.fileName = m_source->fileName->text().trimmed();
    options.table = m_table->chosenTable();
    if (chosen.ownChoices == FormatDescriptor::OwnChoices::TextLayout) {
        TextLayout &text = options.text;
        text.kind = m_text->delimited->isChecked() ? TextLayout::Kind::Delimited : TextLayout::Kind::FixedWidth;
        const QString delimiter = m_text->delimiter->currentData().toString();
        const QString shown = delimiter.isEmpty() ? m_text->otherDelimiter->text() : delimiter;
        // Delimiter data that is empty marks the "other" item, and the text typed beside it is
        // used. If that text is empty too, TextDelimiters::Default is used. Only the first
        // character counts, so "||" acts as "|".
        text.delimiter = shown.isEmpty() ? QChar(TextDelimiters::Default) : shown.at(0);
        const QString qualifier = m_text->qualifier->currentData().toString();
        text.qualifier = qualifier.isEmpty() ? QChar() : qualifier.at(0);
        text.recordSeparator = TextLayout::RecordSeparator(m_text->recordSeparator->currentData().toInt());
        text.breaks = m_text->ruler->breaks();
        text.encoding = m_text->encoding->currentData().toByteArray();
        // 1 when the first row holds titles, 0 when it does not.
        options.titleRow = m_text->titleRow->isChecked() ? 1 : 0;
        options.firstRow = m_text->firstRow->value();
        options.lastRow = m_text->lastRow->value();
    }
    if (chosen.has(FormatDescriptor::TableEncodingChoice))
        options.encoding = m_preview->tableEncoding->currentData().toByteArray();
    if (chosen.ownChoices == FormatDescriptor::OwnChoices::Connection) {
        DatabaseConnection &connection = options.connection;
        connection.driver = m_connection->driver->currentData().toString();
        connection.host = m_connection->host->text().trimmed();
        connection.port = m_connection->port->value();
        connection.database = m_connection->database->text().trimmed();
        connection.user = m_connection->user->text();
        connection.password = m_connection->password->text();
        connection.query = m_connection->query->toPlainText().trimmed();
    }
    return options;
}

QVariantMap ImportWizard::settings() const
{
    // Every choice is stored whatever the format, so a loaded set keeps the choices of other
    // formats. The delimiter is stored as its text, the record separator by its shown text, and
    // encodings as Latin-1 strings.
    QVariantList breaks;
    for (int position : m_text->ruler->breaks())
        breaks << position;
    // The password is left out on purpose: a saved set is a plain file.
    return {
        {Key::Format, TransferFormats::title(format())},
        {Key::File, m_source->fileName->text()},
        {Key::Table, m_table->chosenTable()},
        {Key::Layout, m_text->delimited->isChecked() ? QStringLiteral("delimited") : QStringLiteral("fixed")},
        {Key::Delimiter,
            m_text->delimiter->currentData().toString().isEmpty() ? m_text->otherDelimiter->text()
                                                                  : m_text->delimiter->currentData().toString()},
        {Key::Qualifier, m_text->qualifier->currentData().toString()},
        {Key::RecordSeparator, m_text->recordSeparator->currentText()},
        {Key::TitleRow, m_text->titleRow->isChecked()},
        {Key::FirstRow, m_text->firstRow->value()},
        {Key::LastRow, m_text->lastRow->value()},
        {Key::Breaks, breaks},
        {Key::Encoding, QString::fromLatin1(m_text->encoding->currentData().toByteArray())},
        {Key::TableEncoding, QString::fromLatin1(m_preview->tableEncoding->currentData().toByteArray())},
        {Key::Driver, m_connection->driver->currentData().toString()},
        {Key::Host, m_connection->host->text()},
        {Key::Port, m_connection->port->value()},
        {Key::Database, m_connection->database->text()},
        {Key::User, m_connection->user->text()},
        {Key::Query, m_connection->query->toPlainText()},
    };
}

void ImportWizard::applySettings(const QVariantMap &values)
{
    // The format is found by its title among the import formats. A missing or unknown title leaves
    // the current format.
    for (TransferFormat candidate : TransferFormats::importFormats()) {
        if (TransferFormats::title(candidate) == values.value(Key::Format).toString())
            setFormat(candidate);
    }
    if (values.contains(Key::File))
        m_source->fileName->setText(values.value(Key::File).toString());
    m_table->setChosenTable(values.value(Key::Table).toString());

    // Any value but "fixed", a missing layout included, selects delimited text.
    const bool delimited = values.value(Key::Layout).toString() != QLatin1String("fixed");
    (delimited ? m_text->delimited : m_text->fixedWidth)->setChecked(true);
    // A missing delimiter reads as the default. A known, non-empty one selects its item. An empty
    // or unknown one selects the "other" item (empty data) and puts the text in the field beside
    // it.
    const QString delimiter = values.value(Key::Delimiter, QString(QChar(TextDelimiters::Default))).toString();
    const int known = m_text->delimiter->findData(delimiter);
    if (known >= 0 && !delimiter.isEmpty()) {
        m_text->delimiter->setCurrentIndex(known);
    } else {
        m_text->delimiter->setCurrentIndex(m_text->delimiter->findData(QString()));
        m_text->otherDelimiter->setText(delimiter);
    }
    // Missing keys fall back to a double-quote qualifier, a title row, first row 1 and last row 0.
    selectData(m_text->qualifier, values.value(Key::Qualifier, QStringLiteral("\"")).toString());
    const int separator = m_text->recordSeparator->findText(values.value(Key::RecordSeparator).toString());
    if (separator >= 0)
        m_text->recordSeparator->setCurrentIndex(separator);
    m_text->titleRow->setChecked(values.value(Key::TitleRow, true).toBool());
    m_text->firstRow->setValue(values.value(Key::FirstRow, 1).toInt());
    m_text->lastRow->setValue(values.value(Key::LastRow, 0).toInt());
    QList<int> breaks;
    for (const QVariant &position : values.value(Key::Breaks).toList())
        breaks << position.toInt();
    m_text->ruler->setBreaks(breaks);
    selectData(m_text->encoding, values.value(Key::Encoding).toString().toLatin1());
    {
        // The box's signals are blocked while it is set, so loading emits no change from it.
        const QSignalBlocker quiet(m_preview->tableEncoding);
        selectData(m_preview->tableEncoding, values.value(Key::TableEncoding).toString().toLatin1());
    }

    selectData(m_connection->driver, values.value(Key::Driver).toString());
    m_connection->host->setText(values.value(Key::Host).toString());
    m_connection->port->setValue(values.value(Key::Port, 0).toInt());
    m_connection->database->setText(values.value(Key::Database).toString());
    m_connection->user->setText(values.value(Key::User).toString());
    // The password is cleared because settings() never stores it.
    m_connection->password->clear();
    m_connection->query->setPlainText(values.value(Key::Query).toString());
    // Runs last, once every control holds its loaded value.
    m_text->keepLayoutFor(options().fileName);
    m_text->updateLayoutControls();
    m_source->updateAvailability();
}

void ImportWizard::tellSourceError(const QString &message)
{
    MessageBoxes::show(message, QStringLiteral("Error"));
}

QString ImportWizard::refusalOfSource() const
{
    const SourceOptions chosen = options();
    QString path = chosen.fileName;
    // For a connection, only the database of a QSQLITE driver is checked. Other drivers have no
    // path and are never refused here.
    if (TransferFormats::descriptor(format()).ownChoices == FormatDescriptor::OwnChoices::Connection)
        path = chosen.connection.driver == QLatin1String("QSQLITE") ? chosen.connection.database : QString();
    // An empty path, or one that matches no locked file, gives no refusal.
    if (path.isEmpty() || LockedFiles::match(path).isEmpty())
        return {};
    return QStringLiteral("%1 belongs to the register Pellwick has open and cannot be imported from. "
                          "Import from a copy of it, made while Pellwick is closed.")
        .arg(QDir::toNativeSeparators(path));
}

std::unique_ptr<SourceReader> ImportWizard::openSource(bool tellUser)
{
    // Before any reader is made: choosing a reader may already look into the file.
    if (const QString refusal = refusalOfSource(); !refusal.isEmpty()) {
        if (tellUser)
            tellSourceError(refusal);
        return nullptr;
    }
    // A null reader means the factory has no reader for this format.
    std::unique_ptr<SourceReader> reader = makeReader();
    if (!reader) {
        if (tellUser)
            tellSourceError(
                QStringLiteral("%1: not available in this copy of Pellwick.").arg(TransferFormats::title(format())));
        return nullptr;
    }
    const BusyCursor busy;
    // A Word 97-2003 document is first converted by the office suite, which takes seconds: the
    // wizard keeps painting meanwhile, under a progress window whose Cancel stops the conversion.
    std::unique_ptr<QProgressDialog> converting;
    // The watch callback runs during the conversion. Its first call creates the progress window
    // and switches the cursor, and each call returns false once Cancel has been pressed, which
    // stops the conversion.
    const DocConverter::Watch watch([this, &converting] {
        if (!converting) {
            converting
                = std::make_unique<QProgressDialog>(QStringLiteral("Converting the Word document with LibreOffice..."),
                    QStringLiteral("Cancel"), 0, 0, this);
            converting->setObjectName(QStringLiteral("conversionProgress"));
            converting->setWindowTitle(QStringLiteral("Reading..."));
            converting->setWindowModality(Qt::WindowModal);
            converting->setMinimumDuration(0);
            converting->setAutoClose(false);
            converting->setAutoReset(false);
            converting->setMinimumWidth(360);
            converting->show();
            // Busy, but the Cancel button can be pressed.
            QApplication::changeOverrideCursor(Qt::BusyCursor);
        }
        return !converting->wasCanceled();
    });
    const bool opened = reader->open(options());
    // Closed right after open, so the progress window is gone before any error message appears.
    converting.reset();
    if (!opened) {
        // A conversion the user cancelled needs no message.
        if (tellUser && reader->error().kind != FormatError::Kind::Cancelled)
            tellSourceError(reader->error().message);
        return nullptr;
    }
    // The table names are kept from every successful open.
    m_tables = reader->tableNames();
    return reader;
}

bool ImportWizard::checkWholeSource()
{
    // Reset first, so any failure leaves -1 and runImport keeps the bar busy.
    m_rowsCounted = -1;
    std::unique_ptr<SourceReader> reader = openSource(true);
    if (!reader)
        return false;
    const BusyCursor busy;
    QStringList values;
    int rows = 0;
    // readRow returns false at the end or on an error; reader->error() below tells the two apart.
    while (reader->readRow(values))
        ++rows;
    if (reader->error()) {
        tellSourceError(reader->error().message);
        return false;
    }
    m_rowsCounted = rows;
    return true;
}

QStringList ImportWizard::fieldList() const
{
    QStringList list;
    // Without a provider the list is empty.
    if (fieldListProvider)
        fieldListProvider(list);
    return list;
}

QString ImportWizard::fieldCaption(const QString &field) const
{
    return m_mainWindow->siteTable()->displayLabel(field);
}

ImportMapping ImportWizard::automaticMapping(const SourceReader &reader) const
{
    return mapImportColumns(fieldList(), *m_mainWindow->siteTable(), reader.columnTitles(), reader.columnNames(),
        reader.hasTitles(), FieldNames::forFormat(format()));
}

int ImportWizard::execute()
{
    // Reset before the wizard runs, so no result from an earlier run survives. restart() returns
    // the wizard to its start page.
    m_lastResult = 0;
    restart();
    if (exec() != QDialog::Accepted)
        m_lastResult = Cancelled;
    else
        m_lastResult = runImport();
    return m_lastResult;
}

int ImportWizard::runImport()
{
    std::unique_ptr<SourceReader> reader = openSource(true);
    if (!reader)
        return Failed;
    const ImportMapping mapping
        = hasVisitedPage(MappingPage) ? m_mapping->chosenMapping(*reader) : automaticMapping(*reader);
    m_lastMapping = mapping.entries;
    m_lastCounts = {};
    m_lastWritten.clear();
    m_lastFinished.clear();
    ImportProgress progress(m_mainWindow);
    // The row count from checkWholeSource gives the bar its range; without it the bar stays busy.
    if (m_rowsCounted >= 0)
        progress.setTotal(m_rowsCounted);
    ImportRun run(*m_mainWindow->siteRegister(), *reader, mapping);
    ImportRun::Outcome outcome = ImportRun::Outcome::Finished;
    try {
        // The run reports to `progress` and stops at its Cancel.
        outcome = run.run(&progress);
    } catch (const SilentAbort &) {
        m_lastCounts = run.counts();
        // The record the user was entering was refused when the run settled it; its rule has
        // said why, and nothing was imported.
        return Failed;
    }
    m_lastCounts = run.counts();
    m_lastWritten = run.writtenNames();
    m_lastFinished = run.finishedFields();
    // A failing source or store is reported, yet Finished is still returned. Rows written before
    // the failure stay, and the caller's fix-up pass then runs over them.
    if (outcome == ImportRun::Outcome::SourceFailed)
        tellSourceError(run.failure());
    else if (outcome == ImportRun::Outcome::StoreFailed)
        MessageBoxes::showError(run.failure());
    // What the reader passed over without failing (a damaged memo read as empty, say).
    if (!reader->notes().isEmpty())
        MessageBoxes::show(reader->notes().join(QLatin1Char('\n')), QStringLiteral("Warning"));
    // Rows were refused, each told as it came (or passed over at the user's wish): the end of the
    // run says what came in and lists what did not.
    if (m_lastCounts.failed > 0)
        MessageBoxes::show(run.refusals().summary(m_lastCounts), QStringLiteral("Warning"));
    return Finished;
}
