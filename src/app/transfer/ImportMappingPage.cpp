/*
 * Builds the wizard page that pairs each importable field with a source column. takeColumns keeps
 * the preview's column titles and the matching by titles. initializePage rebuilds the grid of
 * drop-downs only when the field list, the titles or the saved Minimum Required changed since the
 * last fill. updateState refreshes the samples, the host option and the warning after each choice.
 * chosenMapping turns the drop-downs into an ImportMapping, or falls back to the matching by
 * titles when the reader's columns are no longer the ones the page was filled for.
 * ImportExpectedTitles builds the text that lists the titles this matching accepts.
 */
#include "app/transfer/ImportMappingPage.h"

#include "app/DefaultStrings.h"
#include "app/MainWindow.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "app/transfer/WizardLook.h"
#include "core/register/SiteSchema.h"
#include "formats/SourceReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString fieldOf(const QString &entry)
{
    // Field list entries have the form "name=" (see MainWindow::importFieldList), so the part
    // before the first '=' is the field: "URL=" gives "URL", and an entry without '=' comes back
    // whole.
    return entry.section(QLatin1Char('='), 0, 0);
}

// A field as the user knows it: its caption, and its name where that differs.
QString fieldTitle(const QString &field, const QString &caption)
{
    // Example: field "URL" with caption "Address" gives "Address (URL)". An empty caption, or one
    // equal to the name (case counts here), gives the name alone, so nothing is shown twice.
    if (caption.isEmpty() || caption == field)
        return field;
    return QStringLiteral("%1 (%2)").arg(caption, field);
}

// Gives `text` a mnemonic on its first letter that no other control of the page uses yet.
QString withMnemonic(const QString &text, QSet<QChar> &taken)
{
    // Takes the first letter, compared in lower case, that is not yet in `taken`, and records it
    // so later labels avoid it. Example: with b, n, f, h and c taken, "Name" skips 'n' and becomes
    // "N&ame". If every letter is taken, the text comes back unmarked.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar letter = text.at(i).toLower();
        if (!letter.isLetter() || taken.contains(letter))
            continue;
        taken.insert(letter);
        QString marked = text;
        marked.insert(i, QLatin1Char('&'));
        return marked;
    }
    return text;
}

// A longer sample is cut to SampleChars - 1 characters plus an ellipsis, so a sample never shows
// more than 30 characters.
constexpr int SampleChars = 30;

} // namespace

ImportMappingPage::ImportMappingPage(ImportWizard *wizard) : m_wizard(wizard)
{
    WizardLook::describe(this, QStringLiteral("Columns"),
        QStringLiteral("Choose the column of the source that fills each field. Columns chosen for no "
                       "field are left out."));
    // Columns 1 and 2 (the drop-downs and the samples) share the spare width, and the labels keep
    // their own width.
    m_grid = new QGridLayout;
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(2, 1);

    // Made once and kept across rebuilds. rebuild takes it out of the grid and puts it back under
    // the Name row. Each toggle re-runs updateState, so the Name drop-down and its sample follow
    // it.
    nameFromHost = new QCheckBox(QStringLiteral("Name from the address's host"), this);
    nameFromHost->setObjectName(QStringLiteral("nameFromHost"));
    nameFromHost->setToolTip(QStringLiteral("For a source of page addresses without names: each site is named after "
                                            "the host of the address that fills URL, without a leading \"www.\"."));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("mappingStatus"));
    status->setWordWrap(true);
    QPalette warning = status->palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    status->setPalette(warning);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addWidget(status);
    layout->addStretch(1);

    connect(nameFromHost, &QCheckBox::toggled, this, &ImportMappingPage::updateState);
}

// The automatic mapping kept here is the starting choice of every drop-down, and wanted() also
// decides by it.
void ImportMappingPage::takeColumns(const SourceReader &reader)
{
    m_titles = reader.columnTitles();
    m_hasTitles = reader.hasTitles();
    m_automatic = m_wizard->automaticMapping(reader);
}

bool ImportMappingPage::wanted() const
{
    if (m_wizard->previewPage()->chooseColumns->isChecked())
        return true;
    // Without titles the columns feed the fields in order, as ever; with titles of which none
    // feeds Name, every row would be refused for want of a name.
    return m_hasTitles && m_automatic.column(SiteSchema::Name) < 0;
}

void ImportMappingPage::initializePage()
{
    m_fieldList = m_wizard->fieldList();
    QStringList fields;
    for (const QString &entry : m_fieldList)
        fields << fieldOf(entry);
    // A rebuild throws away the user's choices, so it happens only when what the drop-downs offer
    // has changed: another field list, other column titles, or another saved Minimum Required
    // (which adds or drops the fixed-text item of ShortCheck). Otherwise only the samples and the
    // warning are refreshed.
    if (fields != m_filledFields || m_titles != m_filledTitles
        || DefaultStrings::savedMinimumRequired(m_wizard->mainWindow()->workDir()) != m_filledDefault)
        rebuild();
    else
        updateState();
}

int ImportMappingPage::nextId() const
{
    // Whatever is chosen, the mode page comes next.
    return ImportWizard::ModePage;
}

void ImportMappingPage::rebuild()
{
    // The widgets of the old rows are deleted. nameFromHost is only taken out of the grid, because
    // it outlives rebuilds and is placed again below.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    columnBoxes.clear();
    m_samples.clear();
    m_grid->removeWidget(nameFromHost);

    // The wizard's own buttons: Back, Next, Finish, Help, and Cancel.
    QSet<QChar> taken{QLatin1Char('b'), QLatin1Char('n'), QLatin1Char('f'), QLatin1Char('h'), QLatin1Char('c')};
    m_filledFields.clear();
    // A list of partner pages rarely says what must stand on them; the user's own saved
    // Minimum Required usually does.
    m_filledDefault = DefaultStrings::savedMinimumRequired(m_wizard->mainWindow()->workDir());
    int gridRow = 0;
    for (qsizetype i = 0; i < m_fieldList.size(); ++i) {
        const QString field = fieldOf(m_fieldList.at(i));
        m_filledFields << field;
        auto *label = new QLabel(withMnemonic(fieldTitle(field, m_wizard->fieldCaption(field)), taken), this);
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("column_") + field);
        // Item data is -1 for none, the column index for each title, or ImportMapping::FixedText
        // for the saved default. chosenColumns reads these values back in box order.
        box->addItem(noColumnText(), -1);
        for (qsizetype column = 0; column < m_titles.size(); ++column)
            box->addItem(m_titles.at(column), int(column));
        if (field == SiteSchema::ShortCheck && !m_filledDefault.isEmpty())
            box->addItem(defaultText(m_filledDefault), ImportMapping::FixedText);
        // A missing entry reads as -1 and selects "(none)". A value that no item holds makes
        // findData return -1, which leaves the box with nothing chosen.
        box->setCurrentIndex(box->findData(m_automatic.columns.value(i, -1)));
        label->setBuddy(box);
        auto *sampleLabel = new QLabel(this);
        sampleLabel->setObjectName(QStringLiteral("sample_") + field);
        sampleLabel->setForegroundRole(QPalette::PlaceholderText);
        // A long value must not squeeze the drop-downs: the sample takes the room that is left.
        sampleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_grid->addWidget(label, gridRow, 0);
        m_grid->addWidget(box, gridRow, 1);
        m_grid->addWidget(sampleLabel, gridRow, 2);
        ++gridRow;
        m_rowWidgets << label << box << sampleLabel;
        columnBoxes << box;
        m_samples << sampleLabel;
        connect(box, &QComboBox::currentIndexChanged, this, &ImportMappingPage::updateState);
        // The host option gets its own grid row right below Name and spans the drop-down and
        // sample columns. Its mnemonic is picked in turn with the labels so the two cannot clash.
        if (field == SiteSchema::Name) {
            nameFromHost->setText(withMnemonic(QStringLiteral("Name from the address's host"), taken));
            m_grid->addWidget(nameFromHost, gridRow++, 1, 1, 2);
        }
    }
    m_filledTitles = m_titles;
    // Every rebuild starts with the option unchecked. It is shown only when the list has Name.
    nameFromHost->setChecked(false);
    nameFromHost->setVisible(m_filledFields.contains(SiteSchema::Name));
    updateState();
}

QList<int> ImportMappingPage::chosenColumns() const
{
    QList<int> columns;
    for (const QComboBox *box : columnBoxes)
        columns << box->currentData().toInt();
    return columns;
}

QStringList ImportMappingPage::chosenTexts() const
{
    QStringList texts;
    for (const QComboBox *box : columnBoxes)
        texts << (box->currentData().toInt() == ImportMapping::FixedText ? m_filledDefault : QString());
    return texts;
}

QString ImportMappingPage::sample(int column) const
{
    const QTableWidget *rows = m_wizard->previewPage()->rows;
    // A negative column (none or FixedText) or an empty preview gives no item. So does a column
    // with no item in the first row, and the result is then an empty string.
    const QTableWidgetItem *item = column >= 0 && rows->rowCount() > 0 ? rows->item(0, column) : nullptr;
    return item ? item->text() : QString();
}

void ImportMappingPage::updateState()
{
    const QList<int> columns = chosenColumns();
    const qsizetype nameIndex = m_filledFields.indexOf(SiteSchema::Name);
    const qsizetype urlIndex = m_filledFields.indexOf(SiteSchema::URL);
    // indexOf gives -1 for a field missing from the list, and value(-1, -1) gives -1, so a list
    // without URL reads as having no URL column.
    const int urlColumn = columns.value(urlIndex, -1);
    nameFromHost->setEnabled(urlColumn >= 0);
    // The option counts only while it is checked and some column feeds URL. Name's drop-down is
    // then disabled, and Name's sample becomes the host of the URL sample.
    const bool fromHost = nameFromHost->isChecked() && nameFromHost->isEnabled();
    if (nameIndex >= 0)
        columnBoxes.at(nameIndex)->setEnabled(!fromHost);

    const QStringList texts = chosenTexts();
    for (qsizetype i = 0; i < m_samples.size(); ++i) {
        QString value = columns.at(i) == ImportMapping::FixedText ? texts.at(i) : sample(columns.at(i));
        if (i == nameIndex && fromHost)
            value = ImportMapping::hostName(sample(urlColumn));
        // Whitespace is collapsed before cutting. Example: a 40-character value becomes its first
        // 29 characters and an ellipsis.
        value = value.simplified();
        if (value.size() > SampleChars)
            value = value.left(SampleChars - 1) + QChar(0x2026);
        m_samples.at(i)->setText(value.isEmpty() ? QString() : QStringLiteral("e.g. %1").arg(value));
    }

    // A field is filled by a real column (0 or above) or by the fixed default. A field missing
    // from the list reads as -1 and counts as unfilled.
    const auto filled = [&](const QString &field) {
        const int source = columns.value(m_filledFields.indexOf(field), -1);
        return source >= 0 || source == ImportMapping::FixedText;
    };
    QStringList unfilled;
    for (const QString &field : {SiteSchema::URL, SiteSchema::ShortCheck}) {
        if (m_filledFields.contains(field) && !filled(field))
            unfilled << field;
    }
    QString warning;
    // The Name warning stands alone, ahead of the others, because it blocks every row rather than
    // only new sites.
    if (nameIndex >= 0 && !fromHost && !filled(SiteSchema::Name)) {
        warning = QStringLiteral("Nothing fills Name, so every row would be refused: a site needs a name. Choose the "
                                 "column that holds the names, or take the name from the address's host.");
    } else if (!unfilled.isEmpty()) {
        warning = QStringLiteral("Nothing fills %1, so a row for a new site would be refused; sites already in the "
                                 "register can still be updated.")
                      .arg(unfilled.join(QStringLiteral(" and ")));
        if (unfilled.contains(SiteSchema::ShortCheck) && m_filledDefault.isEmpty())
            warning += QStringLiteral(" Set Defaults... keeps a Minimum Required that can then fill ShortCheck.");
    }
    status->setText(warning);
    // The label is hidden when there is no warning, so it takes no room.
    status->setVisible(!status->text().isEmpty());
}

ImportMapping ImportMappingPage::chosenMapping(const SourceReader &reader) const
{
    QStringList fields;
    for (const QString &entry : m_wizard->fieldList())
        fields << fieldOf(entry);
    // If the reader's titles or the current field list differ from what the drop-downs were built
    // for, the indices no longer line up, so the matching by titles is used.
    if (reader.columnTitles() != m_filledTitles || fields != m_filledFields)
        return m_wizard->automaticMapping(reader);

    QList<int> columns = chosenColumns();
    const QStringList texts = chosenTexts();
    const qsizetype nameIndex = fields.indexOf(SiteSchema::Name);
    const int urlColumn = columns.value(fields.indexOf(SiteSchema::URL), -1);
    // The host option applies only when Name is in the list and a URL column is chosen. Name's
    // column then becomes the URL column, and fromHost is passed along with it.
    const bool fromHost = nameIndex >= 0 && nameFromHost->isChecked() && urlColumn >= 0;
    if (fromHost)
        columns[nameIndex] = urlColumn;
    return ImportMapping::of(m_fieldList, columns, m_filledTitles, fromHost, texts);
}

// --- the titles on the source page ----------------------------------------------------------

ImportExpectedTitles::ImportExpectedTitles(ImportWizard *wizard, QWidget *parent) : QLabel(parent), m_wizard(wizard)
{
    setObjectName(QStringLiteral("expectedTitles"));
    setWordWrap(true);
}

QString ImportExpectedTitles::describe(
    const QStringList &fieldList, const std::function<QString(const QString &)> &caption)
{
    QStringList titles;
    for (const QString &entry : fieldList) {
        const QString field = fieldOf(entry);
        const QString shown = caption(field);
        // A caption that is empty or differs from the name only in letter case gives the name
        // alone; otherwise "Caption or name". Example: caption "Address" for URL gives "Address or
        // URL". Entries are joined with "; ".
        titles << (shown.isEmpty() || shown.compare(field, Qt::CaseInsensitive) == 0
                ? field
                : QStringLiteral("%1 or %2").arg(shown, field));
    }
    return QStringLiteral("Columns are matched by their titles (letter case ignored): %1. Other columns can be "
                          "chosen after the preview.")
        .arg(titles.join(QStringLiteral("; ")));
}

void ImportExpectedTitles::showEvent(QShowEvent *event)
{
    // Built again at every show, so captions changed since the last show (setImportCaptions sets
    // them) appear as they stand.
    setText(describe(m_wizard->fieldList(), [this](const QString &field) { return m_wizard->fieldCaption(field); }));
    QLabel::showEvent(event);
}
