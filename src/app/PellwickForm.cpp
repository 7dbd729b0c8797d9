#include "app/PellwickForm.h"

#include "app/ButtonPictures.h"
#include "app/ResultPictures.h"
#include "platform/widgets/ColumnListBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DbLineEdit.h"
#include "platform/widgets/DbMemo.h"
#include "platform/widgets/DbText.h"
#include "platform/widgets/Guarded.h"
#include "platform/widgets/RecordNavigator.h"
#include "register/SiteSchema.h"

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

TPellwickForm *PellwickForm = nullptr;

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

TPellwickForm::TPellwickForm(QWidget *parent) : QWidget(parent)
{
    PellwickForm = this;
    setWindowTitle(QStringLiteral("Pellwick 1.86"));
    QFont base(QStringLiteral("Sans Serif"));
    base.setPixelSize(11);
    setFont(base);
    resize(InitialWidth, 441);
    setMinimumSize(588, 368);

    LinkCheckTable = SiteSchema::makeTable(this);
    DataSource1 = new DataSource(LinkCheckTable, this);

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(WindowMargin, WindowMargin, WindowMargin, WindowMargin);
    columns->setSpacing(0);
    buildListArea();
    buildCommandColumn();
    buildRecordColumn();
    columns->addWidget(Panel1, 1);
    columns->addWidget(Panel2, 0);
    columns->addWidget(Panel3, 0);
    setTabOrder();
    connectHandlers();
    SetUpAuxiliaryCommands();

    // The directory current at start decides where the register and the default strings live,
    // whatever a file dialog later makes current.
    WorkDir = QDir::currentPath() + QLatin1Char('/');
    AbortRequested = false;
    KeepAddedDate = false;
    Importing = false;
    Label14->setText(QStringLiteral("Idle"));

    StartConnectionCheck();
}

TPellwickForm::~TPellwickForm()
{
    StopCheckRun();
    if (PellwickForm == this)
        PellwickForm = nullptr;
}

void TPellwickForm::buildListArea()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(2);

    auto *headerModel = new QStandardItemModel(0, 2, Panel1);
    headerModel->setHorizontalHeaderLabels({QStringLiteral("Min / Pref"), QStringLiteral("Name")});
    headerModel->setHeaderData(0, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    headerModel->setHeaderData(1, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    HeaderControl1 = new QHeaderView(Qt::Horizontal, Panel1);
    HeaderControl1->setModel(headerModel);
    HeaderControl1->setSectionsClickable(false);
    HeaderControl1->setSectionsMovable(false);
    HeaderControl1->setHighlightSections(false);
    HeaderControl1->setSectionResizeMode(0, QHeaderView::Fixed);
    HeaderControl1->resizeSection(0, 60);
    HeaderControl1->setStretchLastSection(true);
    HeaderControl1->setFocusPolicy(Qt::NoFocus);
    HeaderControl1->setFixedHeight(HeaderControl1->sizeHint().height());

    ColumnListBox1 = new ColumnListBox(Panel1);
    ColumnListBox1->setImages(makeResultPictures());
    ColumnListBox1->setImageColumnWidth(60);
    ColumnListBox1->setTextColumnWidth(100);
    ColumnListBox1->setItemHeight(16);
    ColumnListBox1->setToolTip(QStringLiteral(
        "List of current links to verify.  Use Ctrl and/or Shft to select multiple links to check."));
    ColumnListBox1->setRowToolTip([this](qint64 rowId, const QString &) { return SiteListToolTip(rowId); });

    JvXPButton14 = makeButton(Panel1, QStringLiteral("Show Las&t Results"),
                              QStringLiteral("Show minimum and preferred color results"));
    JvXPButton14->setFocusPolicy(Qt::NoFocus);
    JvXPButton15 = makeButton(Panel1, QStringLiteral("&Clear Results"), QStringLiteral("Gray out all minimum and preferred"));
    JvXPButton15->setFocusPolicy(Qt::NoFocus);
    // At the smallest window the list area is narrower than these captions; the buttons give way
    // instead of pushing the record column out of the window.
    for (QPushButton *button : {JvXPButton14, JvXPButton15})
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    JvHTLabel1 = new QLabel(Panel1);
    JvHTLabel1->setAlignment(Qt::AlignCenter);
    // Three lines in 40 pixels; in a list area too narrow for them the lines wrap between words and
    // the footer grows, rather than being cut off at the sides.
    JvHTLabel1->setMinimumHeight(40);
    JvHTLabel1->setWordWrap(true);
    JvHTLabel1->setTextFormat(Qt::RichText);
    JvHTLabel1->setFocusPolicy(Qt::NoFocus);

    // The list area takes what the fixed columns leave; its captions are fitted to it (see
    // fitListAreaCaptions) whenever it changes width.
    Panel1->installEventFilter(this);

    layout->addWidget(HeaderControl1);
    layout->addWidget(ColumnListBox1, 1);
    layout->addWidget(JvXPButton14);
    layout->addWidget(JvXPButton15);
    layout->addWidget(JvHTLabel1);
}

void TPellwickForm::buildCommandColumn()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(CommandColumnWidth);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);

    JvXPButton1 = makeButton(Panel2, QStringLiteral("&Run All"), QStringLiteral("Runs all links listed to the left."));
    JvXPButton2 = makeButton(Panel2, QStringLiteral("Run &Selected"),
                             QStringLiteral("Check all links currently slected in the list to the left."));
    JvXPButton4 = makeButton(Panel2, QStringLiteral("&Abort"), QStringLiteral("Stop the current run."));
    JvXPCheckbox1 = new QCheckBox(QStringLiteral("Remove S&paces"), Panel2);
    JvXPCheckbox1->setToolTip(QStringLiteral(
        "Removes space and carriage returns when comparing minimum and preferred to what exist on the web page being "
        "checked (recommended)."));
    QFont small = JvXPCheckbox1->font();
    small.setPixelSize(10);
    JvXPCheckbox1->setFont(small);
    JvXPCheckbox1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    JvXPButton3 = makeButton(Panel2, QStringLiteral("Set De&faults..."),
                             QStringLiteral("Saves the Minimum Required and Preferred HTML code. Use Defaults will then "
                                            "add those strings to those two fields."));
    JvXPButton6 = makeButton(Panel2, QStringLiteral("&Use Default"),
                             QStringLiteral("Apply strings to Minimum and Preferred that were previously saved using Set "
                                            "Defaults."));
    JvXPButton7 = makeButton(Panel2, QStringLiteral("&Import..."),
                             QStringLiteral("Import items from a variety of file formats.  Convenient for first time setup "
                                            "or running multiple projects. See Help for more information."));
    JvXPButton8 = makeButton(Panel2, QStringLiteral("E&xport..."),
                             QStringLiteral("Save existing information to a variety of file formats. Convenient for "
                                            "creating reports. See Help for more information."));
    JvXPButton9 = makeButton(Panel2, QStringLiteral("Delete A&ll..."), QStringLiteral("Deletes all items to the left."));
    JvXPButton13 = makeLetterButton(Panel2, QStringLiteral("&D"), QStringLiteral("Flash Demo"));
    JvXPButton5 = makeLetterButton(Panel2, QStringLiteral("&?"), QStringLiteral("Help"));

    JvXPProgressBar1 = new QProgressBar(Panel2);
    JvXPProgressBar1->setRange(0, 100);
    JvXPProgressBar1->setValue(0);
    JvXPProgressBar1->setTextVisible(false); // a run shows its count on it ("3 of 40")
    JvXPProgressBar1->setAlignment(Qt::AlignCenter);
    QFont countFont = JvXPProgressBar1->font();
    countFont.setPixelSize(10);
    JvXPProgressBar1->setFont(countFont);
    JvXPProgressBar1->setFixedHeight(14);
    Label14 = new QLabel(Panel2);
    Label14->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel(Panel2);
    Image1->setFixedSize(97, 19);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);

    // Run All and Delete All wait for the list fill: a register that could not be opened has
    // nothing to run or delete.
    JvXPButton1->setEnabled(false);
    JvXPButton2->setEnabled(false);
    JvXPButton4->setEnabled(false);
    JvXPButton9->setEnabled(false);

    layout->addWidget(JvXPButton1);
    layout->addWidget(JvXPButton2);
    layout->addWidget(JvXPButton4);
    layout->addWidget(JvXPCheckbox1);
    layout->addSpacing(10);
    layout->addWidget(JvXPButton3);
    layout->addWidget(JvXPButton6);
    layout->addSpacing(10);
    layout->addWidget(JvXPButton7);
    layout->addWidget(JvXPButton8);
    layout->addSpacing(10);
    layout->addWidget(JvXPButton9);
    layout->addSpacing(10);
    auto *letters = new QHBoxLayout;
    letters->setSpacing(6);
    letters->addStretch(1);
    for (QPushButton *button : {JvXPButton13, JvXPButton5}) {
        button->setFixedSize(26, 24);
        letters->addWidget(button);
    }
    letters->addStretch(1);
    layout->addLayout(letters);
    layout->addStretch(1);
    layout->addWidget(JvXPProgressBar1);
    layout->addWidget(Label14);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
}

void TPellwickForm::buildRecordColumn()
{
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(RecordColumnWidth);
    auto *layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);

    auto *fields = new QWidget(Panel3);
    fields->setFixedHeight(RecordFieldsHeight);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    auto bind = [this](auto *editor, const QString &field) {
        editor->setFieldName(field);
        editor->setDataSource(DataSource1);
    };

    Label10 = makeLabel(fields, QStringLiteral("Required Fields"), true, true);
    Label12 = makeLabel(fields, QStringLiteral("Last Updated:"));
    DBText1 = new DbText(fields);
    bind(DBText1, SiteSchema::Added);
    Label11 = makeLabel(fields, QStringLiteral("Last Found:"));
    DBText2 = new DbText(fields);
    bind(DBText2, SiteSchema::LastFound);
    // The two dates stand one above the other beside the heading, in a slightly smaller font, so
    // that the record column can give way to the site list in a narrow window and keep both whole.
    auto *heading = new QHBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(Label10, 0, Qt::AlignTop);
    heading->addStretch(1);
    auto *dates = new QGridLayout;
    dates->setHorizontalSpacing(3);
    dates->setVerticalSpacing(0);
    dates->addWidget(Label12, 0, 0, Qt::AlignRight);
    dates->addWidget(DBText1, 0, 1);
    dates->addWidget(Label11, 1, 0, Qt::AlignRight);
    dates->addWidget(DBText2, 1, 1);
    heading->addLayout(dates);
    QFont dateFont = font();
    dateFont.setPixelSize(10);
    for (QWidget *part : {static_cast<QWidget *>(Label12), static_cast<QWidget *>(DBText1),
                          static_cast<QWidget *>(Label11), static_cast<QWidget *>(DBText2)})
        part->setFont(dateFont);
    for (DbText *text : {DBText1, DBText2})
        text->setMinimumWidth(QFontMetrics(dateFont).horizontalAdvance(QStringLiteral("8888-88-88")) + 2);
    grid->addLayout(heading, 0, 0, 1, 3);

    // A caption on the left and the field's editor beside it, on one row of the grid.
    auto addField = [&](QLabel *&label, DbLineEdit *&editor, int row, const QString &caption, bool required,
                        const QString &field, const QString &hint) {
        label = makeLabel(fields, caption, required);
        editor = new DbLineEdit(fields);
        editor->setToolTip(hint);
        bind(editor, field);
        grid->addWidget(label, row, 0);
        grid->addWidget(editor, row, 1);
    };

    addField(Label1, DBEdit1, 1, QStringLiteral("Site Name"), true, SiteSchema::Name,
             QStringLiteral("Name of site.  This name will appear in the list to the left of the window. (Required)"));
    addField(Label2, DBEdit2, 2, QStringLiteral("Find your Link at"), true, SiteSchema::URL,
             QStringLiteral("Page where your link will be found. (\"http://\" and \"www.\" will be removed). (Required)"));
    JvXPButton10 = makePictureButton(fields, makeGlobePicture(), QStringLiteral("Open this link using your default browser."));
    grid->addWidget(JvXPButton10, 2, 2);

    Label8 = makeLabel(fields, QStringLiteral("Minimum Required  (Do NOT include \"http://www.\")"), true);
    DBEdit7 = new DbLineEdit(fields);
    DBEdit7->setToolTip(QStringLiteral(
        "Short string, typically your URL (mysite.com).  Leading \"http://\" or \"www.\" will be removed."));
    bind(DBEdit7, SiteSchema::ShortCheck);
    grid->addWidget(Label8, 3, 0, 1, 3);
    grid->addWidget(DBEdit7, 4, 0, 1, 3);

    Label3 = makeLabel(fields, QStringLiteral("Contact Info"), false, true);
    grid->addWidget(Label3, 5, 0, 1, 3);

    addField(Label4, DBEdit3, 6, QStringLiteral("Name"), false, SiteSchema::ContactName, QStringLiteral("Contact name."));
    addField(Label5, DBEdit4, 7, QStringLiteral("Company"), false, SiteSchema::ContactCompany, QStringLiteral("Company name."));
    addField(Label6, DBEdit5, 8, QStringLiteral("EMail"), false, SiteSchema::Contactemail,
             QStringLiteral("Contact email address."));
    JvXPButton11 = makePictureButton(fields, makeEnvelopePicture(),
                                     QStringLiteral("Send email using your default email software."));
    grid->addWidget(JvXPButton11, 8, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(9, 1);

    JvgPageControl1 = new QTabWidget(Panel3);
    DBMemo1 = new DbMemo;
    DBMemo1->setToolTip(QStringLiteral("When scanning sites Pellwick will check this string and Minimum Required for a match."));
    bind(DBMemo1, SiteSchema::LongCheck);
    DBMemo2 = new DbMemo;
    DBMemo2->setToolTip(QStringLiteral("Notes"));
    bind(DBMemo2, SiteSchema::Notes);
    JvgPageControl1->addTab(DBMemo1, QStringLiteral("Preferred HTML Code"));
    JvgPageControl1->addTab(DBMemo2, QStringLiteral("Notes"));
    JvgPageControl1->setCurrentIndex(0);
    // The keyboard goes from the navigator to the memo of the page shown and on to the list; the
    // tabs themselves are no stop (a click or Ctrl+Tab in the memo changes the page).
    JvgPageControl1->setFocusPolicy(Qt::NoFocus);
    JvgPageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);

    DBAdvNavigator1 = new RecordNavigator(Panel3);
    DBAdvNavigator1->setFixedHeight(22);
    DBAdvNavigator1->setToolTip(QStringLiteral("Navigation.  Using these buttons to add, delete and save items."));
    DBAdvNavigator1->setDataSource(DataSource1);

    layout->addWidget(fields);
    layout->addWidget(JvgPageControl1, 1);
    layout->addWidget(DBAdvNavigator1);
}

// At the smallest window the list area is about a hundred pixels wide, narrower than "Show Last
// Results" and the footer's lines in the window's font. Each caption is then shown in the largest
// smaller or condensed font in which it is whole, so that everything stays legible.
void TPellwickForm::fitListAreaCaptions()
{
    for (QPushButton *button : {JvXPButton14, JvXPButton15}) {
        QStyleOptionButton option;
        option.initFrom(button);
        const int padding = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button).width();
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        button->setFont(fittingFont(font(), {caption}, button->width() - padding));
    }
    // The footer may wrap between words, so its longest word must fit (bold, to be safe).
    QTextDocument footer;
    footer.setHtml(JvHTLabel1->text());
    const QStringList words = footer.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int margin = 2 * (JvHTLabel1->margin() + JvHTLabel1->frameWidth());
    QFont footerFont = fittingFont(font(), words, JvHTLabel1->width() - margin, true);
    footerFont.setBold(false);
    JvHTLabel1->setFont(footerFont);
}

// List area, then the command column top to bottom, then the record column.
void TPellwickForm::setTabOrder()
{
    QList<QWidget *> order{ColumnListBox1, JvXPButton1, JvXPButton2, JvXPButton4, JvXPCheckbox1, JvXPButton3,
                           JvXPButton6,    JvXPButton7, JvXPButton8, JvXPButton9, JvXPButton13, JvXPButton5,
                           DBEdit1,        DBEdit2,     DBEdit7,     DBEdit3,     DBEdit4,      DBEdit5};
    for (int i = 0; i < 5; ++i)
        order << DBAdvNavigator1->button(RecordNavigator::Action(i));
    order << DBMemo1 << DBMemo2;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void TPellwickForm::connectHandlers()
{
    connect(JvXPButton1, &QPushButton::clicked, this, guarded([this] { JvXPButton1Click(); }));
    connect(JvXPButton2, &QPushButton::clicked, this, guarded([this] { JvXPButton2Click(); }));
    connect(JvXPButton4, &QPushButton::clicked, this, guarded([this] { JvXPButton4Click(); }));
    connect(JvXPButton3, &QPushButton::clicked, this, guarded([this] { JvXPButton3Click(); }));
    connect(JvXPButton6, &QPushButton::clicked, this, guarded([this] { JvXPButton6Click(); }));
    connect(JvXPButton7, &QPushButton::clicked, this, guarded([this] { JvXPButton7Click(); }));
    connect(JvXPButton8, &QPushButton::clicked, this, guarded([this] { JvXPButton8Click(); }));
    connect(JvXPButton9, &QPushButton::clicked, this, guarded([this] { JvXPButton9Click(); }));
    connect(JvXPButton14, &QPushButton::clicked, this, guarded([this] { JvXPButton14Click(); }));
    connect(JvXPButton15, &QPushButton::clicked, this, guarded([this] { JvXPButton15Click(); }));
    connect(JvXPButton5, &QPushButton::clicked, this, guarded([this] { JvXPButton5Click(); }));
    connect(JvXPButton13, &QPushButton::clicked, this, guarded([this] { JvXPButton13Click(); }));
    connect(JvXPButton10, &QPushButton::clicked, this, guarded([this] { JvXPButton10Click(); }));
    connect(JvXPButton11, &QPushButton::clicked, this, guarded([this] { JvXPButton11Click(); }));
    connect(ColumnListBox1, &ColumnListBox::clicked, this, guarded([this] { ColumnListBox1Click(); }));

    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, guarded([this] { ShowHelp(120); }));

    // The keyboard's way to add and to save a record, as the navigator's Insert and Post do (and
    // only when they could be clicked): Ctrl+N, Ctrl+S, and Enter in a one-line editor.
    auto navigate = [this](RecordNavigator::Action action) {
        if (DBAdvNavigator1->button(action)->isEnabled())
            DBAdvNavigator1->trigger(action);
    };
    auto *add = new QShortcut(QKeySequence::New, this);
    add->setContext(Qt::WindowShortcut);
    connect(add, &QShortcut::activated, this, [this, navigate] {
        navigate(RecordNavigator::Action::Insert);
        if (LinkCheckTable->state() == Table::State::Insert)
            DBEdit1->setFocus(Qt::ShortcutFocusReason);
    });
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [navigate] { navigate(RecordNavigator::Action::Post); });
    for (DbLineEdit *editor : {DBEdit1, DBEdit2, DBEdit7, DBEdit3, DBEdit4, DBEdit5})
        connect(editor, &QLineEdit::returnPressed, this, [navigate] { navigate(RecordNavigator::Action::Post); });

    LinkCheckTable->beforeInsert = [this] { LinkCheckTableBeforeInsert(); };
    LinkCheckTable->beforeEdit = [this] { LinkCheckTableBeforeEdit(); };
    LinkCheckTable->beforePost = [this] { LinkCheckTableBeforePost(); };
    LinkCheckTable->afterPost = [this] { LinkCheckTableAfterPost(); };
    LinkCheckTable->afterDelete = [this] { LinkCheckTableAfterDelete(); };
    LinkCheckTable->onPostError = [this](const PlatformError &error, Table::ErrorAction &action) {
        LinkCheckTablePostError(error, action);
    };
}

void TPellwickForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRecordColumn();
}

// From the initial width up both fixed columns keep their widths and the list area takes every
// change. Narrower than that, the record column gives way first, down to the narrowest width its
// fields and captions fit in, so that the list keeps room for the sites' names: at the smallest
// window a list about a hundred pixels wide would show little more than the result pictures.
void TPellwickForm::fitRecordColumn()
{
    const int room = width() - 2 * WindowMargin - Panel2->width();
    const int narrowest = std::min(Panel3->layout()->minimumSize().width(), RecordColumnWidth);
    Panel3->setFixedWidth(std::clamp(room - ListAreaWidthAtStart, narrowest, RecordColumnWidth));
}

void TPellwickForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { FormShow(); });
    if (!LinkCheckTable->isActive())
        DisableRegisterCommands();
    JvXPButton1->setFocus();
}

// The register could not be opened: the window stays, so that its message can be read and help
// reached, but every command that works on the register is off. (The list, the editors and the
// navigator are empty and inert on their own; Run All, Run Selected and Delete All wait for a list
// fill that never came.)
void TPellwickForm::DisableRegisterCommands()
{
    for (QPushButton *command : {JvXPButton1, JvXPButton2, JvXPButton4, JvXPButton3, JvXPButton6, JvXPButton7,
                                 JvXPButton8, JvXPButton9, JvXPButton14, JvXPButton15, JvXPButton10, JvXPButton11})
        command->setEnabled(false);
}

// Opens the register, fills the list and starts fetching the logo. A failure stops the
// remaining steps; the window stays open so that the user can read the message and close it.
void TPellwickForm::FormShow()
{
    // The memo would otherwise be loaded while the table is still being checked and repaired.
    DBMemo1->setDataSource(nullptr);
    OpenSiteStore();
    DBMemo1->setDataSource(DataSource1);
    LoadSiteList();
    StartLogoDownload();
}

void TPellwickForm::closeEvent(QCloseEvent *event)
{
    // The run's own Close command is off while it lasts; whatever closes the window all the same
    // (the session ending, a signal) must not pull the register from under the worker.
    StopCheckRun();
    if (!m_closed) {
        m_closed = true;
        runGuarded([this] { FormClose(); });
    }
    event->accept();
}

void TPellwickForm::FormClose()
{
    CloseSiteStore();
}
