/*
 * Drives the main window through WindowFixture over a register of sites and checks the site list.
 * It covers the list's order and result pictures, and how clicks, arrow keys and the Show Last
 * Results and Clear Results buttons act on the record editors and the table behind them. Each test
 * builds a new fixture from SiteRow values, and init pins Clock's today to a fixed date. Every row
 * starts with LastMonth as its added date, so a row showing Today was written during the test.
 * Messages from the window are gathered in fixture.responder, and RegisterFiles reads or changes
 * the stored register directly, beside the window.
 */
#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/ColourFamily.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTest>

using Nav = RecordNavigator::Action;
using Family = ColourFamily;

namespace {

// Today is the fixed date set by init. A post made during a test shows up as a row whose added
// date equals this.
const QDate Today(2024, 3, 15);
const QDate LastMonth(2024, 2, 15);

// The url is built from the name, so a click on "Beta" fills the URL editor with example.com/Beta.
// shortCheck is non-empty, so an untouched row passes the Minimum Required check. An image of 0
// means no result.
SiteRow site(const QString &name, int image = 0)
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("example.com/") + name;
    row.shortCheck = QStringLiteral("mysite.com");
    row.imageIndex = image;
    row.added = LastMonth;
    return row;
}

// Reads each row's text through displayedText, index by index, down to displayedCount.
QStringList displayedTexts(const ColumnListBox *list)
{
    QStringList result;
    for (int i = 0; i < list->displayedCount(); ++i)
        result << list->displayedText(i);
    return result;
}

// Collects each row's result value as the list shows it, which may differ from what the register
// has stored.
QList<int> displayedImages(const ColumnListBox *list)
{
    QList<int> result;
    for (int i = 0; i < list->displayedCount(); ++i)
        result << list->displayedImageValue(i);
    return result;
}

// The eight result values, named after what each shows.
const QList<SiteRow> EightResults{
    site("0 not checked", 0),
    site("1 neither found", 1),
    site("2 both found", 2),
    site("3 preferred only", 3),
    site("4 minimum only", 4),
    site("5 page not fetched", 5),
    site("6 minimum missing", 6),
    site("7 minimum found", 7),
};

} // namespace

class TestSiteList : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; cleanup runs after each and hands setTodayForTesting a null
    // QDate.
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void emptyRegister();
    void namesInRegisterOrder();
    void renamingMovesTheSiteAtThePost();
    void storedResultsAreShown();
    void clearAndShowLastResults();
    void showLastResultsEndsOnTheLastSite();
    void showLastResultsSettlesAnEdit();
    void showLastResultsClosesItsBracketWhenRefused();
    void siteGoneFromTheRegisterShowsThePreviousResult();
    void namesThatDifferBeyondAsciiCase();
    void clickShowsTheSite();
    void keyboardSelectionShowsTheSite();
    void clickPostsValidChangesFirst();
    void clickWithInvalidChangesStays();
    void picturesOfTheEightResults_data();
    void picturesOfTheEightResults();
};

// With no sites, the run and delete buttons are off while Show Last Results and Clear Results stay
// on. An empty responder list shows that clicking both raised no message.
void TestSiteList::emptyRegister()
{
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    QCOMPARE(mainWindow->siteList()->count(), 0);
    QCOMPARE(mainWindow->siteList()->displayedCount(), 0);
    QVERIFY(!mainWindow->runAllButton()->isEnabled());
    QVERIFY(!mainWindow->deleteAllButton()->isEnabled());
    QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
    QVERIFY(mainWindow->showLastResultsButton()->isEnabled());
    QVERIFY(mainWindow->clearResultsButton()->isEnabled());
    // Both commands run on an empty list without fault.
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QCOMPARE(fixture.responder.texts(), QStringList());
}

void TestSiteList::namesInRegisterOrder()
{
    // The sites are given out of order, and the list sorts them ignoring case: alpha, Beta, gamma.
    // A plain code-point sort would have put Beta first.
    WindowFixture fixture({site("gamma"), site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(listTexts(list), (QStringList{"alpha", "Beta", "gamma"}));
    QCOMPARE(displayedTexts(list), (QStringList{"alpha", "Beta", "gamma"}));
    QCOMPARE(list->selectedCount(), 0);
    QVERIFY(mainWindow->runAllButton()->isEnabled());
    QVERIFY(mainWindow->deleteAllButton()->isEnabled());
    QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
    // The record panel shows the alphabetically last site.
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));

    // Column 0 carries the result picture and the standing mark, and its width of 60 leaves room
    // for the mark beside the 40-pixel picture.
    const QHeaderView *header = mainWindow->listHeader();
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("Min / Pref"));
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(header->sectionSize(0), 60);
}

void TestSiteList::renamingMovesTheSiteAtThePost()
{
    WindowFixture fixture({site("alpha", 2), site("Beta", 3), site("gamma", 4)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    // The Ctrl-click adds row 2 to the selection, and the editors follow the row clicked last,
    // gamma.
    clickListRow(list, 0);
    clickListRow(list, 2, Qt::ControlModifier);
    QCOMPARE(list->selectedCount(), 2);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));

    // Ctrl+A selects the whole name, so the typed text replaces it rather than being added to it.
    QTest::keyClick(mainWindow->nameEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->nameEdit(), "Aardvark");
    // Not yet posted: the list is as it was.
    QCOMPARE(listTexts(list), (QStringList{"alpha", "Beta", "gamma"}));
    // Posting renames gamma to Aardvark, which sorts first. The images 4, 2, 3 show that gamma's
    // result picture moved with it.
    mainWindow->recordNavigator()->trigger(Nav::Post);

    QCOMPARE(listTexts(list), (QStringList{"Aardvark", "alpha", "Beta"}));
    QCOMPARE(displayedTexts(list), (QStringList{"Aardvark", "alpha", "Beta"}));
    QCOMPARE(displayedImages(list), (QList<int>{4, 2, 3}));
    // Only the renamed site is selected, and the editors show it.
    QCOMPARE(list->selectedCount(), 1);
    QVERIFY(list->isSelected(0));
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Aardvark"));
    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("Aardvark"));
}

void TestSiteList::storedResultsAreShown()
{
    WindowFixture fixture(EightResults);
    ColumnListBox *list = fixture.mainWindow()->siteList();
    QCOMPARE(list->count(), 8);
    // Every stored image index from 0 to 7 is shown unchanged, in register order.
    QCOMPARE(displayedImages(list), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

void TestSiteList::clearAndShowLastResults()
{
    WindowFixture fixture(EightResults);
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    // Clear Results resets every shown picture to 0 and drops the selection, while the register
    // itself keeps the stored results.
    list->selectAll();
    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QCOMPARE(displayedImages(list), QList<int>(8, 0));
    QCOMPARE(list->selectedCount(), 0);
    // The stored results stay.
    QList<int> storedImages;
    for (const SiteRow &row : RegisterFiles::read(fixture.dir()))
        storedImages << row.imageIndex;
    QCOMPARE(storedImages, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A selection of rows 3 and 5 does not narrow Show Last Results: all eight pictures come back
    // and the selection is cleared.
    clickListRow(list, 3);
    clickListRow(list, 5, Qt::ControlModifier);
    QCOMPARE(list->selectedCount(), 2);
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QCOMPARE(displayedImages(list), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(list->selectedCount(), 0);
    QCOMPARE(fixture.responder.texts(), QStringList());
}

void TestSiteList::showLastResultsEndsOnTheLastSite()
{
    WindowFixture fixture({site("alpha", 1), site("Beta", 2), site("gamma", 3)});
    MainWindow *mainWindow = fixture.mainWindow();
    clickListRow(mainWindow->siteList(), 0);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
    // Show Last Results looks up every site in turn, so the table and editors end on gamma, the
    // last one, even though alpha was shown before.
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    // Nothing was written.
    for (const SiteRow &row : RegisterFiles::read(fixture.dir()))
        QCOMPARE(row.added, LastMonth);
}

// "Show Last Results" stays available during an edit; its first look-up settles the edit like
// any move through the register: a valid change is posted.
void TestSiteList::showLastResultsSettlesAnEdit()
{
    // Typing into the contact name gives alpha a valid, unposted edit.
    WindowFixture fixture({site("alpha", 1), site("Beta", 2)});
    MainWindow *mainWindow = fixture.mainWindow();
    clickListRow(mainWindow->siteList(), 0);
    QTest::keyClicks(mainWindow->contactNameEdit(), "Jane");
    QVERIFY(mainWindow->showLastResultsButton()->isEnabled());
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    // The alpha row's added date is now Today, which shows the look-up posted the edit instead of
    // dropping it.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).added, Today);
    QCOMPARE(displayedImages(mainWindow->siteList()), (QList<int>{1, 2}));
    QCOMPARE(mainWindow->siteList()->count(), 2);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
}

void TestSiteList::showLastResultsClosesItsBracketWhenRefused()
{
    WindowFixture fixture({site("alpha", 1), site("Beta", 2)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    // Clearing first sets the shown pictures to 0, so a picture that comes back later proves Show
    // Last Results ran.
    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QCOMPARE(displayedImages(list), (QList<int>{0, 0}));
    // Blanking the URL makes the edit invalid. expectOk is called before the click that is
    // expected to raise a message.
    QTest::keyClick(mainWindow->urlEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(mainWindow->urlEdit(), Qt::Key_Backspace);
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList{"Find your link at... cannot be blank."});
    // The refused post leaves the table in Edit. isUpdating being false shows that the list's
    // update bracket was closed even though the command stopped.
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QVERIFY(!list->isUpdating());
    // Later changes still show.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QCOMPARE(displayedImages(list), (QList<int>{1, 2}));
}

// A site that left the register behind the list's back finds nothing; the table stays on the
// site found before it, whose result it then shows, as with one key search per item.
void TestSiteList::siteGoneFromTheRegisterShowsThePreviousResult()
{
    WindowFixture fixture({site("alpha", 1), site("Beta", 2), site("gamma", 3), site("zulu", 7)});
    MainWindow *mainWindow = fixture.mainWindow();
    // Beta and zulu are deleted straight from the register, so the list still shows four names.
    // Beta's look-up fails and the table stays on alpha, giving 1; zulu's fails while on gamma,
    // giving 3. The result is 1, 1, 3, 3.
    RegisterFiles::exec(fixture.dir(), "DELETE FROM LinkCheck WHERE Name IN ('Beta', 'zulu')");
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QCOMPARE(displayedImages(mainWindow->siteList()), (QList<int>{1, 1, 3, 3}));
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));
}

// The register ignores the case of A to Z only; names that differ in other letters are two sites,
// each with its own result.
void TestSiteList::namesThatDifferBeyondAsciiCase()
{
    // The first two names are ones that the register's A-to-Z case folding does not treat as
    // equal; ALPHA stands beside them as a plain ASCII name.
    WindowFixture fixture(
        {site(QString::fromUtf8("\xC3\x89mile"), 2), site(QString::fromUtf8("\xC3\xA9mile"), 4), site("ALPHA", 6)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(list->count(), 3);
    QList<int> images;
    for (int i = 0; i < list->count(); ++i) {
        // Each listed name must be found, and the image read from the row it lands on is
        // collected. The shown pictures must match these images, and every one of them must be 2,
        // 4 or 6.
        QVERIFY(fixture.table()->findKey(list->text(i)));
        images << fixture.table()->integer(SiteSchema::ImageIndex);
    }
    QCOMPARE(displayedImages(list), images);
    QCOMPARE(images.count(2) + images.count(4) + images.count(6), 3);
}

void TestSiteList::clickShowsTheSite()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QVERIFY(!mainWindow->runSelectedButton()->isEnabled());
    // One click selects row 1, turns on Run Selected, fills the editors and moves the table to
    // Beta.
    clickListRow(list, 1);
    QVERIFY(mainWindow->runSelectedButton()->isEnabled());
    QVERIFY(list->isSelected(1));
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
    QCOMPARE(mainWindow->urlEdit()->text(), QString("example.com/Beta"));
    QCOMPARE(fixture.table()->text(SiteSchema::Name), QString("Beta"));
}

void TestSiteList::keyboardSelectionShowsTheSite()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    clickListRow(list, 0);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
    // Key presses go to the view that owns the viewport, since the viewport itself does not handle
    // the arrow keys.
    QWidget *view = list->viewport()->parentWidget();
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(list->itemIndex(), 1);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
    // Shift+Down extends the selection to two rows, and the editors follow the current row, gamma.
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(list->selectedCount(), 2);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("gamma"));
}

// A click while another site has unsaved, valid changes saves them first (the save rebuilds
// the list, so the clicked site is then shown as the list left it).
void TestSiteList::clickPostsValidChangesFirst()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    clickListRow(list, 0);
    QTest::keyClicks(mainWindow->contactNameEdit(), "Jane");
    // The click on gamma comes while alpha still has its unposted, valid contact name.
    clickListRow(list, 2);

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    const QList<SiteRow> rows = RegisterFiles::read(fixture.dir());
    // alpha was saved today, while gamma, the clicked row, was only shown and keeps LastMonth.
    QCOMPARE(rows.at(0).added, Today);
    QCOMPARE(rows.at(2).added, LastMonth);
    QCOMPARE(listTexts(list), (QStringList{"alpha", "Beta", "gamma"}));
}

void TestSiteList::clickWithInvalidChangesStays()
{
    WindowFixture fixture({site("alpha"), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    clickListRow(list, 0);
    QTest::keyClick(mainWindow->minimumRequiredEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "www.");
    fixture.responder.expectOk();
    clickListRow(list, 2);

    QCOMPARE(fixture.responder.texts(), QStringList{"Minimum Required cannot be blank."});
    // The click is refused: the table stays in Edit on alpha and keeps the typed text. Focus goes
    // back to the failing editor, and the stored shortCheck is unchanged.
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("www."));
    QCOMPARE(mainWindow->focusWidget(), mainWindow->minimumRequiredEdit());
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(0).shortCheck, QString("mysite.com"));
}

void TestSiteList::picturesOfTheEightResults_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Family>("left");
    QTest::addColumn<Family>("right");

    QTest::newRow("0 grey grey") << 0 << Family::Grey << Family::Grey;
    QTest::newRow("1 red red") << 1 << Family::Red << Family::Red;
    QTest::newRow("2 green green") << 2 << Family::Green << Family::Green;
    QTest::newRow("3 red green") << 3 << Family::Red << Family::Green;
    QTest::newRow("4 green red") << 4 << Family::Green << Family::Red;
    // Row 5 draws letters, not squares, so its families are not used; the row == 5 branch below
    // checks it instead.
    QTest::newRow("5 Bad URL") << 5 << Family::Other << Family::Other;
    QTest::newRow("6 red grey") << 6 << Family::Red << Family::Grey;
    QTest::newRow("7 green grey") << 7 << Family::Green << Family::Grey;
}

// The list as the user sees it: each row's picture drawn 2 pixels in and 1 pixel down, in the
// colours of its result. With PELLWICK_PICTURES set, the window and the list are also saved
// there, enlarged, to be looked at.
void TestSiteList::picturesOfTheEightResults()
{
    QFETCH(int, row);
    QFETCH(Family, left);
    QFETCH(Family, right);

    WindowFixture fixture(EightResults);
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    // Selecting row 7 puts one highlighted row in the shot, so the test checks that the highlight
    // does not cover the other rows' pictures.
    clickListRow(list, 7); // a selected row must not hide the pictures of the others
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    const QImage shot = list->viewport()->grab().toImage();
    const QColor background
        = list->viewport()->palette().color(list->isSelected(row) ? QPalette::Highlight : QPalette::Base);

    const QRect rect = list->itemRect(row);
    QVERIFY(!rect.isEmpty());
    // The picture sits 2 pixels in and 1 pixel down from the row's top left, so the offsets below
    // match those used in tst_resultpictures.
    const QPoint origin = rect.topLeft() + QPoint(2, 1);
    if (row == 5) {
        int red = 0;
        int green = 0;
        // This scans the whole 40 by 16 picture area: the letters must give more than 40 red
        // pixels and no green ones.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 40; ++x) {
                const Family family = familyOf(shot.pixelColor(origin + QPoint(x, y)), background);
                red += family == Family::Red ? 1 : 0;
                green += family == Family::Green ? 1 : 0;
            }
        }
        QVERIFY2(red > 40, qPrintable(QString::number(red)));
        QCOMPARE(green, 0);
        // Where a left square would be, it is mostly background: letters, not a square.
        int background8 = 0;
        // Column 8, rows 2 to 13, is where a left square's middle would be, and more than four of
        // those pixels must show background.
        for (int y = 2; y < 14; ++y)
            background8 += familyOf(shot.pixelColor(origin + QPoint(8, y)), background) == Family::Background ? 1 : 0;
        QVERIFY(background8 > 4);
    } else {
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(8, 7)), background), left);
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(30, 7)), background), right);
        // Between the squares and after them: the row's background; then, at the column's right
        // edge, the link quality mark, grey while no check has judged the link.
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(19, 7)), background), Family::Background);
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(41, 7)), background), Family::Background);
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(50, 8)), background), Family::Grey);
        QCOMPARE(familyOf(shot.pixelColor(origin + QPoint(57, 8)), background), Family::Background);
    }

    const QString pictures = qEnvironmentVariable("PELLWICK_PICTURES");
    // Only the row 0 run saves the shots, so the data-driven rows do not overwrite the same two
    // files.
    if (row == 0 && !pictures.isEmpty()) {
        const QImage window = mainWindow->grab().toImage();
        // FastTransformation enlarges without smoothing, so each pixel becomes a sharp 2 by 2
        // block in the window shot and a 3 by 3 block in the list shot.
        QVERIFY(window.scaled(window.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(QDir(pictures).filePath("site_window.png")));
        const QImage listShot = mainWindow->listArea()->grab().toImage();
        QVERIFY(listShot.scaled(listShot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(QDir(pictures).filePath("site_list.png")));
    }
}

PELLWICK_TEST_MAIN(TestSiteList)
#include "tst_sitelist.moc"
