#include "app/MainWindow.h"

#include "app/ButtonPictures.h"
#include "app/ResultPictures.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/DbText.h"
#include "widgets/Guarded.h"
#include "widgets/RecordNavigator.h"
#include "core/register/SiteSchema.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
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

    siteTable = SiteSchema::makeTable(this);
    siteSource = new DataSource(siteTable, this);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(WindowMargin, WindowMargin, WindowMargin, WindowMargin);
    columns->setSpacing(0);
    buildListArea();
    buildCommandColumn();
    buildRecordColumn();
    columns->addWidget(listArea, 1);
    columns->addWidget(commandColumn, 0);
    columns->addWidget(recordPanel, 0);
    setTabOrder();
    connectHandlers();
    setUpAuxiliaryCommands();

    // The directory current at start decides where the register and the default strings live,
    // whatever a file dialog later makes current.
    workDir = QDir::currentPath() + QLatin1Char('/');
    abortRequested = false;
    keepAddedDate = false;
    importing = false;
    statusLabel->setText(QStringLiteral("Idle"));

    startConnectionCheck();
}

MainWindow::~MainWindow()
{
    stopCheckRun();
}

void MainWindow::buildListArea()
{
    listArea = new QWidget(this);
    listArea->setObjectName(QStringLiteral("listArea"));
    auto *layout = new QVBoxLayout(listArea);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(2);

    auto *headerModel = new QStandardItemModel(0, 2, listArea);
    headerModel->setHorizontalHeaderLabels({QStringLiteral("Min / Pref"), QStringLiteral("Name")});
    headerModel->setHeaderData(0, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    headerModel->setHeaderData(1, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    listHeader = new QHeaderView(Qt::Horizontal, listArea);
    listHeader->setModel(headerModel);
    listHeader->setSectionsClickable(false);
    listHeader->setSectionsMovable(false);
    listHeader->setHighlightSections(false);
    listHeader->setSectionResizeMode(0, QHeaderView::Fixed);
    listHeader->resizeSection(0, 60);
    listHeader->setStretchLastSection(true);
    listHeader->setFocusPolicy(Qt::NoFocus);
    listHeader->setFixedHeight(listHeader->sizeHint().height());

    siteList = new ColumnListBox(listArea);
    siteList->setImages(makeResultPictures());
    siteList->setImageColumnWidth(60);
    siteList->setTextColumnWidth(100);
    siteList->setItemHeight(16);
    siteList->setToolTip(QStringLiteral(
        "List of current links to verify.  Use Ctrl and/or Shft to select multiple links to check."));
    siteList->setRowToolTip([this](qint64 rowId, const QString &) { return siteListToolTip(rowId); });

    showLastResultsButton = makeButton(listArea, QStringLiteral("Show Las&t Results"),
                              QStringLiteral("Show minimum and preferred color results"));
    showLastResultsButton->setFocusPolicy(Qt::NoFocus);
    clearResultsButton = makeButton(listArea, QStringLiteral("&Clear Results"), QStringLiteral("Gray out all minimum and preferred"));
    clearResultsButton->setFocusPolicy(Qt::NoFocus);
    // At the smallest window the list area is narrower than these captions; the buttons give way
    // instead of pushing the record column out of the window.
    for (QPushButton *button : {showLastResultsButton, clearResultsButton})
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    footerLabel = new QLabel(listArea);
    footerLabel->setAlignment(Qt::AlignCenter);
    // Three lines in 40 pixels; in a list area too narrow for them the lines wrap between words and
    // the footer grows, rather than being cut off at the sides.
    footerLabel->setMinimumHeight(40);
    footerLabel->setWordWrap(true);
    footerLabel->setTextFormat(Qt::RichText);
    footerLabel->setFocusPolicy(Qt::NoFocus);

    // The list area takes what the fixed columns leave; its captions are fitted to it (see
    // fitListAreaCaptions) whenever it changes width.
    listArea->installEventFilter(this);

    layout->addWidget(listHeader);
    layout->addWidget(siteList, 1);
    layout->addWidget(showLastResultsButton);
    layout->addWidget(clearResultsButton);
    layout->addWidget(footerLabel);
}

void MainWindow::buildCommandColumn()
{
    commandColumn = new QWidget(this);
    commandColumn->setObjectName(QStringLiteral("commandColumn"));
    commandColumn->setFixedWidth(CommandColumnWidth);
    auto *layout = new QVBoxLayout(commandColumn);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);

    runAllButton = makeButton(commandColumn, QStringLiteral("&Run All"), QStringLiteral("Runs all links listed to the left."));
    runSelectedButton = makeButton(commandColumn, QStringLiteral("Run &Selected"),
                             QStringLiteral("Check all links currently slected in the list to the left."));
    abortButton = makeButton(commandColumn, QStringLiteral("&Abort"), QStringLiteral("Stop the current run."));
    removeSpacesCheckBox = new QCheckBox(QStringLiteral("Remove S&paces"), commandColumn);
    removeSpacesCheckBox->setToolTip(QStringLiteral(
        "Removes space and carriage returns when comparing minimum and preferred to what exist on the web page being "
        "checked (recommended)."));
    QFont small = removeSpacesCheckBox->font();
    small.setPixelSize(10);
    removeSpacesCheckBox->setFont(small);
    removeSpacesCheckBox->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    setDefaultsButton = makeButton(commandColumn, QStringLiteral("Set De&faults..."),
                             QStringLiteral("Saves the Minimum Required and Preferred HTML code. Use Defaults will then "
                                            "add those strings to those two fields."));
    useDefaultButton = makeButton(commandColumn, QStringLiteral("&Use Default"),
                             QStringLiteral("Apply strings to Minimum and Preferred that were previously saved using Set "
                                            "Defaults."));
    importButton = makeButton(commandColumn, QStringLiteral("&Import..."),
                             QStringLiteral("Import items from a variety of file formats.  Convenient for first time setup "
                                            "or running multiple projects. See Help for more information."));
    exportButton = makeButton(commandColumn, QStringLiteral("E&xport..."),
                             QStringLiteral("Save existing information to a variety of file formats. Convenient for "
                                            "creating reports. See Help for more information."));
    deleteAllButton = makeButton(commandColumn, QStringLiteral("Delete A&ll..."), QStringLiteral("Deletes all items to the left."));
    demoButton = makeLetterButton(commandColumn, QStringLiteral("&D"), QStringLiteral("Flash Demo"));
    helpButton = makeLetterButton(commandColumn, QStringLiteral("&?"), QStringLiteral("Help"));

    progressBar = new QProgressBar(commandColumn);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false); // a run shows its count on it ("3 of 40")
    progressBar->setAlignment(Qt::AlignCenter);
    QFont countFont = progressBar->font();
    countFont.setPixelSize(10);
    progressBar->setFont(countFont);
    progressBar->setFixedHeight(14);
    statusLabel = new QLabel(commandColumn);
    statusLabel->setAlignment(Qt::AlignCenter);
    logoLabel = new QLabel(commandColumn);
    logoLabel->setFixedSize(97, 19);
    logoLabel->setScaledContents(true);
    logoLabel->setAlignment(Qt::AlignCenter);

    // Run All and Delete All wait for the list fill: a register that could not be opened has
    // nothing to run or delete.
    runAllButton->setEnabled(false);
    runSelectedButton->setEnabled(false);
    abortButton->setEnabled(false);
    deleteAllButton->setEnabled(false);

    layout->addWidget(runAllButton);
    layout->addWidget(runSelectedButton);
    layout->addWidget(abortButton);
    layout->addWidget(removeSpacesCheckBox);
    layout->addSpacing(10);
    layout->addWidget(setDefaultsButton);
    layout->addWidget(useDefaultButton);
    layout->addSpacing(10);
    layout->addWidget(importButton);
    layout->addWidget(exportButton);
    layout->addSpacing(10);
    layout->addWidget(deleteAllButton);
    layout->addSpacing(10);
    auto *letters = new QHBoxLayout;
    letters->setSpacing(6);
    letters->addStretch(1);
    for (QPushButton *button : {demoButton, helpButton}) {
        button->setFixedSize(26, 24);
        letters->addWidget(button);
    }
    letters->addStretch(1);
    layout->addLayout(letters);
    layout->addStretch(1);
    layout->addWidget(progressBar);
    layout->addWidget(statusLabel);
    layout->addWidget(logoLabel, 0, Qt::AlignHCenter);
}

void MainWindow::buildRecordColumn()
{
    recordPanel = new QWidget(this);
    recordPanel->setObjectName(QStringLiteral("recordPanel"));
    recordPanel->setFixedWidth(RecordColumnWidth);
    auto *layout = new QVBoxLayout(recordPanel);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);

    auto *fields = new QWidget(recordPanel);
    fields->setFixedHeight(RecordFieldsHeight);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    buildDateHeading(fields, grid);
    buildRecordFields(fields, grid);
    buildCheckAndNotesTabs();

    recordNavigator = new RecordNavigator(recordPanel);
    recordNavigator->setFixedHeight(22);
    recordNavigator->setToolTip(QStringLiteral("Navigation.  Using these buttons to add, delete and save items."));
    recordNavigator->setDataSource(siteSource);

    layout->addWidget(fields);
    layout->addWidget(checkAndNotesTabs, 1);
    layout->addWidget(recordNavigator);
}

// Binds a data-aware editor to one field of the register.
template <typename Editor>
void MainWindow::bindToField(Editor *editor, const QString &field)
{
    editor->setFieldName(field);
    editor->setDataSource(siteSource);
}

// "Required Fields" and, beside it, the two dates of the record.
void MainWindow::buildDateHeading(QWidget *fields, QGridLayout *grid)
{
    requiredFieldsLabel = makeLabel(fields, QStringLiteral("Required Fields"), true, true);
    addedLabel = makeLabel(fields, QStringLiteral("Last Updated:"));
    addedText = new DbText(fields);
    bindToField(addedText, SiteSchema::Added);
    lastFoundLabel = makeLabel(fields, QStringLiteral("Last Found:"));
    lastFoundText = new DbText(fields);
    bindToField(lastFoundText, SiteSchema::LastFound);
    // The two dates stand one above the other beside the heading, in a slightly smaller font, so
    // that the record column can give way to the site list in a narrow window and keep both whole.
    auto *heading = new QHBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(requiredFieldsLabel, 0, Qt::AlignTop);
    heading->addStretch(1);
    auto *dates = new QGridLayout;
    dates->setHorizontalSpacing(3);
    dates->setVerticalSpacing(0);
    dates->addWidget(addedLabel, 0, 0, Qt::AlignRight);
    dates->addWidget(addedText, 0, 1);
    dates->addWidget(lastFoundLabel, 1, 0, Qt::AlignRight);
    dates->addWidget(lastFoundText, 1, 1);
    heading->addLayout(dates);
    QFont dateFont = font();
    dateFont.setPixelSize(10);
    for (QWidget *part : {static_cast<QWidget *>(addedLabel), static_cast<QWidget *>(addedText),
                          static_cast<QWidget *>(lastFoundLabel), static_cast<QWidget *>(lastFoundText)})
        part->setFont(dateFont);
    for (DbText *text : {addedText, lastFoundText})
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

    addField(nameLabel, nameEdit, 1, QStringLiteral("Site Name"), true, SiteSchema::Name,
             QStringLiteral("Name of site.  This name will appear in the list to the left of the window. (Required)"));
    addField(urlLabel, urlEdit, 2, QStringLiteral("Find your Link at"), true, SiteSchema::URL,
             QStringLiteral("Page where your link will be found. (\"http://\" and \"www.\" will be removed). (Required)"));
    openPageButton = makePictureButton(fields, makeGlobePicture(), QStringLiteral("Open this link using your default browser."));
    grid->addWidget(openPageButton, 2, 2);

    minimumRequiredLabel = makeLabel(fields, QStringLiteral("Minimum Required  (Do NOT include \"http://www.\")"), true);
    minimumRequiredEdit = new DbLineEdit(fields);
    minimumRequiredEdit->setToolTip(QStringLiteral(
        "Short string, typically your URL (mysite.com).  Leading \"http://\" or \"www.\" will be removed."));
    bindToField(minimumRequiredEdit, SiteSchema::ShortCheck);
    grid->addWidget(minimumRequiredLabel, 3, 0, 1, 3);
    grid->addWidget(minimumRequiredEdit, 4, 0, 1, 3);

    contactInfoLabel = makeLabel(fields, QStringLiteral("Contact Info"), false, true);
    grid->addWidget(contactInfoLabel, 5, 0, 1, 3);

    addField(contactNameLabel, contactNameEdit, 6, QStringLiteral("Name"), false, SiteSchema::ContactName, QStringLiteral("Contact name."));
    addField(contactCompanyLabel, contactCompanyEdit, 7, QStringLiteral("Company"), false, SiteSchema::ContactCompany, QStringLiteral("Company name."));
    addField(contactEmailLabel, contactEmailEdit, 8, QStringLiteral("EMail"), false, SiteSchema::Contactemail,
             QStringLiteral("Contact email address."));
    emailButton = makePictureButton(fields, makeEnvelopePicture(),
                                     QStringLiteral("Send email using your default email software."));
    grid->addWidget(emailButton, 8, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(9, 1);

}

// The preferred HTML code and the notes, on two pages.
void MainWindow::buildCheckAndNotesTabs()
{
    checkAndNotesTabs = new QTabWidget(recordPanel);
    preferredCodeMemo = new DbMemo;
    preferredCodeMemo->setToolTip(QStringLiteral("When scanning sites Pellwick will check this string and Minimum Required for a match."));
    bindToField(preferredCodeMemo, SiteSchema::LongCheck);
    notesMemo = new DbMemo;
    notesMemo->setToolTip(QStringLiteral("Notes"));
    bindToField(notesMemo, SiteSchema::Notes);
    checkAndNotesTabs->addTab(preferredCodeMemo, QStringLiteral("Preferred HTML Code"));
    checkAndNotesTabs->addTab(notesMemo, QStringLiteral("Notes"));
    checkAndNotesTabs->setCurrentIndex(0);
    // The keyboard goes from the navigator to the memo of the page shown and on to the list; the
    // tabs themselves are no stop (a click or Ctrl+Tab in the memo changes the page).
    checkAndNotesTabs->setFocusPolicy(Qt::NoFocus);
    checkAndNotesTabs->tabBar()->setFocusPolicy(Qt::NoFocus);

}

// At the smallest window the list area is about a hundred pixels wide, narrower than "Show Last
// Results" and the footer's lines in the window's font. Each caption is then shown in the largest
// smaller or condensed font in which it is whole, so that everything stays legible.
void MainWindow::fitListAreaCaptions()
{
    for (QPushButton *button : {showLastResultsButton, clearResultsButton}) {
        QStyleOptionButton option;
        option.initFrom(button);
        const int padding = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button).width();
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        button->setFont(fittingFont(font(), {caption}, button->width() - padding));
    }
    // The footer may wrap between words, so its longest word must fit (bold, to be safe).
    QTextDocument footer;
    footer.setHtml(footerLabel->text());
    const QStringList words = footer.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int margin = 2 * (footerLabel->margin() + footerLabel->frameWidth());
    QFont footerFont = fittingFont(font(), words, footerLabel->width() - margin, true);
    footerFont.setBold(false);
    footerLabel->setFont(footerFont);
}

// List area, then the command column top to bottom, then the record column.
void MainWindow::setTabOrder()
{
    QList<QWidget *> order{siteList, runAllButton, runSelectedButton, abortButton, removeSpacesCheckBox, setDefaultsButton,
                           useDefaultButton,    importButton, exportButton, deleteAllButton, demoButton, helpButton,
                           nameEdit,        urlEdit,     minimumRequiredEdit,     contactNameEdit,     contactCompanyEdit,      contactEmailEdit};
    for (int i = 0; i < 5; ++i)
        order << recordNavigator->button(RecordNavigator::Action(i));
    order << preferredCodeMemo << notesMemo;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void MainWindow::connectHandlers()
{
    connect(runAllButton, &QPushButton::clicked, this, guarded([this] { runAll(); }));
    connect(runSelectedButton, &QPushButton::clicked, this, guarded([this] { runSelected(); }));
    connect(abortButton, &QPushButton::clicked, this, guarded([this] { abortRun(); }));
    connect(setDefaultsButton, &QPushButton::clicked, this, guarded([this] { setDefaults(); }));
    connect(useDefaultButton, &QPushButton::clicked, this, guarded([this] { useDefault(); }));
    connect(importButton, &QPushButton::clicked, this, guarded([this] { importSites(); }));
    connect(exportButton, &QPushButton::clicked, this, guarded([this] { exportSites(); }));
    connect(deleteAllButton, &QPushButton::clicked, this, guarded([this] { deleteAllSites(); }));
    connect(showLastResultsButton, &QPushButton::clicked, this, guarded([this] { showLastResults(); }));
    connect(clearResultsButton, &QPushButton::clicked, this, guarded([this] { clearResults(); }));
    connect(helpButton, &QPushButton::clicked, this, guarded([this] { showHelpContents(); }));
    connect(demoButton, &QPushButton::clicked, this, guarded([this] { showDemo(); }));
    connect(openPageButton, &QPushButton::clicked, this, guarded([this] { openPartnerPage(); }));
    connect(emailButton, &QPushButton::clicked, this, guarded([this] { emailContact(); }));
    connect(siteList, &ColumnListBox::clicked, this, guarded([this] { siteListClicked(); }));

    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, guarded([this] { showHelp(120); }));

    // The keyboard's way to add and to save a record, as the navigator's Insert and Post do (and
    // only when they could be clicked): Ctrl+N, Ctrl+S, and Enter in a one-line editor.
    auto navigate = [this](RecordNavigator::Action action) {
        if (recordNavigator->button(action)->isEnabled())
            recordNavigator->trigger(action);
    };
    auto *add = new QShortcut(QKeySequence::New, this);
    add->setContext(Qt::WindowShortcut);
    connect(add, &QShortcut::activated, this, [this, navigate] {
        navigate(RecordNavigator::Action::Insert);
        if (siteTable->state() == Table::State::Insert)
            nameEdit->setFocus(Qt::ShortcutFocusReason);
    });
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [navigate] { navigate(RecordNavigator::Action::Post); });
    for (DbLineEdit *editor : {nameEdit, urlEdit, minimumRequiredEdit, contactNameEdit, contactCompanyEdit, contactEmailEdit})
        connect(editor, &QLineEdit::returnPressed, this, [navigate] { navigate(RecordNavigator::Action::Post); });

    siteTable->beforeInsert = [this] { beforeSiteInsert(); };
    siteTable->beforeEdit = [this] { beforeSiteEdit(); };
    siteTable->beforePost = [this] { beforeSitePost(); };
    siteTable->afterPost = [this] { afterSitePost(); };
    siteTable->afterDelete = [this] { afterSiteDelete(); };
    siteTable->onPostError = [this](const PlatformError &error, Table::ErrorAction &action) {
        siteTablePostError(error, action);
    };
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
    const int room = width() - 2 * WindowMargin - commandColumn->width();
    const int narrowest = std::min(recordPanel->layout()->minimumSize().width(), RecordColumnWidth);
    recordPanel->setFixedWidth(std::clamp(room - ListAreaWidthAtStart, narrowest, RecordColumnWidth));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { prepareFirstShow(); });
    if (!siteTable->isActive())
        disableRegisterCommands();
    runAllButton->setFocus();
}

// The register could not be opened: the window stays, so that its message can be read and help
// reached, but every command that works on the register is off. (The list, the editors and the
// navigator are empty and inert on their own; Run All, Run Selected and Delete All wait for a list
// fill that never came.)
void MainWindow::disableRegisterCommands()
{
    for (QPushButton *command : {runAllButton, runSelectedButton, abortButton, setDefaultsButton, useDefaultButton, importButton,
                                 exportButton, deleteAllButton, showLastResultsButton, clearResultsButton, openPageButton, emailButton})
        command->setEnabled(false);
}

// Opens the register, fills the list and starts fetching the logo. A failure stops the
// remaining steps; the window stays open so that the user can read the message and close it.
void MainWindow::prepareFirstShow()
{
    // The memo would otherwise be loaded while the table is still being checked and repaired.
    preferredCodeMemo->setDataSource(nullptr);
    openSiteStore();
    preferredCodeMemo->setDataSource(siteSource);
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
    closeSiteStore();
}
