/*
 * Builds five export wizard pages: format, target, columns, options and summary. Each page reads
 * the wizard's working choices in initializePage and fills its widgets from them. The format,
 * target, columns and options pages write each user change straight back into those choices, then
 * emit completeChanged for the Next and Finish buttons and the wizard's choicesChanged. On the
 * columns and options pages an m_filling flag stops the signals raised while filling from writing
 * half-set values back. The format picked on the first page decides, through its descriptor flags,
 * what the target, options and summary pages show.
 */
#include "app/transfer/ExportPages.h"

#include "app/transfer/ExportWizard.h"
#include "app/transfer/SavedSettingsBox.h"
#include "app/transfer/WizardLook.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Both roles are Qt::UserRole, but each is used on a different list: the field name on the columns
// list and the format number on the format list, so they never share an item.
constexpr int FieldRole = Qt::UserRole;
constexpr int FormatRole = Qt::UserRole;

using Choices = FormatDescriptor::OwnChoices;

bool has(TransferFormat format, FormatDescriptor::Flag flag)
{
    return TransferFormats::descriptor(format).has(flag);
}

// Compares the descriptor's single ownChoices value, so of the text, LDIF, SQL and PDF groups that
// showFor tests this way, at most one is shown for a format.
bool asksFor(TransferFormat format, Choices choices)
{
    return TransferFormats::descriptor(format).ownChoices == choices;
}

// Formats whose files are plain text in a character set the user may choose.
bool hasEncodingChoice(TransferFormat format)
{
    // Either flag brings up the character-set box; which flag it is decides where the choice is
    // stored (see chosenEncoding).
    return has(format, FormatDescriptor::TextEncodingChoice)
        || has(format, FormatDescriptor::SpreadsheetEncodingChoice);
}

// Formats written in a code page of their own, where a character it cannot hold may become '?',
// and spreadsheet files written in one.
bool hasReplaceChoice(TransferFormat format, const TargetOptions &options)
{
    if (has(format, FormatDescriptor::OwnCodePage))
        return true;
    // Example: with spreadsheetEncoding "windows-1252" the replace box is shown; with "UTF-8",
    // which holds every character, it is hidden. A format with neither flag never shows it.
    if (has(format, FormatDescriptor::SpreadsheetEncodingChoice))
        return options.spreadsheetEncoding != "UTF-8";
    return false;
}

// The character set the page's choice stands for: spreadsheet files keep one of their own.
QByteArray &chosenEncoding(TransferFormat format, TargetOptions &options)
{
    // Returns a reference so store() can assign through it: spreadsheet formats write
    // options.spreadsheetEncoding, every other format options.encoding, and the other setting
    // stays as it was.
    return has(format, FormatDescriptor::SpreadsheetEncodingChoice) ? options.spreadsheetEncoding : options.encoding;
}

QByteArray chosenEncoding(TransferFormat format, const TargetOptions &options)
{
    // Read-only twin of the overload above, for const options, as in initializePage and the
    // summary.
    return has(format, FormatDescriptor::SpreadsheetEncodingChoice) ? options.spreadsheetEncoding : options.encoding;
}

// Formats that name their fields in a structure of their own have no first row of titles.
bool hasTitleRow(TransferFormat format)
{
    return has(format, FormatDescriptor::TitleRow);
}

bool isFile(TransferFormat format)
{
    // A NoFile format sends the records to the clipboard instead (the target page's note), so no
    // file name is asked for.
    return !has(format, FormatDescriptor::NoFile);
}

QString formatEntry(TransferFormat format)
{
    const QString patterns = TransferFormats::filePatterns(format, false);
    // A format with no file patterns is listed by its title alone; otherwise as "Title
    // (patterns)".
    return patterns.isEmpty() ? TransferFormats::title(format)
                              : QStringLiteral("%1 (%2)").arg(TransferFormats::title(format), patterns);
}

QString columnEntry(const ExportColumn &column)
{
    // A column whose title differs from its field shows both, two spaces apart: title "Site" over
    // field "Name" reads "Site  (Name)".
    return column.title == column.field ? column.title : QStringLiteral("%1  (%2)").arg(column.title, column.field);
}

void setComboData(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    // A value that is not among the items (findData gives -1) falls back to the first item instead
    // of leaving the box with no selection.
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// "A4 (210 × 297 mm)", "Letter (8.5 × 11 in)": a paper by its name and its size in its own units.
QString paperEntry(QPageSize::PageSizeId id)
{
    // Takes the size in the paper's own defining units and formats it in the C locale, so "8.5"
    // keeps its decimal point whatever the user's locale.
    const QSizeF size = QPageSize::definitionSize(id);
    const bool inches = QPageSize::definitionUnits(id) == QPageSize::Inch;
    return QStringLiteral("%1 (%2 \u00D7 %3 %4)")
        .arg(QPageSize::key(id), QLocale::c().toString(size.width()), QLocale::c().toString(size.height()),
            inches ? QStringLiteral("in") : QStringLiteral("mm"));
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- format ------------------------------------------------------------------------------------

ExportFormatPage::ExportFormatPage(ExportWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    WizardLook::describe(
        this, QStringLiteral("Format"), QStringLiteral("Choose the kind of file the site records are written to."));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("formatList"));
    // Rows follow the order of TransferFormats::exportFormats(), which initializePage relies on to
    // find the working format's row; the format number itself is read back from FormatRole.
    for (TransferFormat format : TransferFormats::exportFormats()) {
        auto *item = new QListWidgetItem(formatEntry(format), m_list);
        item->setData(FormatRole, int(format));
    }
    m_note = wrappedLabel(QString(), this);
    m_note->setObjectName(QStringLiteral("formatNote"));
    // At least three lines tall, so a short or empty note does not make the list grow and shrink
    // as formats are picked.
    m_note->setMinimumHeight(m_note->fontMetrics().lineSpacing() * 3);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_note);
    // Each change of row, by mouse or key, runs formatPicked, which writes the choice back at
    // once.
    connect(m_list, &QListWidget::currentRowChanged, this, &ExportFormatPage::formatPicked);
}

QString ExportFormatPage::noteFor(TransferFormat format) const
{
    const FormatDescriptor &descriptor = TransferFormats::descriptor(format);
    // A format that has no writer at all says why in its note.
    if (!descriptor.writer && !descriptor.note.isEmpty())
        return descriptor.note;
    // Past a writerless format's own note, a format the wizard cannot write gets a line naming it;
    // an available one shows its descriptor's note, which may be empty.
    if (!m_wizard->isAvailable(format))
        return QStringLiteral("%1 is not available in this version of Pellwick.").arg(descriptor.title);
    return descriptor.note;
}

void ExportFormatPage::initializePage()
{
    const QList<TransferFormat> formats = TransferFormats::exportFormats();
    // Unavailable formats stay in the list, drawn with the disabled text brush, so they can still
    // be picked to read why; isComplete then keeps Next off.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const auto format = TransferFormat(item->data(FormatRole).toInt());
        item->setForeground(
            m_wizard->isAvailable(format) ? palette().text() : palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // If the working format were not among the export formats, indexOf would give -1, no row would
    // be current and formatPicked would return at once.
    m_list->setCurrentRow(int(formats.indexOf(m_wizard->working().format)));
    // Called directly because setCurrentRow emits nothing when the row is already current, as on a
    // second visit, yet the note, its colour and the file name must still be refreshed.
    formatPicked();
}

void ExportFormatPage::formatPicked()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    const auto format = TransferFormat(item->data(FormatRole).toInt());
    ExportChoices &choices = m_wizard->working();
    choices.format = format;
    // The file name is passed through fileNameForFormat with the new format at every pick, so the
    // target page opens on the name it returns.
    choices.options.fileName = fileNameForFormat(choices.options.fileName, format);
    m_note->setText(noteFor(format));
    // A format that cannot be written is said so plainly.
    m_note->setStyleSheet(
        m_wizard->isAvailable(format) ? QString() : QStringLiteral("color: #a00000; font-weight: bold;"));
    // completeChanged makes the wizard ask isComplete again for the Next button; choicesChanged
    // tells the wizard's listeners that the working choices have moved.
    emit completeChanged();
    emit m_wizard->choicesChanged();
}

bool ExportFormatPage::isComplete() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // Next needs both a current row and a format the wizard can write.
    return item && m_wizard->isAvailable(TransferFormat(item->data(FormatRole).toInt()));
}

// --- target ------------------------------------------------------------------------------------

ExportTargetPage::ExportTargetPage(ExportWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    WizardLook::describe(
        this, QStringLiteral("Target"), QStringLiteral("Choose the file to write. Its extension follows the format."));
    m_fileLabel = new QLabel(QStringLiteral("&File:"), this);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("targetFile"));
    m_fileLabel->setBuddy(m_file);
    m_browse = new QPushButton(QStringLiteral("B&rowse..."), this);
    // Shown in place of the file row for formats that write no file.
    m_clipboardNote = wrappedLabel(
        QStringLiteral("The site records go to the clipboard, as text with a tab between the values and as a table."),
        this);

    auto *row = new QHBoxLayout;
    row->addWidget(m_file, 1);
    row->addWidget(m_browse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fileLabel);
    layout->addLayout(row);
    layout->addWidget(m_clipboardNote);
    layout->addStretch(1);

    // textEdited fires only on the user's typing, not on setText, so initializePage filling the
    // box writes nothing back; the name is stored as typed, native separators included, until
    // validatePage converts it.
    connect(m_file, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_wizard->working().options.fileName = text;
        emit completeChanged();
        emit m_wizard->choicesChanged();
    });
    connect(m_browse, &QPushButton::clicked, this, &ExportTargetPage::browse);
}

void ExportTargetPage::initializePage()
{
    // For clipboard formats the file row is hidden and the note shown; isComplete and validatePage
    // then pass without any name.
    const bool clipboard = !isFile(m_wizard->working().format);
    m_fileLabel->setVisible(!clipboard);
    m_file->setVisible(!clipboard);
    m_browse->setVisible(!clipboard);
    m_clipboardNote->setVisible(clipboard);
    // The stored name uses '/' separators; the box shows the platform's own, and validatePage
    // turns them back.
    m_file->setText(QDir::toNativeSeparators(m_wizard->working().options.fileName));
    emit completeChanged();
}

bool ExportTargetPage::isComplete() const
{
    // Spaces alone count as empty: "   " keeps Next off for a file format.
    return !isFile(m_wizard->working().format) || !m_file->text().trimmed().isEmpty();
}

bool ExportTargetPage::validatePage()
{
    ExportChoices &choices = m_wizard->working();
    if (!isFile(choices.format))
        return true;
    if (!isComplete())
        return false;
    // Stored trimmed and with '/' separators before any check, so the checks and the later export
    // see the same name.
    choices.options.fileName = QDir::fromNativeSeparators(m_file->text().trimmed());
    // ExportRun::refusalOfTarget is asked first; any non-empty refusal is shown and keeps the user
    // on the page.
    if (const QString refusal = ExportRun::refusalOfTarget(choices.options.fileName); !refusal.isEmpty()) {
        MessageBoxes::show(refusal, QStringLiteral("Error"));
        return false;
    }
    // After the refusal check, an existing folder stops the page and an existing file is only
    // replaced once the user agrees.
    const QFileInfo target(choices.options.fileName);
    if (target.isDir()) {
        MessageBoxes::show(
            QStringLiteral("%1 is a folder. Give the name of a file.").arg(QDir::toNativeSeparators(target.filePath())),
            QStringLiteral("Error"));
        return false;
    }
    // The question is skipped only when the name equals the one the save dialog last returned; if
    // fileNameForFormat changed that name in browse, the two differ and the page asks again.
    // Cancel keeps the user on the page.
    if (target.exists() && choices.options.fileName != m_confirmed) {
        return MessageBoxes::show(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                      .arg(QDir::toNativeSeparators(target.filePath())),
                   QStringLiteral("Warning"), MessageBoxes::Buttons::OkCancel)
            == MessageBoxes::Answer::Ok;
    }
    return true;
}

void ExportTargetPage::browse()
{
    const TransferFormat format = m_wizard->working().format;
    // The dialog's filter offers only the current format's patterns, as "Title (patterns)".
    const QString filter
        = QStringLiteral("%1 (%2)").arg(TransferFormats::title(format), TransferFormats::filePatterns(format, false));
    const QString chosen = FileDialogs::saveFileName(this, QStringLiteral("Export to"), m_file->text(), filter);
    // A cancelled dialog gives an empty name and leaves the page and the choices as they were.
    if (chosen.isEmpty())
        return;
    // The dialog has asked before replacing this file; the page need not ask again.
    m_confirmed = chosen;
    m_wizard->working().options.fileName = fileNameForFormat(chosen, format);
    m_file->setText(QDir::toNativeSeparators(m_wizard->working().options.fileName));
    emit completeChanged();
    emit m_wizard->choicesChanged();
}

// --- columns -----------------------------------------------------------------------------------

ExportColumnsPage::ExportColumnsPage(ExportWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Columns"),
        QStringLiteral("Tick the columns to export and put them in order. Each column is titled with its "
                       "field's caption."));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("columnList"));
    // InternalMove lets rows be dragged into a new order; the model's rowsMoved signal then
    // reaches storeColumns.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_up = new QPushButton(QStringLiteral("Move &Up"), this);
    m_down = new QPushButton(QStringLiteral("Move &Down"), this);
    auto *all = new QPushButton(QStringLiteral("&All"), this);
    auto *none = new QPushButton(QStringLiteral("N&one"), this);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addSpacing(12);
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch(1);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_list, 1);
    lists->addLayout(buttons);
    m_quality = new QCheckBox(QStringLiteral("Add &link quality columns"), this);
    m_quality->setObjectName(QStringLiteral("qualityBox"));
    m_quality->setToolTip(QStringLiteral(
        "After the register's fields: whether each site's link counts and why, its anchor text, the links on the "
        "page, the final address and the time of its last check."));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(m_quality);

    // The quality box writes its own choice rather than going through storeColumns; m_filling
    // keeps initializePage's setChecked from writing back.
    connect(m_quality, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_filling)
            return;
        m_wizard->working().addQualityColumns = checked;
        emit m_wizard->choicesChanged();
    });
    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(all, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { checkAll(false); });
    connect(m_list, &QListWidget::itemChanged, this, &ExportColumnsPage::storeColumns);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this, &ExportColumnsPage::storeColumns);
    // Move Up is off on the first row, Move Down on the last, and both when no row is current
    // (-1).
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_up->setEnabled(row > 0);
        m_down->setEnabled(row >= 0 && row < m_list->count() - 1);
    });
}

void ExportColumnsPage::initializePage()
{
    m_filling = true;
    m_list->clear();
    // The list is rebuilt from columnChoices at each visit; each pair gives a column and whether
    // it is ticked.
    for (const auto &choice : m_wizard->working().columnChoices(m_wizard->tableColumns())) {
        auto *item = new QListWidgetItem(columnEntry(choice.first), m_list);
        item->setData(FieldRole, choice.first.field);
        // Items can be ticked, selected and dragged, but their text cannot be edited.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(choice.second ? Qt::Checked : Qt::Unchecked);
    }
    m_quality->setChecked(m_wizard->working().addQualityColumns);
    m_filling = false;
    m_list->setCurrentRow(0);
    // A single store once filling has ended: the itemChanged signals raised while the items were
    // added were ignored under m_filling.
    storeColumns();
}

void ExportColumnsPage::moveCurrent(int step)
{
    const int row = m_list->currentRow();
    const int target = row + step;
    // No current row, or a step past either end, does nothing: moving row 0 by -1 gives target -1
    // and returns.
    if (row < 0 || target < 0 || target >= m_list->count())
        return;
    // takeItem and insertItem change the list while m_filling is set, so storeColumns runs once,
    // after the item stands in its new row.
    m_filling = true;
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_filling = false;
    m_list->setCurrentRow(target);
    storeColumns();
}

void ExportColumnsPage::checkAll(bool checked)
{
    // Each setCheckState would otherwise reach storeColumns through itemChanged, once per row;
    // m_filling holds that back to one call at the end.
    m_filling = true;
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    storeColumns();
}

void ExportColumnsPage::storeColumns()
{
    if (m_filling)
        return;
    ExportChoices &choices = m_wizard->working();
    // columnOrder gets every field in list order, ticked or not, and leftOut only the unticked
    // ones, so the place of an unticked column is kept too.
    choices.columnOrder.clear();
    choices.leftOut.clear();
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        const QString field = item->data(FieldRole).toString();
        choices.columnOrder << field;
        if (item->checkState() != Qt::Checked)
            choices.leftOut << field;
    }
    emit completeChanged();
    emit m_wizard->choicesChanged();
}

bool ExportColumnsPage::isComplete() const
{
    // Next needs at least one ticked column; an empty list keeps it off.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->checkState() == Qt::Checked)
            return true;
    }
    return false;
}

// --- options -----------------------------------------------------------------------------------

ExportOptionsPage::ExportOptionsPage(ExportWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Options"), QStringLiteral("Choose how the site records are written."));

    m_title = new QCheckBox(QStringLiteral("Write the column &titles in the first row"), this);

    m_textGroup = new QGroupBox(QStringLiteral("Text file"), this);
    m_delimited = new QRadioButton(QStringLiteral("&Delimited: a character between the values"), m_textGroup);
    m_fixed = new QRadioButton(QStringLiteral("&Fixed width: each column as wide as its field"), m_textGroup);
    auto *layoutGroup = new QButtonGroup(m_textGroup);
    layoutGroup->addButton(m_delimited);
    layoutGroup->addButton(m_fixed);
    // Every box item carries the value it stands for as its data; store() and setComboData work on
    // that data, not on the visible text.
    m_delimiter = new QComboBox(m_textGroup);
    m_delimiter->addItem(QStringLiteral("Tab"), QString(QLatin1Char('\t')));
    m_delimiter->addItem(QStringLiteral("Comma (,)"), QStringLiteral(","));
    m_delimiter->addItem(QStringLiteral("Semicolon (;)"), QStringLiteral(";"));
    m_delimiter->addItem(QStringLiteral("Vertical bar (|)"), QStringLiteral("|"));
    m_delimiter->addItem(QStringLiteral("Space"), QStringLiteral(" "));
    m_qualifier = new QComboBox(m_textGroup);
    m_qualifier->addItem(QStringLiteral("Double quote (\")"), QStringLiteral("\""));
    m_qualifier->addItem(QStringLiteral("Single quote (')"), QStringLiteral("'"));
    // None carries an empty string, which store() turns into a null QChar.
    m_qualifier->addItem(QStringLiteral("None"), QString());
    m_separator = new QComboBox(m_textGroup);
    // Record separators are bytes, so their data is a QByteArray, matched as one by setComboData.
    m_separator->addItem(QStringLiteral("CR LF (Windows)"), QByteArray("\r\n"));
    m_separator->addItem(QStringLiteral("LF (Linux, macOS)"), QByteArray("\n"));
    m_separator->addItem(QStringLiteral("CR"), QByteArray("\r"));
    m_formulas = new QCheckBox(
        QStringLiteral("&Guard against formulas: a ' before values that start with = + - @"), m_textGroup);
    m_formulas->setToolTip(
        QStringLiteral("A spreadsheet opening the file would otherwise run such a value as a formula."));
    auto *textForm = new QFormLayout;
    textForm->addRow(QStringLiteral("Delimiter:"), m_delimiter);
    textForm->addRow(QStringLiteral("Text qualifier:"), m_qualifier);
    textForm->addRow(QStringLiteral("Record separator:"), m_separator);
    auto *textLayout = new QVBoxLayout(m_textGroup);
    textLayout->addWidget(m_delimited);
    textLayout->addWidget(m_fixed);
    textLayout->addLayout(textForm);
    textLayout->addWidget(m_formulas);

    m_encodingGroup = new QGroupBox(QStringLiteral("Character set"), this);
    m_encoding = new QComboBox(m_encodingGroup);
    // The data are encoding names kept in the options as bytes, the same values hasReplaceChoice
    // compares with "UTF-8".
    m_encoding->addItem(QStringLiteral("Unicode (UTF-8): every character"), QByteArray("UTF-8"));
    m_encoding->addItem(
        QStringLiteral("Western (Windows-1252): stops at a character it cannot hold"), QByteArray("windows-1252"));
    auto *encodingLayout = new QVBoxLayout(m_encodingGroup);
    encodingLayout->addWidget(m_encoding);

    m_replace = new QCheckBox(QStringLiteral("&Replace characters the format cannot hold with ?"), this);
    m_replace->setObjectName(QStringLiteral("replaceUnencodable"));
    m_replace->setToolTip(QStringLiteral("Otherwise the export stops at the first such character and names it."));

    m_ldifGroup = new QGroupBox(QStringLiteral("LDIF"), this);
    m_baseDn = new QLineEdit(m_ldifGroup);
    m_baseDn->setObjectName(QStringLiteral("ldifBaseDn"));
    auto *ldifForm = new QFormLayout(m_ldifGroup);
    ldifForm->addRow(QStringLiteral("Base DN of the entries:"), m_baseDn);

    m_sqlGroup = new QGroupBox(QStringLiteral("SQL script"), this);
    m_sqlTable = new QLineEdit(m_sqlGroup);
    m_sqlTable->setObjectName(QStringLiteral("sqlTableName"));
    auto *sqlForm = new QFormLayout(m_sqlGroup);
    sqlForm->addRow(QStringLiteral("Table the script creates:"), m_sqlTable);

    m_pdfGroup = makePdfGroup();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_textGroup);
    layout->addWidget(m_encodingGroup);
    layout->addWidget(m_replace);
    layout->addWidget(m_ldifGroup);
    layout->addWidget(m_sqlGroup);
    layout->addWidget(m_pdfGroup);
    layout->addStretch(1);

    for (QCheckBox *box : {m_title, m_formulas, m_replace})
        connect(box, &QCheckBox::toggled, this, &ExportOptionsPage::store);
    for (QRadioButton *button : {m_delimited, m_fixed})
        connect(button, &QRadioButton::toggled, this, &ExportOptionsPage::store);
    for (QComboBox *box : {m_delimiter, m_qualifier, m_separator, m_encoding})
        connect(box, &QComboBox::currentIndexChanged, this, &ExportOptionsPage::store);
    // Every widget change runs store(), which rewrites all the options from the widgets;
    // textChanged fires on setText as well, one more reason for m_filling.
    for (QLineEdit *edit : {m_baseDn, m_sqlTable})
        connect(edit, &QLineEdit::textChanged, this, &ExportOptionsPage::store);
}

void ExportOptionsPage::initializePage()
{
    const ExportChoices &choices = m_wizard->working();
    const TargetOptions &options = choices.options;
    // Each setter below may emit a change signal; without m_filling, store() would write back
    // options read from widgets not yet filled.
    m_filling = true;
    m_title->setChecked(options.addTitle);
    (options.fixedWidth ? m_fixed : m_delimited)->setChecked(true);
    setComboData(m_delimiter, QString(options.delimiter));
    // A null qualifier becomes an empty string and so matches the None item.
    setComboData(m_qualifier, options.qualifier.isNull() ? QString() : QString(options.qualifier));
    setComboData(m_separator, options.recordSeparator);
    // The encoding box shows whichever setting chosenEncoding picks for the format, so spreadsheet
    // and plain-text formats each keep their own.
    setComboData(m_encoding, chosenEncoding(choices.format, options));
    m_replace->setChecked(options.replaceUnencodable);
    m_formulas->setChecked(options.neutraliseFormulas);
    m_baseDn->setText(options.ldifBaseDn);
    m_sqlTable->setText(options.sqlTableName);
    showPdfPage(options);
    m_filling = false;
    // showFor and the single store() come after filling ends, so store() writes back what the
    // widgets now show; where setComboData found no match, that is the first item's value.
    showFor(choices.format);
    store();
}

void ExportOptionsPage::showFor(TransferFormat format)
{
    m_title->setVisible(hasTitleRow(format));
    m_textGroup->setVisible(asksFor(format, Choices::TextLayout));
    m_encodingGroup->setVisible(hasEncodingChoice(format));
    // The replace box depends on the options too; store() sets its visibility again whenever the
    // character set changes.
    m_replace->setVisible(hasReplaceChoice(format, m_wizard->working().options));
    m_ldifGroup->setVisible(asksFor(format, Choices::LdifEntries));
    m_sqlGroup->setVisible(asksFor(format, Choices::SqlTable));
    m_pdfGroup->setVisible(asksFor(format, Choices::PdfPage));
}

void ExportOptionsPage::store()
{
    if (m_filling)
        return;
    TargetOptions &options = m_wizard->working().options;
    options.addTitle = m_title->isChecked();
    options.fixedWidth = m_fixed->isChecked();
    // at(0) takes the one character each delimiter item carries as its data.
    options.delimiter = m_delimiter->currentData().toString().at(0);
    const QString qualifier = m_qualifier->currentData().toString();
    options.qualifier = qualifier.isEmpty() ? QChar() : qualifier.at(0);
    options.recordSeparator = m_separator->currentData().toByteArray();
    const TransferFormat format = m_wizard->working().format;
    // Assigns through the reference chosenEncoding returns, so only the setting this format uses
    // is changed.
    chosenEncoding(format, options) = m_encoding->currentData().toByteArray();
    options.replaceUnencodable = m_replace->isChecked();
    // Checked again here because the new character set may change it: a spreadsheet format
    // switched to UTF-8 hides the box.
    m_replace->setVisible(hasReplaceChoice(format, options));
    options.neutraliseFormulas = m_formulas->isChecked();
    // Base DN and table name are stored trimmed, so isComplete judges them without surrounding
    // spaces.
    options.ldifBaseDn = m_baseDn->text().trimmed();
    options.sqlTableName = m_sqlTable->text().trimmed();
    storePdfPage(options);
    // The delimiter, qualifier and formula choices mean nothing to fixed-width text.
    for (QWidget *delimitedOnly : std::initializer_list<QWidget *>{m_delimiter, m_qualifier, m_formulas})
        delimitedOnly->setEnabled(!options.fixedWidth);
    emit completeChanged();
    emit m_wizard->choicesChanged();
}

QGroupBox *ExportOptionsPage::makePdfGroup()
{
    auto *group = new QGroupBox(QStringLiteral("PDF page"), this);
    m_pdfPageSize = new QComboBox(group);
    m_pdfPageSize->setObjectName(QStringLiteral("pdfPageSize"));
    // Each paper item carries its PageSizeId as an int, which storePdfPage casts back.
    for (QPageSize::PageSizeId id : pdfPageSizes())
        m_pdfPageSize->addItem(paperEntry(id), int(id));
    m_pdfOrientation = new QComboBox(group);
    m_pdfOrientation->setObjectName(QStringLiteral("pdfOrientation"));
    // The orientations likewise carry their QPageLayout value as an int; Landscape is added first,
    // so it is the fallback of setComboData.
    m_pdfOrientation->addItem(
        QStringLiteral("Landscape: across the page, room for every column"), int(QPageLayout::Landscape));
    m_pdfOrientation->addItem(QStringLiteral("Portrait: upright, for a few columns"), int(QPageLayout::Portrait));
    auto *sizeLabel = new QLabel(QStringLiteral("Paper si&ze:"), group);
    sizeLabel->setBuddy(m_pdfPageSize);
    auto *orientationLabel = new QLabel(QStringLiteral("&Orientation:"), group);
    orientationLabel->setBuddy(m_pdfOrientation);
    auto *form = new QFormLayout(group);
    form->addRow(sizeLabel, m_pdfPageSize);
    form->addRow(orientationLabel, m_pdfOrientation);
    // These boxes run store() like the others; the PDF values are written through storePdfPage
    // inside it.
    for (QComboBox *box : {m_pdfPageSize, m_pdfOrientation})
        connect(box, &QComboBox::currentIndexChanged, this, &ExportOptionsPage::store);
    return group;
}

void ExportOptionsPage::showPdfPage(const TargetOptions &options)
{
    // A stored value not offered in a box falls back to its first item, Landscape for the
    // orientation.
    setComboData(m_pdfPageSize, int(options.pdfPageSize));
    setComboData(m_pdfOrientation, int(options.pdfOrientation));
}

void ExportOptionsPage::storePdfPage(TargetOptions &options) const
{
    options.pdfPageSize = QPageSize::PageSizeId(m_pdfPageSize->currentData().toInt());
    options.pdfOrientation = QPageLayout::Orientation(m_pdfOrientation->currentData().toInt());
}

bool ExportOptionsPage::isComplete() const
{
    const ExportChoices &choices = m_wizard->working();
    // An LDIF base DN needs at least one '=': "ou=sites" passes, "sites" keeps the page
    // incomplete.
    if (asksFor(choices.format, Choices::LdifEntries))
        return choices.options.ldifBaseDn.contains(QLatin1Char('='));
    // The SQL table name is judged after trimming, so spaces alone leave the page incomplete.
    if (asksFor(choices.format, Choices::SqlTable))
        return !choices.options.sqlTableName.isEmpty();
    return true;
}

// --- summary -----------------------------------------------------------------------------------

ExportSummaryPage::ExportSummaryPage(ExportWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Ready to export"),
        QStringLiteral("Check your choices, then click Finish to write the site records."));
    m_summary = wrappedLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("summary"));
    // Plain text, so a file name or base DN containing '<' is shown as written rather than read as
    // markup.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // SavedSettingsBox gets two callbacks: one turns the working choices into a map to save; the
    // other builds choices from a saved map, starting from the current working ones, and hands
    // them to the wizard's showChoices.
    m_saved = new SavedSettingsBox(
        QStringLiteral("Export"), [this] { return m_wizard->working().toMap(); },
        [this](
            const QVariantMap &values) { m_wizard->showChoices(ExportChoices::fromMap(values, m_wizard->working())); },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addStretch(1);
    layout->addWidget(m_saved);
}

QString ExportSummaryPage::summaryText() const
{
    const ExportChoices &choices = m_wizard->working();
    const TargetOptions &options = choices.options;
    QStringList titles;
    // Column titles are listed in the order exportColumns gives them.
    for (const ExportColumn &column : m_wizard->exportColumns())
        titles << column.title;
    QStringList lines;
    lines << QStringLiteral("Format: %1").arg(TransferFormats::title(choices.format));
    if (isFile(choices.format))
        lines << QStringLiteral("File: %1").arg(QDir::toNativeSeparators(options.fileName));
    lines << QStringLiteral("Columns: %1").arg(titles.join(QLatin1String(", ")));
    if (hasTitleRow(choices.format))
        lines << QStringLiteral("Title row: %1").arg(options.addTitle ? QStringLiteral("yes") : QStringLiteral("no"));
    if (asksFor(choices.format, Choices::TextLayout)) {
        // The delimiter is named by the options page box's visible text, such as "Comma (,)",
        // instead of the stored character, which for a tab or a space would show as blank.
        lines << (options.fixedWidth ? QStringLiteral("Layout: fixed width")
                                     : QStringLiteral("Layout: delimited by %1")
                                           .arg(m_wizard->optionsPage()->delimiterBox()->currentText()));
    }
    if (hasEncodingChoice(choices.format))
        lines << QStringLiteral("Character set: %1").arg(QString::fromLatin1(chosenEncoding(choices.format, options)));
    // Tested on the stored options, so the line comes and goes with the character set just as the
    // options page shows or hides the replace box.
    if (hasReplaceChoice(choices.format, options))
        lines << QStringLiteral("Characters the format cannot hold: %1")
                     .arg(options.replaceUnencodable ? QStringLiteral("written as ?")
                                                     : QStringLiteral("stop the export"));
    if (asksFor(choices.format, Choices::LdifEntries))
        lines << QStringLiteral("Base DN: %1").arg(options.ldifBaseDn);
    if (asksFor(choices.format, Choices::PdfPage))
        lines << QStringLiteral("Page: %1").arg(pdfPageText(options));
    return lines.join(QLatin1Char('\n'));
}

void ExportSummaryPage::initializePage()
{
    // Rebuilt at each visit, so changes made on earlier pages since the last visit are shown.
    m_summary->setText(summaryText());
}
