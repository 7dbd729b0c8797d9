/*
 * Builds the import wizard's pages: the source, the text layout, the database connection, the
 * table, the preview and the mode. Each page reads and changes the user's choices through the
 * ImportWizard it is given, and opens readers only through it. A page's validatePage checks the
 * source before the wizard moves on. Its nextId picks the next page from the format's own choices
 * (a text layout, a connection, or neither) and from what the source holds. Before the formats
 * with neither, the source page opens the source, so sourceTables is filled by the time nextId
 * asks for it. The preview passes the reader's columns to the mapping page, and the mode page
 * reads the whole source once before Finish is accepted.
 */
#include "app/transfer/ImportWizardPages.h"

#include "app/transfer/FixedWidthRuler.h"
#include "app/transfer/ImportMappingPage.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/SavedSettingsBox.h"
#include "app/transfer/WizardLook.h"
#include "core/transfer/SourceFormatChoice.h"
#include "formats/TextDelimiters.h"
#include "platform/TextCodecs.h"
#include "widgets/FileDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// How much of a text file the layout page shows.
constexpr qint64 SampleBytes = 64 * 1024;
// loadSample hands the ruler at most this many lines. Because the sample is cut at SampleBytes, a
// file with fewer lines than this in its first 64 KiB can end on a part of a line.
constexpr int SampleLines = 20;

// A database driver as the user knows it: "SQLite" rather than Qt's "QSQLITE". A driver this
// list does not know keeps Qt's name.
QString driverTitle(const QString &driver)
{
    // Built once, on the first call, and shared by every later call.
    static const QHash<QString, QString> titles{
        {QStringLiteral("QSQLITE"), QStringLiteral("SQLite")},
        {QStringLiteral("QPSQL"), QStringLiteral("PostgreSQL")},
        {QStringLiteral("QMYSQL"), QStringLiteral("MySQL or MariaDB")},
        {QStringLiteral("QMARIADB"), QStringLiteral("MariaDB")},
        {QStringLiteral("QODBC"), QStringLiteral("ODBC data source")},
        {QStringLiteral("QIBASE"), QStringLiteral("Firebird or InterBase")},
        {QStringLiteral("QOCI"), QStringLiteral("Oracle")},
        {QStringLiteral("QDB2"), QStringLiteral("IBM Db2")},
        {QStringLiteral("QMIMER"), QStringLiteral("Mimer SQL")},
    };
    // A driver not in the table gets its own name back as its title, so a driver Qt adds later
    // still shows up, under its raw name.
    return titles.value(driver, driver);
}

// Used by updateAvailability for each list row whose format the wizard reports as not available.
QString notAvailableText(TransferFormat format)
{
    return QStringLiteral("%1 (not available)").arg(TransferFormats::title(format));
}

// A format flagged NoFile hides the file row, and the source page counts it as complete without a
// file name.
bool isFile(TransferFormat format)
{
    return !TransferFormats::descriptor(format).has(FormatDescriptor::NoFile);
}

// The page that follows the source page, and what the source page's validatePage checks, both
// depend on this value.
FormatDescriptor::OwnChoices ownChoices(TransferFormat format)
{
    return TransferFormats::descriptor(format).ownChoices;
}

} // namespace

// --- source ---------------------------------------------------------------------------------

ImportSourcePage::ImportSourcePage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Source"),
        QStringLiteral("Choose the kind of file to import from, then the file itself."));

    formats = new QListWidget(this);
    formats->setObjectName(QStringLiteral("formats"));
    for (TransferFormat format : TransferFormats::importFormats()) {
        auto *item = new QListWidgetItem(TransferFormats::title(format), formats);
        // The format is stored as an int under Qt::UserRole, and updateAvailability reads it back
        // to relabel each row.
        item->setData(Qt::UserRole, int(format));
    }
    // Sizes the list to hold eleven rows plus its frame on both sides. With rows of 20 pixels and
    // a frame of 1, the list is at least 20 * 11 + 2 = 222 pixels high.
    formats->setMinimumHeight(formats->sizeHintForRow(0) * 11 + 2 * formats->frameWidth());

    fileLabel = new QLabel(QStringLiteral("Source &file:"), this);
    fileName = new QLineEdit(QStringLiteral("SMImport.SMI"), this);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileLabel->setBuddy(fileName);
    browseButton = new QPushButton(QStringLiteral("B&rowse..."), this);
    browseButton->setAutoDefault(false);

    availability = new QLabel(this);
    availability->setObjectName(QStringLiteral("availability"));
    availability->setWordWrap(true);
    // The warning about an unavailable format is drawn in dark red.
    QPalette warning = availability->palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    availability->setPalette(warning);

    // Takes the wizard's getter and setter for the choices. The mode page holds a box built the
    // same way, so a named set of choices can be kept or applied at either end of the wizard.
    saved = new SavedSettingsBox(
        QStringLiteral("Import"), [wizard] { return wizard->settings(); },
        [wizard](const QVariantMap &values) { wizard->applySettings(values); }, this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(fileName, 1);
    fileRow->addWidget(browseButton);

    auto *layout = new QVBoxLayout(this);
    auto *formatsLabel = new QLabel(QStringLiteral("&Import from:"), this);
    formatsLabel->setBuddy(formats);
    layout->addWidget(formatsLabel);
    layout->addWidget(formats, 1);
    layout->addLayout(fileRow);
    layout->addWidget(availability);
    layout->addWidget(new ImportExpectedTitles(wizard, this));
    layout->addWidget(saved);

    // A move in the list changes which rows say "not available" and whether the file row shows,
    // and has the wizard check isComplete again.
    connect(formats, &QListWidget::currentRowChanged, this, [this] {
        updateAvailability();
        emit completeChanged();
    });
    // textChanged fires both for typing and for setText. textEdited fires only for typing, which
    // is why browse calls followFileName itself once it has set the name.
    connect(fileName, &QLineEdit::textChanged, this, &ImportSourcePage::completeChanged);
    // A name typed by the user points to its format as soon as its extension is complete.
    connect(fileName, &QLineEdit::textEdited, this, &ImportSourcePage::followFileName);
    connect(browseButton, &QPushButton::clicked, this, &ImportSourcePage::browse);
}

// Only a file format is switched. When the current format takes no file, a name in the field
// leaves it alone. sourceFormatForFile gets the current format as well as the name, and setFormat
// is called only when the format it points to differs from the current one.
void ImportSourcePage::followFileName()
{
    const TransferFormat current = m_wizard->format();
    if (!isFile(current))
        return;
    const TransferFormat pointed = sourceFormatForFile(fileName->text(), current);
    if (pointed != current)
        m_wizard->setFormat(pointed);
}

void ImportSourcePage::initializePage()
{
    updateAvailability();
    saved->refreshNames();
}

void ImportSourcePage::updateAvailability()
{
    // Every row is relabelled on each call, because availability comes from the reader factory,
    // and a test may replace that factory after the list was filled.
    for (int row = 0; row < formats->count(); ++row) {
        QListWidgetItem *item = formats->item(row);
        const auto format = TransferFormat(item->data(Qt::UserRole).toInt());
        item->setText(m_wizard->isAvailable(format) ? TransferFormats::title(format) : notAvailableText(format));
    }
    const TransferFormat format = m_wizard->format();
    const bool file = isFile(format);
    fileLabel->setVisible(file);
    fileName->setVisible(file);
    browseButton->setVisible(file);
    // Empty when the format is available. The label is then hidden, so it takes no room in the
    // layout.
    availability->setText(m_wizard->isAvailable(format)
            ? QString()
            : QStringLiteral("%1: not available in this copy of Pellwick.").arg(TransferFormats::title(format)));
    availability->setVisible(!availability->text().isEmpty());
}

// An unavailable format can never go on. A file format also needs a name that is not blank once
// trimmed; a format without a file needs nothing more.
bool ImportSourcePage::isComplete() const
{
    const TransferFormat format = m_wizard->format();
    if (!m_wizard->isAvailable(format))
        return false;
    return !isFile(format) || !fileName->text().trimmed().isEmpty();
}

void ImportSourcePage::browse()
{
    const TransferFormat format = m_wizard->format();
    // The filter offers the format's own patterns first and then every file, for example "Title
    // (patterns);;All files (*)".
    const QString filter = QStringLiteral("%1 (%2);;All files (*)")
                               .arg(TransferFormats::title(format), TransferFormats::filePatterns(format, true));
    const QString chosen
        = FileDialogs::openFileName(this, QStringLiteral("Source file"), fileName->text().trimmed(), filter);
    // An empty result means the dialog was cancelled, and the name already typed stays as it was.
    if (!chosen.isEmpty()) {
        fileName->setText(chosen);
        followFileName();
    }
}

bool ImportSourcePage::validatePage()
{
    // The refusal is checked first, whatever the format, so the register's own files are never
    // opened here, not even by the QFile check below.
    if (const QString refusal = m_wizard->refusalOfSource(); !refusal.isEmpty()) {
        ImportWizard::tellSourceError(refusal);
        return false;
    }
    switch (ownChoices(m_wizard->format())) {
    // The reader cannot be opened yet, because its layout is set on the next page. This only
    // proves that the file opens, and the QFile closes it again when it goes out of scope.
    case FormatDescriptor::OwnChoices::TextLayout: {
        // The layout page reads the file's first lines: it must exist and open.
        QFile file(fileName->text().trimmed());
        if (!file.open(QIODevice::ReadOnly)) {
            ImportWizard::tellSourceError(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
            return false;
        }
        return true;
    }
    // The connection details are filled in on the next page, so there is nothing to check yet.
    case FormatDescriptor::OwnChoices::Connection:
        return true;
    default:
        // Opening here also fills sourceTables, which nextId reads straight after a successful
        // validation.
        return m_wizard->openSource(true) != nullptr;
    }
}

int ImportSourcePage::nextId() const
{
    switch (ownChoices(m_wizard->format())) {
    case FormatDescriptor::OwnChoices::TextLayout:
        return ImportWizard::TextPage;
    case FormatDescriptor::OwnChoices::Connection:
        return ImportWizard::ConnectionPage;
    default:
        // With more than one table the user has to pick one. With one table, or none, the wizard
        // goes straight to the preview.
        return m_wizard->sourceTables().size() > 1 ? ImportWizard::TablePage : ImportWizard::PreviewPage;
    }
}

// --- text layout ----------------------------------------------------------------------------

ImportTextPage::ImportTextPage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Text layout"),
        QStringLiteral("Tell how the file separates its fields and records, and which rows to read."));
    // The controls are made in the order the Tab key visits them.
    createKindChoice();
    createSeparatorChoices();
    createRowChoices();
    QScrollArea *scroll = createRuler();
    arrangeControls(scroll);

    // A change of kind or of delimiter switches which controls are enabled. Only the typed
    // delimiter and the ruler's breaks change whether the page is complete.
    connect(delimited, &QRadioButton::toggled, this, &ImportTextPage::updateLayoutControls);
    connect(delimiter, &QComboBox::currentIndexChanged, this, &ImportTextPage::updateLayoutControls);
    connect(otherDelimiter, &QLineEdit::textChanged, this, &ImportTextPage::completeChanged);
    // A new character set decodes the same sample bytes again, so the ruler shows the new letters
    // without the file being read again.
    connect(encoding, &QComboBox::currentIndexChanged, this, &ImportTextPage::loadSample);
    connect(recordSeparator, &QComboBox::currentIndexChanged, this, &ImportTextPage::loadSample);
    connect(ruler, &FixedWidthRuler::breaksChanged, this, &ImportTextPage::completeChanged);
    // Sets the starting enabled state and hint text for the Delimited kind that createKindChoice
    // checked.
    updateLayoutControls();
}

// Delimited or fixed width.
void ImportTextPage::createKindChoice()
{
    delimited = new QRadioButton(QStringLiteral("&Delimited: a character separates the fields"), this);
    fixedWidth = new QRadioButton(QStringLiteral("Fi&xed width: each field has its own columns"), this);
    // The two buttons are exclusive within the group, and the page starts on Delimited.
    delimited->setChecked(true);
    auto *kind = new QButtonGroup(this);
    kind->addButton(delimited);
    kind->addButton(fixedWidth);
}

// The field delimiter, the text qualifier and the record separator.
void ImportTextPage::createSeparatorChoices()
{
    delimiter = new QComboBox(this);
    delimiter->setObjectName(QStringLiteral("delimiter"));
    delimiter->addItem(QStringLiteral("Comma"), QStringLiteral(","));
    delimiter->addItem(QStringLiteral("Semicolon"), QStringLiteral(";"));
    delimiter->addItem(QStringLiteral("Tab"), QStringLiteral("\t"));
    delimiter->addItem(QStringLiteral("Vertical bar"), QStringLiteral("|"));
    delimiter->addItem(QStringLiteral("Space"), QStringLiteral(" "));
    // The empty data marks "Other". It enables otherDelimiter, and isComplete then looks at the
    // typed character instead.
    delimiter->addItem(QStringLiteral("Other"), QString());
    // The page starts on the item whose data is the character TextDelimiters::Default.
    delimiter->setCurrentIndex(delimiter->findData(QString(QChar(TextDelimiters::Default))));
    otherDelimiter = new QLineEdit(this);
    // One character at most, which is exactly what isComplete asks for when "Other" is chosen.
    otherDelimiter->setMaxLength(1);
    otherDelimiter->setMaximumWidth(otherDelimiter->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));

    qualifier = new QComboBox(this);
    qualifier->setObjectName(QStringLiteral("qualifier"));
    qualifier->addItem(QStringLiteral("\" (double quote)"), QStringLiteral("\""));
    qualifier->addItem(QStringLiteral("' (single quote)"), QStringLiteral("'"));
    // The empty data of "None" becomes a null QChar when initializePage hands the qualifier to
    // delimiter detection.
    qualifier->addItem(QStringLiteral("None"), QString());

    recordSeparator = new QComboBox(this);
    recordSeparator->setObjectName(QStringLiteral("recordSeparator"));
    // Each item carries its TextLayout::RecordSeparator value as an int.
    recordSeparator->addItem(QStringLiteral("CR LF"), int(TextLayout::RecordSeparator::CrLf));
    recordSeparator->addItem(QStringLiteral("LF"), int(TextLayout::RecordSeparator::Lf));
    recordSeparator->addItem(QStringLiteral("CR"), int(TextLayout::RecordSeparator::Cr));
    recordSeparator->addItem(QStringLiteral("Any of CR LF, LF, CR"), int(TextLayout::RecordSeparator::Any));
}

// The title row, the rows to read and the character set.
void ImportTextPage::createRowChoices()
{
    titleRow = new QCheckBox(QStringLiteral("The first row holds the column &titles"), this);
    titleRow->setChecked(true);
    firstRow = new QSpinBox(this);
    // Rows are counted from 1.
    firstRow->setRange(1, 1000000000);
    lastRow = new QSpinBox(this);
    // 0 is the lowest value of the last row, and the box shows it as "the last".
    lastRow->setRange(0, 1000000000);
    lastRow->setSpecialValueText(QStringLiteral("the last"));

    encoding = new QComboBox(this);
    encoding->setObjectName(QStringLiteral("encoding"));
    // The empty data marks "Detected". effectiveEncoding then falls back to the detected name, and
    // initializePage rewrites this item's text to show that name.
    encoding->addItem(QStringLiteral("Detected"), QByteArray());
    for (const char *name :
        {"UTF-8", "windows-1252", "IBM437", "IBM850", "ISO-8859-1", "ISO-8859-15", "UTF-16LE", "UTF-16BE"}) {
        // Only names that TextCodecs knows are offered, so the list can be shorter on some
        // systems.
        if (TextCodecs::isKnown(QByteArray(name)))
            encoding->addItem(QString::fromLatin1(name), QByteArray(name));
    }
}

// The ruler that sets a fixed-width file's columns, in the scroll area returned.
QScrollArea *ImportTextPage::createRuler()
{
    ruler = new FixedWidthRuler(this);
    ruler->setObjectName(QStringLiteral("ruler"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(ruler);
    scroll->setWidgetResizable(true);
    // Keeps a few sample lines visible however small the window is.
    scroll->setMinimumHeight(140);
    rulerHint = new QLabel(this);
    rulerHint->setWordWrap(true);
    return scroll;
}

void ImportTextPage::arrangeControls(QScrollArea *scroll)
{
    auto *delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(delimiter);
    delimiterRow->addWidget(otherDelimiter);
    delimiterRow->addStretch();
    auto *form = new QFormLayout;
    // A row whose field is a layout gets no buddy of its own: the label is given one.
    auto *delimiterLabel = new QLabel(QStringLiteral("Field de&limiter:"), this);
    delimiterLabel->setBuddy(delimiter);
    form->addRow(delimiterLabel, delimiterRow);
    form->addRow(QStringLiteral("Text &qualifier:"), qualifier);
    form->addRow(QStringLiteral("&Record separator:"), recordSeparator);
    form->addRow(QStringLiteral("Character &set:"), encoding);
    // These labels have no buddies and no shortcuts, because they sit around the spin boxes
    // instead of in the form.
    auto *rowsRow = new QHBoxLayout;
    rowsRow->addWidget(new QLabel(QStringLiteral("Read from row"), this));
    rowsRow->addWidget(firstRow);
    rowsRow->addWidget(new QLabel(QStringLiteral("to row"), this));
    rowsRow->addWidget(lastRow);
    rowsRow->addStretch();

    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(delimited);
    kindRow->addWidget(fixedWidth);
    kindRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(kindRow);
    layout->addLayout(form);
    layout->addWidget(titleRow);
    layout->addLayout(rowsRow);
    layout->addWidget(rulerHint);
    layout->addWidget(scroll, 1);
}

void ImportTextPage::initializePage()
{
    const QString fileName = m_wizard->options().fileName;
    QFile file(fileName);
    // A file that cannot be opened gives an empty sample, so the ruler shows no lines and
    // detection has nothing to work on.
    m_sample = file.open(QIODevice::ReadOnly) ? file.read(SampleBytes) : QByteArray();
    m_detected = TextCodecs::detect(m_sample);
    encoding->setItemText(0, QStringLiteral("Detected: %1").arg(QString::fromLatin1(m_detected)));
    // Coming back to the same file keeps every choice the user made for it. keepLayoutFor sets
    // this same name, so a layout set from outside for that file also survives the next visit.
    if (fileName != m_laidOutFile) {
        // Another file: what was chosen for the last one says nothing about this one. Its
        // delimiter is taken from its first lines, and its first row is taken for titles again,
        // as at the start (a file without titles is the rarer case, and the user sees it here).
        const QString qualifierText = qualifier->currentData().toString();
        // Detection reads the decoded sample and takes the chosen qualifier into account, or a
        // null QChar when the qualifier is None.
        const QChar found = TextDelimiters::detect(
            TextCodecs::decode(m_sample, effectiveEncoding()), qualifierText.isEmpty() ? QChar() : qualifierText.at(0));
        // When nothing is detected, the delimiter already chosen stays.
        if (!found.isNull())
            delimiter->setCurrentIndex(delimiter->findData(QString(found)));
        titleRow->setChecked(true);
        m_laidOutFile = fileName;
    }
    // Runs on every visit, because the sample or the detected encoding may have changed even when
    // the file name did not.
    loadSample();
}

void ImportTextPage::keepLayoutFor(const QString &fileName)
{
    m_laidOutFile = fileName;
}

// The character set chosen by the user; the detected one when "Detected" is chosen.
QByteArray ImportTextPage::effectiveEncoding() const
{
    const QByteArray chosen = encoding->currentData().toByteArray();
    return chosen.isEmpty() ? m_detected : chosen;
}

void ImportTextPage::loadSample()
{
    const QString text = TextCodecs::decode(m_sample, effectiveEncoding());
    // The preview splits on every line ending, whatever record separator is chosen. "\r\n" comes
    // first so that "a\r\nb" gives ["a", "b"] and not ["a", "", "b"].
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // More than SampleLines lines are cut to the first SampleLines. Otherwise the empty piece left
    // by a final line ending is dropped, so "a\nb\n" gives ["a", "b"] and not ["a", "b", ""].
    if (lines.size() > SampleLines)
        lines = lines.mid(0, SampleLines);
    else if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ruler->setLines(lines);
}

void ImportTextPage::updateLayoutControls()
{
    const bool isDelimited = delimited->isChecked();
    delimiter->setEnabled(isDelimited);
    // The typed delimiter is used only when the kind is Delimited and "Other" is chosen.
    otherDelimiter->setEnabled(isDelimited && delimiter->currentData().toString().isEmpty());
    qualifier->setEnabled(isDelimited);
    // Fixed width shows the ruler for setting breaks; Delimited shows only the sample lines.
    ruler->setRulerVisible(!isDelimited);
    rulerHint->setText(isDelimited
            ? QStringLiteral("The first lines of the file:")
            : QStringLiteral("Click on the ruler to set a break where a field begins; click on a break to remove it."));
    // The kind decides which test isComplete applies, so the wizard is told to ask again.
    emit completeChanged();
}

bool ImportTextPage::isComplete() const
{
    // Delimited needs a listed delimiter or exactly one typed character. Fixed width is complete
    // even without a single break.
    if (delimited->isChecked())
        return !delimiter->currentData().toString().isEmpty() || otherDelimiter->text().size() == 1;
    return true;
}

bool ImportTextPage::validatePage()
{
    // The reader is opened with the layout as it now stands. On failure the user is told why and
    // stays on this page.
    return m_wizard->openSource(true) != nullptr;
}

int ImportTextPage::nextId() const
{
    // A text file holds a single table, so the table page is never shown after this one.
    return ImportWizard::PreviewPage;
}

// --- connection -----------------------------------------------------------------------------

ImportConnectionPage::ImportConnectionPage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Connection"),
        QStringLiteral("Tell how to reach the database, and what to read from it."));
    driver = new QComboBox(this);
    driver->setObjectName(QStringLiteral("driver"));
    // Each item shows the title the user knows and carries Qt's driver name as its data, in the
    // order QSqlDatabase::drivers lists them.
    for (const QString &name : QSqlDatabase::drivers())
        driver->addItem(driverTitle(name), name);
    host = new QLineEdit(this);
    port = new QSpinBox(this);
    port->setRange(0, 65535);
    // 0 is the lowest value and is shown as "the driver's own".
    port->setSpecialValueText(QStringLiteral("the driver's own"));
    database = new QLineEdit(this);
    database->setObjectName(QStringLiteral("database"));
    browseButton = new QPushButton(QStringLiteral("B&rowse..."), this);
    browseButton->setAutoDefault(false);
    user = new QLineEdit(this);
    password = new QLineEdit(this);
    // The header says the password is never kept with saved choices.
    password->setEchoMode(QLineEdit::Password);
    query = new QPlainTextEdit(this);
    query->setObjectName(QStringLiteral("query"));
    query->setPlaceholderText(QStringLiteral("SELECT ... (leave empty to choose a table on the next page)"));
    // Limited to about five lines of text.
    query->setMaximumHeight(query->fontMetrics().lineSpacing() * 5);

    auto *databaseRow = new QHBoxLayout;
    databaseRow->addWidget(database, 1);
    databaseRow->addWidget(browseButton);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Driver:"), driver);
    form->addRow(QStringLiteral("H&ost:"), host);
    form->addRow(QStringLiteral("&Port:"), port);
    auto *databaseLabel = new QLabel(QStringLiteral("Database or &file:"), this);
    databaseLabel->setBuddy(database);
    form->addRow(databaseLabel, databaseRow);
    form->addRow(QStringLiteral("&User:"), user);
    form->addRow(QStringLiteral("Pass&word:"), password);
    form->addRow(QStringLiteral("&Query:"), query);

    connect(driver, &QComboBox::currentIndexChanged, this, &ImportConnectionPage::completeChanged);
    connect(database, &QLineEdit::textChanged, this, &ImportConnectionPage::completeChanged);
    connect(browseButton, &QPushButton::clicked, this, &ImportConnectionPage::browseDatabase);
}

bool ImportConnectionPage::isComplete() const
{
    // Needs a driver and a database name. With no driver installed the index is -1, and the page
    // can never be completed. Host, user and password may be left empty.
    return driver->currentIndex() >= 0 && !database->text().trimmed().isEmpty();
}

void ImportConnectionPage::browseDatabase()
{
    // The dialog offers every file, because the file name does not tell which driver a file
    // belongs to.
    const QString chosen = FileDialogs::openFileName(
        this, QStringLiteral("Database file"), database->text().trimmed(), QStringLiteral("All files (*)"));
    if (!chosen.isEmpty())
        database->setText(chosen);
}

bool ImportConnectionPage::validatePage()
{
    // Opens the connection, or runs the query, right away, so a failure is shown on this page.
    return m_wizard->openSource(true) != nullptr;
}

int ImportConnectionPage::nextId() const
{
    // An empty query means a table must be chosen; with a query, its result is what gets
    // previewed.
    return query->toPlainText().trimmed().isEmpty() ? ImportWizard::TablePage : ImportWizard::PreviewPage;
}

// --- table ----------------------------------------------------------------------------------

ImportTablePage::ImportTablePage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(
        this, QStringLiteral("Table"), QStringLiteral("The source holds several tables: choose the one to import."));
    tables = new QListWidget(this);
    tables->setObjectName(QStringLiteral("tables"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tables);
    connect(tables, &QListWidget::currentRowChanged, this, &ImportTablePage::completeChanged);
}

void ImportTablePage::initializePage()
{
    // The list is filled again on each visit from the tables found by the last successful
    // openSource.
    tables->clear();
    tables->addItems(m_wizard->sourceTables());
    const auto found = tables->findItems(m_remembered, Qt::MatchExactly);
    // The remembered table is selected again if the source still has it, and otherwise the first
    // row. With no tables the current row stays -1, and the page stays incomplete.
    tables->setCurrentRow(found.isEmpty() ? 0 : tables->row(found.first()));
}

QString ImportTablePage::chosenTable() const
{
    // The table kept by the last validation, or set from outside, not the row that is currently
    // selected.
    return m_remembered;
}

void ImportTablePage::setChosenTable(const QString &table)
{
    m_remembered = table;
}

bool ImportTablePage::isComplete() const
{
    return tables->currentRow() >= 0;
}

bool ImportTablePage::validatePage()
{
    // Stored before openSource, so chosenTable already gives this row's name during that call.
    // With no current item it is set to empty.
    m_remembered = tables->currentItem() ? tables->currentItem()->text() : QString();
    return m_wizard->openSource(true) != nullptr;
}

int ImportTablePage::nextId() const
{
    return ImportWizard::PreviewPage;
}

// --- preview --------------------------------------------------------------------------------

ImportPreviewPage::ImportPreviewPage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Preview"),
        QStringLiteral("These are the first rows as they will be read. Go back to change how the source is read."));
    rows = new QTableWidget(this);
    rows->setObjectName(QStringLiteral("preview"));
    // The preview is read-only: nothing can be edited or selected, and cells do not wrap.
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionMode(QAbstractItemView::NoSelection);
    rows->horizontalHeader()->setDefaultSectionSize(140);
    rows->horizontalHeader()->setStretchLastSection(true);
    rows->setWordWrap(false);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    // dBase tables: the character set, for one whose text shows wrong letters.
    tableEncoding = new QComboBox(this);
    tableEncoding->setObjectName(QStringLiteral("tableEncoding"));
    tableEncoding->addItem(QStringLiteral("As the table says"), QByteArray());
    for (const char *name : {"UTF-8", "windows-1252", "IBM437", "IBM850", "IBM852", "IBM866", "windows-1250",
             "windows-1251", "ISO-8859-1", "ISO-8859-15"}) {
        if (TextCodecs::isKnown(name))
            tableEncoding->addItem(QString::fromLatin1(name), QByteArray(name));
    }
    auto *encodingLabel = new QLabel(QStringLiteral("C&haracter set:"), this);
    encodingLabel->setBuddy(tableEncoding);
    auto *encodingRow = new QHBoxLayout;
    encodingRow->addWidget(encodingLabel);
    encodingRow->addWidget(tableEncoding);
    encodingRow->addStretch(1);
    // A change made while the page is hidden does not open the source; initializePage reads it
    // again anyway when the page is entered.
    connect(tableEncoding, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            initializePage();
    });

    chooseColumns = new QCheckBox(QStringLiteral("Ch&oose the column that fills each field"), this);
    chooseColumns->setObjectName(QStringLiteral("chooseColumns"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(encodingRow);
    layout->addWidget(rows, 1);
    layout->addWidget(status);
    // The label and the combo box are shown or hidden together, only for formats flagged
    // TableEncodingChoice.
    m_encodingRow = {encodingLabel, tableEncoding};
    layout->addWidget(chooseColumns);
}

void ImportPreviewPage::initializePage()
{
    rows->clear();
    rows->setRowCount(0);
    rows->setColumnCount(0);
    // Stays false unless the read below ends without an error, and isComplete returns it.
    m_readable = false;
    const bool encodingChoice
        = TransferFormats::descriptor(m_wizard->format()).has(FormatDescriptor::TableEncodingChoice);
    for (QWidget *part : m_encodingRow)
        part->setVisible(encodingChoice);
    // false: a failure is shown in the status label, with no message box.
    std::unique_ptr<SourceReader> reader = m_wizard->openSource(false);
    if (encodingChoice) {
        // The first item then names the character set the reader used, for example "As the table
        // says: IBM850".
        const QByteArray used = reader ? reader->textEncoding() : QByteArray();
        tableEncoding->setItemText(0,
            used.isEmpty() ? QStringLiteral("As the table says")
                           : QStringLiteral("As the table says: %1").arg(QString::fromLatin1(used)));
    }
    if (!reader) {
        status->setText(QStringLiteral("The source cannot be read."));
        emit completeChanged();
        return;
    }
    const QStringList titles = reader->columnTitles();
    // The mapping page gets the columns from this reader before any row is read from it.
    m_wizard->mappingPage()->takeColumns(*reader);
    rows->setColumnCount(int(titles.size()));
    rows->setHorizontalHeaderLabels(titles);
    QStringList values;
    int count = 0;
    // Reads at most PreviewRows rows. Values beyond the number of titles are dropped, and a short
    // row leaves its last cells empty.
    while (count < PreviewRows && reader->readRow(values)) {
        rows->insertRow(count);
        for (int column = 0; column < values.size() && column < titles.size(); ++column)
            rows->setItem(count, column, new QTableWidgetItem(values.at(column)));
        ++count;
    }
    // A read error shows the reader's message, and the page cannot be left forward.
    if (reader->error()) {
        status->setText(reader->error().message);
    } else {
        m_readable = true;
        // The read stops at PreviewRows, so a source with exactly that many rows is also shown as
        // "The first N rows."
        status->setText(count == 0    ? QStringLiteral("The source holds no rows.")
                : count == 1          ? QStringLiteral("1 row.")
                : count < PreviewRows ? QStringLiteral("%1 rows.").arg(count)
                                      : QStringLiteral("The first %1 rows.").arg(count));
    }
    emit completeChanged();
}

bool ImportPreviewPage::isComplete() const
{
    return m_readable;
}

int ImportPreviewPage::nextId() const
{
    // The mapping page comes first only when the mapping page's wanted() is true; otherwise the
    // mode page comes straight after the preview.
    return m_wizard->mappingPage()->wanted() ? ImportWizard::MappingPage : ImportWizard::ModePage;
}

// --- mode -----------------------------------------------------------------------------------

ImportModePage::ImportModePage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Import"),
        QStringLiteral(
            "Each row updates the site with the same name, or is added as a new site. Click Finish to import."));
    // Finish is offered on this page.
    setFinalPage(true);
    auto *group = new QGroupBox(QStringLiteral("Mode"), this);
    auto *groupLayout = new QVBoxLayout(group);
    for (const char *text : {"Add every row as a new site", "Update existing sites only",
             "Update the site with the same name, or add the row as a new site", "Delete the sites named in the source",
             "Empty the register, then add every row"}) {
        auto *mode = new QRadioButton(QString::fromLatin1(text), group);
        // Every mode button is disabled, so the user sees the mode but cannot change it.
        mode->setEnabled(false);
        groupLayout->addWidget(mode);
        modes << mode;
    }
    // The third button is checked: update the site with the same name, or add a new one.
    modes.at(2)->setChecked(true);
    saved = new SavedSettingsBox(
        QStringLiteral("Import"), [wizard] { return wizard->settings(); },
        [wizard](const QVariantMap &values) { wizard->applySettings(values); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addWidget(saved);
}

void ImportModePage::initializePage()
{
    // Names saved on the source page during this run show up here as well.
    saved->refreshNames();
}

bool ImportModePage::validatePage()
{
    // The whole source is read before Finish is accepted. A source that fails part way keeps the
    // user on this page, before anything is imported.
    return m_wizard->checkWholeSource();
}
