#include "app/MainWindow.h"

#include "app/ButtonPictures.h"
#include "app/MessageBoxAnswers.h"
#include "app/ResultPictures.h"
#include "core/register/SiteSchema.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/DbText.h"
#include "widgets/Guarded.h"
#include "widgets/RecordNavigator.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int InitialWidth = 660;
constexpr int WindowMargin = 4;
constexpr int CommandColumnWidth = 99;
constexpr int RecordColumnWidth = 382;
constexpr int RecordFieldsHeight = 228;
// The list area's width at the initial size: what it keeps, at the record column's cost, as the
// window is made narrower (see fitRecordColumn).
constexpr int ListAreaWidthAtStart = InitialWidth - 2 * WindowMargin - CommandColumnWidth - RecordColumnWidth;

QPushButton *makeButton(QWidget *parent, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &caption, bool green = false, bool bold = false)
{
    auto *label = new QLabel(caption, parent);
    if (green) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        label->setPalette(palette);
    }
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QPushButton *makeLetterButton(QWidget *parent, const QString &letter, const QString &hint)
{
    QPushButton *button = makeButton(parent, letter, hint);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
    button->setPalette(palette);
    return button;
}

QPushButton *makePictureButton(QWidget *parent, const QPixmap &picture, const QString &hint)
{
    auto *button = new QPushButton(parent);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setFlat(true);
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(picture.width() + 6, picture.height() + 6);
    return button;
}

// The largest font, from `base` down to a few pixels smaller and then condensed, in which every one
// of `words` is at most `width` wide; the smallest tried when none is.
QFont fittingFont(const QFont &base, const QStringList &words, int width, bool bold = false)
{
    QFont font = base;
    font.setBold(bold);
    const int largest = base.pixelSize() > 0 ? base.pixelSize() : 11;
    for (const int stretch : {int(QFont::Unstretched), int(QFont::Condensed)}) {
        for (int size = largest; size >= largest - 3; --size) {
            font.setPixelSize(size);
            font.setStretch(stretch);
            const QFontMetrics metrics(font);
            bool fits = true;
            for (const QString &word : words)
                fits = fits && metrics.horizontalAdvance(word) <= width;
            if (fits)
                return font;
        }
    }
    return font;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pellwick 1.86"));
    QFont base(QStringLiteral("Sans Serif"));
    base.setPixelSize(11);
    setFont(base);
    resize(InitialWidth, 441);
    setMinimumSize(588, 368);

    // The register's messages are shown in boxes; the answerer keeps no state and outlives every
    // window, so that a refusal during the window's destruction still finds it.
    static MessageBoxAnswers messageBoxes;
    m_siteRegister = new SiteRegister(messageBoxes, this);
    m_siteTable = m_siteRegister->table();
    m_siteSource = new DataSource(m_siteTable, this);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(WindowMargin, WindowMargin, WindowMargin, WindowMargin);
    columns->setSpacing(0);
    buildListArea();
    buildCommandColumn();
    buildRecordColumn();
    columns->addWidget(m_listArea, 1);
    columns->addWidget(m_commandColumn, 0);
    columns->addWidget(m_recordPanel, 0);
    setTabOrder();
    connectHandlers();
    setUpAuxiliaryCommands();

    // The directory current at start decides where the register and the default strings live,
    // whatever a file dialog later makes current.
    m_workDir = QDir::currentPath() + QLatin1Char('/');
    m_abortRequested = false;
    m_statusLabel->setText(QStringLiteral("Idle"));

    startConnectionCheck();
}

MainWindow::~MainWindow()
{
    stopCheckRun();
}

void MainWindow::buildListArea()
{
    m_listArea = new QWidget(this);
    m_listArea->setObjectName(QStringLiteral("listArea"));
    auto *layout = new QVBoxLayout(m_listArea);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(2);

    auto *headerModel = new QStandardItemModel(0, 2, m_listArea);
    headerModel->setHorizontalHeaderLabels({QStringLiteral("Min / Pref"), QStringLiteral("Name")});
    headerModel->setHeaderData(0, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    headerModel->setHeaderData(1, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    m_listHeader = new QHeaderView(Qt::Horizontal, m_listArea);
    m_listHeader->setModel(headerModel);
    m_listHeader->setSectionsClickable(false);
    m_listHeader->setSectionsMovable(false);
    m_listHeader->setHighlightSections(false);
    m_listHeader->setSectionResizeMode(0, QHeaderView::Fixed);
    m_listHeader->resizeSection(0, 60);
    m_listHeader->setStretchLastSection(true);
    m_listHeader->setFocusPolicy(Qt::NoFocus);
    m_listHeader->setFixedHeight(m_listHeader->sizeHint().height());

    m_siteList = new ColumnListBox(m_listArea);
    m_siteList->setImages(makeResultPictures());
    m_siteList->setImageColumnWidth(60);
    m_siteList->setTextColumnWidth(100);
    m_siteList->setItemHeight(16);
    m_siteList->setToolTip(
        QStringLiteral("List of current links to verify.  Use Ctrl and/or Shft to select multiple links to check."));
    m_siteList->setRowToolTip([this](qint64 rowId, const QString &) { return siteListToolTip(rowId); });
    // Beside each site's two squares, whether its link counts with search engines.
    m_siteList->setMarks(makeStandingMarks());
    m_siteList->setMarkToolTip([this](qint64 rowId, const QString &) { return linkStandingToolTip(rowId); });

    // Which sites the list shows. Every start shows all of them, so that none looks lost.
    m_siteListFilterLabel = new QLabel(QStringLiteral("Sho&w:"), m_listArea);
    m_siteListFilterBox = new QComboBox(m_listArea);
    m_siteListFilterBox->addItems({QStringLiteral("All sites"), QStringLiteral("Changed in the last run"),
        QStringLiteral("Does not count")});
    m_siteListFilterBox->setToolTip(QStringLiteral(
        "Which sites the list shows: all of them, those whose result or link quality changed in the last run, or "
        "those whose link does not count. Run All checks the sites the list shows."));
    m_siteListFilterBox->setFocusPolicy(Qt::NoFocus);
    m_siteListFilterLabel->setBuddy(m_siteListFilterBox);
    // Narrower than its longest choice in a small window; the list it opens shows them whole.
    m_siteListFilterBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_siteListFilterBox->setMinimumContentsLength(4);
    m_siteListFilterBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_siteListFilterBox->view()->setMinimumWidth(m_siteListFilterBox->view()->sizeHintForColumn(0) + 8);

    m_showLastResultsButton = makeButton(
        m_listArea, QStringLiteral("Show Las&t Results"), QStringLiteral("Show minimum and preferred color results"));
    m_showLastResultsButton->setFocusPolicy(Qt::NoFocus);
    m_clearResultsButton = makeButton(
        m_listArea, QStringLiteral("&Clear Results"), QStringLiteral("Gray out all minimum and preferred"));
    m_clearResultsButton->setFocusPolicy(Qt::NoFocus);
    // At the smallest window the list area is narrower than these captions; the buttons give way
    // instead of pushing the record column out of the window.
    for (QPushButton *button : {m_showLastResultsButton, m_clearResultsButton})
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_footerLabel = new QLabel(m_listArea);
    m_footerLabel->setAlignment(Qt::AlignCenter);
    // Three lines in 40 pixels; in a list area too narrow for them the lines wrap between words and
    // the footer grows, rather than being cut off at the sides.
    m_footerLabel->setMinimumHeight(40);
    m_footerLabel->setWordWrap(true);
    m_footerLabel->setTextFormat(Qt::RichText);
    m_footerLabel->setFocusPolicy(Qt::NoFocus);

    // The list area takes what the fixed columns leave; its captions are fitted to it (see
    // fitListAreaCaptions) whenever it changes width.
    m_listArea->installEventFilter(this);

    layout->addWidget(m_listHeader);
    layout->addWidget(m_siteList, 1);
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(3);
    filterRow->addWidget(m_siteListFilterLabel);
    filterRow->addWidget(m_siteListFilterBox, 1);
    layout->addLayout(filterRow);
    layout->addWidget(m_showLastResultsButton);
    layout->addWidget(m_clearResultsButton);
    layout->addWidget(m_footerLabel);
}

void MainWindow::buildCommandColumn()
{
    m_commandColumn = new QWidget(this);
    m_commandColumn->setObjectName(QStringLiteral("commandColumn"));
    m_commandColumn->setFixedWidth(CommandColumnWidth);
    auto *layout = new QVBoxLayout(m_commandColumn);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);

    m_runAllButton
        = makeButton(m_commandColumn, QStringLiteral("&Run All"), QStringLiteral("Runs all links listed to the left."));
    m_runSelectedButton = makeButton(m_commandColumn, QStringLiteral("Run &Selected"),
        QStringLiteral("Check all links currently slected in the list to the left."));
    m_abortButton = makeButton(m_commandColumn, QStringLiteral("&Abort"), QStringLiteral("Stop the current run."));
    m_removeSpacesCheckBox = new QCheckBox(QStringLiteral("Remove S&paces"), m_commandColumn);
    m_removeSpacesCheckBox->setToolTip(QStringLiteral(
        "Removes space and carriage returns when comparing minimum and preferred to what exist on the web page being "
        "checked (recommended)."));
    QFont small = m_removeSpacesCheckBox->font();
    small.setPixelSize(10);
    m_removeSpacesCheckBox->setFont(small);
    m_removeSpacesCheckBox->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    m_setDefaultsButton = makeButton(m_commandColumn, QStringLiteral("Set De&faults..."),
        QStringLiteral("Saves the Minimum Required and Preferred HTML code. Use Defaults will then "
                       "add those strings to those two fields."));
    m_useDefaultButton = makeButton(m_commandColumn, QStringLiteral("&Use Default"),
        QStringLiteral("Apply strings to Minimum and Preferred that were previously saved using Set "
                       "Defaults."));
    m_importButton = makeButton(m_commandColumn, QStringLiteral("&Import..."),
        QStringLiteral("Import items from a variety of file formats.  Convenient for first time setup "
                       "or running multiple projects. See Help for more information."));
    m_exportButton = makeButton(m_commandColumn, QStringLiteral("E&xport..."),
        QStringLiteral("Save existing information to a variety of file formats. Convenient for "
                       "creating reports. See Help for more information."));
    m_deleteAllButton = makeButton(
        m_commandColumn, QStringLiteral("Delete A&ll..."), QStringLiteral("Deletes all items to the left."));
    m_demoButton = makeLetterButton(m_commandColumn, QStringLiteral("&D"), QStringLiteral("Flash Demo"));
    m_helpButton = makeLetterButton(m_commandColumn, QStringLiteral("&?"), QStringLiteral("Help"));

    m_progressBar = new QProgressBar(m_commandColumn);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false); // a run shows its count on it ("3 of 40")
    m_progressBar->setAlignment(Qt::AlignCenter);
    QFont countFont = m_progressBar->font();
    countFont.setPixelSize(10);
    m_progressBar->setFont(countFont);
    m_progressBar->setFixedHeight(14);
    m_statusLabel = new QLabel(m_commandColumn);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_logoLabel = new QLabel(m_commandColumn);
    m_logoLabel->setFixedSize(97, 19);
    m_logoLabel->setScaledContents(true);
    m_logoLabel->setAlignment(Qt::AlignCenter);

    // Run All and Delete All wait for the list fill: a register that could not be opened has
    // nothing to run or delete.
    m_runAllButton->setEnabled(false);
    m_runSelectedButton->setEnabled(false);
    m_abortButton->setEnabled(false);
    m_deleteAllButton->setEnabled(false);

    layout->addWidget(m_runAllButton);
    layout->addWidget(m_runSelectedButton);
    layout->addWidget(m_abortButton);
    layout->addWidget(m_removeSpacesCheckBox);
    layout->addSpacing(10);
    layout->addWidget(m_setDefaultsButton);
    layout->addWidget(m_useDefaultButton);
    layout->addSpacing(10);
    layout->addWidget(m_importButton);
    layout->addWidget(m_exportButton);
    layout->addSpacing(10);
    layout->addWidget(m_deleteAllButton);
    layout->addSpacing(10);
    auto *letters = new QHBoxLayout;
    letters->setSpacing(6);
    letters->addStretch(1);
    for (QPushButton *button : {m_demoButton, m_helpButton}) {
        button->setFixedSize(26, 24);
        letters->addWidget(button);
    }
    letters->addStretch(1);
    layout->addLayout(letters);
    layout->addStretch(1);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_logoLabel, 0, Qt::AlignHCenter);
}

void MainWindow::buildRecordColumn()
{
    m_recordPanel = new QWidget(this);
    m_recordPanel->setObjectName(QStringLiteral("recordPanel"));
    m_recordPanel->setFixedWidth(RecordColumnWidth);
    auto *layout = new QVBoxLayout(m_recordPanel);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);

    auto *fields = new QWidget(m_recordPanel);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    buildDateHeading(fields, grid);
    buildRecordFields(fields, grid);
    buildCheckAndNotesTabs();

    // Under the contact fields, in the room above the tabs: the link quality of the record and
    // since when the link has been found or missing. The words may come from the partner's page
    // (a meta tag, a rel value), so they are shown as plain text. The area grows when they need
    // more than that room, at the tabs' cost.
    m_linkQualityLabel = new QLabel(fields);
    m_linkQualityLabel->setObjectName(QStringLiteral("linkQualityLabel"));
    m_linkQualityLabel->setTextFormat(Qt::PlainText);
    m_linkQualityLabel->setWordWrap(true);
    m_linkQualityLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_linkQualityLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont qualityFont = font();
    qualityFont.setPixelSize(10); // as the dates: a few lines of it fit above the tabs
    m_linkQualityLabel->setFont(qualityFont);
    grid->addWidget(m_linkQualityLabel, 9, 0, 1, 3);
    fields->setMinimumHeight(RecordFieldsHeight);
    fields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_recordNavigator = new RecordNavigator(m_recordPanel);
    m_recordNavigator->setFixedHeight(22);
    m_recordNavigator->setToolTip(QStringLiteral("Navigation.  Using these buttons to add, delete and save items."));
    m_recordNavigator->setDataSource(m_siteSource);

    layout->addWidget(fields);
    layout->addWidget(m_checkAndNotesTabs, 1);
    layout->addWidget(m_recordNavigator);
}

// Binds a data-aware editor to one field of the register.
template <typename Editor> void MainWindow::bindToField(Editor *editor, const QString &field)
{
    editor->setFieldName(field);
    editor->setDataSource(m_siteSource);
}

// "Required Fields" and, beside it, the two dates of the record.
void MainWindow::buildDateHeading(QWidget *fields, QGridLayout *grid)
{
    m_requiredFieldsLabel = makeLabel(fields, QStringLiteral("Required Fields"), true, true);
    m_addedLabel = makeLabel(fields, QStringLiteral("Last Updated:"));
    m_addedText = new DbText(fields);
    bindToField(m_addedText, SiteSchema::Added);
    m_lastFoundLabel = makeLabel(fields, QStringLiteral("Last Found:"));
    m_lastFoundText = new DbText(fields);
    bindToField(m_lastFoundText, SiteSchema::LastFound);
    // The two dates stand one above the other beside the heading, in a slightly smaller font, so
    // that the record column can give way to the site list in a narrow window and keep both whole.
    auto *heading = new QHBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(m_requiredFieldsLabel, 0, Qt::AlignTop);
    heading->addStretch(1);
    auto *dates = new QGridLayout;
    dates->setHorizontalSpacing(3);
    dates->setVerticalSpacing(0);
    dates->addWidget(m_addedLabel, 0, 0, Qt::AlignRight);
    dates->addWidget(m_addedText, 0, 1);
    dates->addWidget(m_lastFoundLabel, 1, 0, Qt::AlignRight);
    dates->addWidget(m_lastFoundText, 1, 1);
    heading->addLayout(dates);
    QFont dateFont = font();
    dateFont.setPixelSize(10);
    for (QWidget *part : {static_cast<QWidget *>(m_addedLabel), static_cast<QWidget *>(m_addedText),
             static_cast<QWidget *>(m_lastFoundLabel), static_cast<QWidget *>(m_lastFoundText)})
        part->setFont(dateFont);
    for (DbText *text : {m_addedText, m_lastFoundText})
        text->setMinimumWidth(QFontMetrics(dateFont).horizontalAdvance(QStringLiteral("8888-88-88")) + 2);
    grid->addLayout(heading, 0, 0, 1, 3);
}

// The record's fields, each with its caption, and the globe and envelope buttons beside theirs.
void MainWindow::buildRecordFields(QWidget *fields, QGridLayout *grid)
{
    // A caption on the left and the field's editor beside it, on one row of the grid.
    auto addField = [&](QLabel *&label, DbLineEdit *&editor, int row, const QString &caption, bool required,
                        const QString &field, const QString &hint) {
        label = makeLabel(fields, caption, required);
        editor = new DbLineEdit(fields);
        editor->setToolTip(hint);
        bindToField(editor, field);
        grid->addWidget(label, row, 0);
        grid->addWidget(editor, row, 1);
    };

    addField(m_nameLabel, m_nameEdit, 1, QStringLiteral("Site Name"), true, SiteSchema::Name,
        QStringLiteral("Name of site.  This name will appear in the list to the left of the window. (Required)"));
    addField(m_urlLabel, m_urlEdit, 2, QStringLiteral("Find your Link at"), true, SiteSchema::URL,
        QStringLiteral("Page where your link will be found. (\"http://\" and \"www.\" will be removed). (Required)"));
    m_openPageButton
        = makePictureButton(fields, makeGlobePicture(), QStringLiteral("Open this link using your default browser."));
    grid->addWidget(m_openPageButton, 2, 2);

    m_minimumRequiredLabel
        = makeLabel(fields, QStringLiteral("Minimum Required  (Do NOT include \"http://www.\")"), true);
    m_minimumRequiredEdit = new DbLineEdit(fields);
    m_minimumRequiredEdit->setToolTip(QStringLiteral(
        "Short string, typically your URL (mysite.com).  Leading \"http://\" or \"www.\" will be removed."));
    bindToField(m_minimumRequiredEdit, SiteSchema::ShortCheck);
    grid->addWidget(m_minimumRequiredLabel, 3, 0, 1, 3);
    grid->addWidget(m_minimumRequiredEdit, 4, 0, 1, 3);

    m_contactInfoLabel = makeLabel(fields, QStringLiteral("Contact Info"), false, true);
    grid->addWidget(m_contactInfoLabel, 5, 0, 1, 3);

    addField(m_contactNameLabel, m_contactNameEdit, 6, QStringLiteral("Name"), false, SiteSchema::ContactName,
        QStringLiteral("Contact name."));
    addField(m_contactCompanyLabel, m_contactCompanyEdit, 7, QStringLiteral("Company"), false,
        SiteSchema::ContactCompany, QStringLiteral("Company name."));
    addField(m_contactEmailLabel, m_contactEmailEdit, 8, QStringLiteral("EMail"), false, SiteSchema::Contactemail,
        QStringLiteral("Contact email address."));
    m_emailButton = makePictureButton(
        fields, makeEnvelopePicture(), QStringLiteral("Send email using your default email software."));
    grid->addWidget(m_emailButton, 8, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(10, 1);
}

// The preferred HTML code and the notes, on two pages.
void MainWindow::buildCheckAndNotesTabs()
{
    m_checkAndNotesTabs = new QTabWidget(m_recordPanel);
    m_preferredCodeMemo = new DbMemo;
    m_preferredCodeMemo->setToolTip(
        QStringLiteral("When scanning sites Pellwick will check this string and Minimum Required for a match."));
    bindToField(m_preferredCodeMemo, SiteSchema::LongCheck);
    m_notesMemo = new DbMemo;
    m_notesMemo->setToolTip(QStringLiteral("Notes"));
    bindToField(m_notesMemo, SiteSchema::Notes);
    m_checkAndNotesTabs->addTab(m_preferredCodeMemo, QStringLiteral("Preferred HTML Code"));
    m_checkAndNotesTabs->addTab(m_notesMemo, QStringLiteral("Notes"));
    m_checkAndNotesTabs->setCurrentIndex(0);
    // The keyboard goes from the navigator to the memo of the page shown and on to the list; the
    // tabs themselves are no stop (a click or Ctrl+Tab in the memo changes the page).
    m_checkAndNotesTabs->setFocusPolicy(Qt::NoFocus);
    m_checkAndNotesTabs->tabBar()->setFocusPolicy(Qt::NoFocus);
}

// At the smallest window the list area is about a hundred pixels wide, narrower than "Show Last
// Results" and the footer's lines in the window's font. Each caption is then shown in the largest
// smaller or condensed font in which it is whole, so that everything stays legible.
void MainWindow::fitListAreaCaptions()
{
    for (QPushButton *button : {m_showLastResultsButton, m_clearResultsButton}) {
        QStyleOptionButton option;
        option.initFrom(button);
        const int padding
            = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button).width();
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        button->setFont(fittingFont(font(), {caption}, button->width() - padding));
    }
    // The footer may wrap between words, so its longest word must fit (bold, to be safe).
    QTextDocument footer;
    footer.setHtml(m_footerLabel->text());
    const QStringList words
        = footer.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int margin = 2 * (m_footerLabel->margin() + m_footerLabel->frameWidth());
    QFont footerFont = fittingFont(font(), words, m_footerLabel->width() - margin, true);
    footerFont.setBold(false);
    m_footerLabel->setFont(footerFont);
}

// List area, then the command column top to bottom, then the record column.
void MainWindow::setTabOrder()
{
    QList<QWidget *> order{m_siteList, m_runAllButton, m_runSelectedButton, m_abortButton, m_removeSpacesCheckBox,
        m_setDefaultsButton, m_useDefaultButton, m_importButton, m_exportButton, m_deleteAllButton, m_demoButton,
        m_helpButton, m_nameEdit, m_urlEdit, m_minimumRequiredEdit, m_contactNameEdit, m_contactCompanyEdit,
        m_contactEmailEdit};
    for (int i = 0; i < 5; ++i)
        order << m_recordNavigator->button(RecordNavigator::Action(i));
    order << m_preferredCodeMemo << m_notesMemo;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void MainWindow::connectHandlers()
{
    connect(m_runAllButton, &QPushButton::clicked, this, guarded([this] { runAll(); }));
    connect(m_runSelectedButton, &QPushButton::clicked, this, guarded([this] { runSelected(); }));
    connect(m_abortButton, &QPushButton::clicked, this, guarded([this] { abortRun(); }));
    connect(m_setDefaultsButton, &QPushButton::clicked, this, guarded([this] { setDefaults(); }));
    connect(m_useDefaultButton, &QPushButton::clicked, this, guarded([this] { useDefault(); }));
    connect(m_importButton, &QPushButton::clicked, this, guarded([this] { importSites(); }));
    connect(m_exportButton, &QPushButton::clicked, this, guarded([this] { exportSites(); }));
    connect(m_deleteAllButton, &QPushButton::clicked, this, guarded([this] { deleteAllSites(); }));
    connect(m_showLastResultsButton, &QPushButton::clicked, this, guarded([this] { showLastResults(); }));
    connect(m_clearResultsButton, &QPushButton::clicked, this, guarded([this] { clearResults(); }));
    connect(m_helpButton, &QPushButton::clicked, this, guarded([this] { showHelpContents(); }));
    connect(m_demoButton, &QPushButton::clicked, this, guarded([this] { showDemo(); }));
    connect(m_openPageButton, &QPushButton::clicked, this, guarded([this] { openPartnerPage(); }));
    connect(m_emailButton, &QPushButton::clicked, this, guarded([this] { emailContact(); }));
    connect(m_siteList, &ColumnListBox::clicked, this, guarded([this] { siteListClicked(); }));
    // Chosen again, the same choice refills the list too: after a run it shows what that run changed.
    connect(m_siteListFilterBox, &QComboBox::activated, this, guarded([this] { loadSiteList(); }));
    connect(m_siteTable, &Table::recordChanged, this, guarded([this] { showLinkQuality(); }));
    connect(m_siteTable, &Table::stateChanged, this, guarded([this] { showLinkQuality(); }));

    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, guarded([this] { showHelp(120); }));

    // The keyboard's way to add and to save a record, as the navigator's Insert and Post do (and
    // only when they could be clicked): Ctrl+N, Ctrl+S, and Enter in a one-line editor.
    auto navigate = [this](RecordNavigator::Action action) {
        if (m_recordNavigator->button(action)->isEnabled())
            m_recordNavigator->trigger(action);
    };
    auto *add = new QShortcut(QKeySequence::New, this);
    add->setContext(Qt::WindowShortcut);
    connect(add, &QShortcut::activated, this, [this, navigate] {
        navigate(RecordNavigator::Action::Insert);
        if (m_siteTable->state() == Table::State::Insert)
            m_nameEdit->setFocus(Qt::ShortcutFocusReason);
    });
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [navigate] { navigate(RecordNavigator::Action::Post); });
    for (DbLineEdit *editor :
        {m_nameEdit, m_urlEdit, m_minimumRequiredEdit, m_contactNameEdit, m_contactCompanyEdit, m_contactEmailEdit})
        connect(editor, &QLineEdit::returnPressed, this, [navigate] { navigate(RecordNavigator::Action::Post); });

    connectRegister();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRecordColumn();
}

// From the initial width up both fixed columns keep their widths and the list area takes every
// change. Narrower than that, the record column gives way first, down to the narrowest width its
// fields and captions fit in, so that the list keeps room for the sites' names: at the smallest
// window a list about a hundred pixels wide would show little more than the result pictures.
void MainWindow::fitRecordColumn()
{
    const int room = width() - 2 * WindowMargin - m_commandColumn->width();
    const int narrowest = std::min(m_recordPanel->layout()->minimumSize().width(), RecordColumnWidth);
    m_recordPanel->setFixedWidth(std::clamp(room - ListAreaWidthAtStart, narrowest, RecordColumnWidth));
    fitLinkQualityLabel();
}

// The link quality words take what the record column has left above the tabs at their smallest,
// in whole lines: in a low window a long judgement is cut after its last whole line (its tool tip
// has every word) rather than through the middle of one.
void MainWindow::fitLinkQualityLabel()
{
    const int top = m_linkQualityLabel->parentWidget()->y() + m_linkQualityLabel->y();
    if (m_linkQualityLabel->y() <= 0)
        return; // not laid out yet
    const int columnHeight = height() - 2 * WindowMargin;
    const int room = columnHeight - top - m_checkAndNotesTabs->minimumSizeHint().height()
        - m_recordNavigator->height() - 4; // the fields' bottom margin
    const int lineHeight = QFontMetrics(m_linkQualityLabel->font()).lineSpacing();
    m_linkQualityLabel->setMaximumHeight(std::max(1, room / lineHeight) * lineHeight);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    fitLinkQualityLabel();
    runGuarded([this] { prepareFirstShow(); });
    if (!m_siteTable->isActive())
        disableRegisterCommands();
    m_runAllButton->setFocus();
}

// The register could not be opened: the window stays, so that its message can be read and help
// reached, but every command that works on the register is off. (The list, the editors and the
// navigator are empty and inert on their own; Run All, Run Selected and Delete All wait for a list
// fill that never came.)
void MainWindow::disableRegisterCommands()
{
    for (QPushButton *command : {m_runAllButton, m_runSelectedButton, m_abortButton, m_setDefaultsButton,
             m_useDefaultButton, m_importButton, m_exportButton, m_deleteAllButton, m_showLastResultsButton,
             m_clearResultsButton, m_openPageButton, m_emailButton})
        command->setEnabled(false);
    m_siteListFilterBox->setEnabled(false);
}

// Opens the register, fills the list and starts fetching the logo. A failure stops the
// remaining steps; the window stays open so that the user can read the message and close it.
void MainWindow::prepareFirstShow()
{
    // The memo would otherwise be loaded while the table is still being checked and repaired.
    m_preferredCodeMemo->setDataSource(nullptr);
    m_siteRegister->open(m_workDir);
    m_preferredCodeMemo->setDataSource(m_siteSource);
    loadSiteList();
    startLogoDownload();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The run's own Close command is off while it lasts; whatever closes the window all the same
    // (the session ending, a signal) must not pull the register from under the worker.
    stopCheckRun();
    if (!m_closed) {
        m_closed = true;
        runGuarded([this] { closeRegisterAndRun(); });
    }
    event->accept();
}

void MainWindow::closeRegisterAndRun()
{
    m_siteRegister->close();
}
