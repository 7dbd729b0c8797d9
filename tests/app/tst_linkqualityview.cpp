#include "app/MainWindow.h"
#include "core/check/LinkHistory.h"
#include "core/check/LinkQuality.h"
#include "core/check/ResultPicture.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/RecordNavigator.h"

#include "check/CheckRunHarness.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace CheckRunHarness;

// How the window shows whether each site's link counts: the mark beside the two squares, its tool
// tip, the words in the record panel, and the list narrowed by "Show:". The history is filled
// through the register's own LinkHistory, on the window's register.
class TestLinkQualityView : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTodayForTesting(ViewToday); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void marksAtStartClearAndShowLastResults();
    void recordPanelSaysWhy_data();
    void recordPanelSaysWhy();
    void recordPanelFollowsTheCurrentRecord();
    void longJudgementInTheSmallestWindow();
    void markToolTipSaysWhy();
    void filtersNarrowTheList();
    void runAllChecksTheNarrowedList();
    void savingASiteTheFilterLeavesOutShowsEverySite();
    void marksFollowARun();
    void recordPanelFollowsItsSiteDuringARun();

private:
    static inline const QDate ViewToday{2026, 12, 15};
};

namespace {

using Standing = LinkStanding;

SiteRow site(const QString &name, int image = 0)
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("partner.example/") + name;
    row.shortCheck = QStringLiteral("mysite.com");
    row.imageIndex = image;
    row.added = QDate(2026, 11, 1);
    return row;
}

LinkQuality counts()
{
    LinkQuality quality;
    quality.standing = Standing::Counts;
    quality.notJudged = NotJudgedReason::None;
    quality.target = QStringLiteral("mysite.com");
    quality.anchorText = QStringLiteral("My Site");
    quality.linksToTarget = 1;
    return quality;
}

LinkQuality nofollow()
{
    LinkQuality quality = counts();
    quality.standing = Standing::DoesNotCount;
    quality.faults = LinkFault::Nofollow | LinkFault::Sponsored;
    quality.rel = QStringLiteral("nofollow sponsored");
    return quality;
}

// A page that asks not to be indexed, in words that look like markup.
LinkQuality noindexPage()
{
    LinkQuality quality = counts();
    quality.standing = Standing::DoesNotCount;
    quality.faults = LinkFault::NoindexPage;
    quality.pageRobots = QStringLiteral("<meta name=\"robots\" content=\"noindex\">");
    return quality;
}

LinkQuality notJudged(NotJudgedReason reason)
{
    LinkQuality quality;
    quality.standing = Standing::NotJudged;
    quality.notJudged = reason;
    if (reason != NotJudgedReason::NoTarget)
        quality.target = QStringLiteral("mysite.com");
    return quality;
}

LinkCheckEntry entry(qint64 rowId, const QDate &day, qint64 runId, ResultPicture picture, const LinkQuality &quality,
    bool changed = false)
{
    LinkCheckEntry result;
    result.siteRow = rowId;
    result.checkedAt = QDateTime(day, QTime(10, 30), Qt::UTC);
    result.runId = runId;
    result.picture = picture;
    result.quality = quality;
    result.httpStatus = quality.notJudged == NotJudgedReason::FetchFailed ? 0 : 200;
    result.finalUrl = QStringLiteral("http://www.partner.example/");
    if (quality.notJudged == NotJudgedReason::FetchFailed)
        result.failure = QStringLiteral("Could not connect to the server");
    result.changed = changed;
    return result;
}

qint64 rowIdOf(const ColumnListBox *list, const QString &name)
{
    const int index = list->indexOf(name);
    return index < 0 ? -1 : list->key(index);
}

QList<int> marks(const ColumnListBox *list)
{
    QList<int> result;
    for (int i = 0; i < list->displayedCount(); ++i)
        result << list->displayedMarkValue(i);
    return result;
}

QList<int> pictures(const ColumnListBox *list)
{
    QList<int> result;
    for (int i = 0; i < list->displayedCount(); ++i)
        result << list->displayedImageValue(i);
    return result;
}

// The user's choice in "Show:", made as with the mouse: the choice is activated.
void chooseFilter(MainWindow *mainWindow, const QString &choice)
{
    QComboBox *box = mainWindow->siteListFilterBox();
    const int index = box->findText(choice);
    QVERIFY2(index >= 0, qPrintable(choice));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// What a tool tip says, as read: the markup of a rich one taken away.
QString toolTipWords()
{
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The words of the tool tip shown when the pointer rests at `at` in the list; empty when none shows.
QString toolTipAt(ColumnListBox *list, const QPoint &at)
{
    // A tip left from before is gone entirely before this one is asked for.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 2000))
        return QStringLiteral("(an earlier tool tip stays)");
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    if (!QTest::qWaitFor([] { return !QToolTip::text().isEmpty(); }, 2000))
        return QString();
    const QString words = toolTipWords();
    QToolTip::hideText();
    return words;
}

const QString ListHint
    = QStringLiteral("List of current links to verify.  Use Ctrl and/or Shft to select multiple links to check.");

} // namespace

// The mark follows the list's rules for pictures: shown from the history when the list is filled
// (at start too), grey after Clear Results without touching the history, back with Show Last
// Results. The squares keep their stored values throughout.
void TestLinkQualityView::marksAtStartClearAndShowLastResults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RegisterFiles::write(dir.path(),
        {site("alpha", 2), site("bravo", 4), site("charlie", 6), site("delta", 0), site("echo", 7)});
    {
        WindowFixture fixture{WindowFixture::ExistingDirectory(dir.path())};
        MainWindow *mainWindow = fixture.mainWindow();
        ColumnListBox *list = mainWindow->siteList();
        // Nothing judged yet: every mark grey.
        QCOMPARE(marks(list), (QList<int>{0, 0, 0, 0, 0}));
        LinkHistory history(*fixture.table());
        history.append(entry(rowIdOf(list, "alpha"), QDate(2026, 12, 14), 1, ResultPicture::BothFound, counts()));
        history.append(entry(rowIdOf(list, "bravo"), QDate(2026, 12, 14), 1, ResultPicture::OnlyMinimumFound, nofollow()));
        history.append(entry(rowIdOf(list, "charlie"), QDate(2026, 12, 14), 1, ResultPicture::MinimumNotFound,
            notJudged(NotJudgedReason::FetchFailed)));
        // Echo counted once and no longer does: the latest entry decides.
        history.append(entry(rowIdOf(list, "echo"), QDate(2026, 12, 13), 1, ResultPicture::MinimumFound, counts()));
        history.append(
            entry(rowIdOf(list, "echo"), QDate(2026, 12, 14), 2, ResultPicture::MinimumFound, noindexPage(), true));
        QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
        QCOMPARE(marks(list), (QList<int>{1, 2, 0, 0, 2}));
    }

    WindowFixture fixture{WindowFixture::ExistingDirectory(dir.path())};
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    const QList<int> counted{int(Standing::Counts), int(Standing::DoesNotCount), int(Standing::NotJudged),
        int(Standing::NotJudged), int(Standing::DoesNotCount)};
    QCOMPARE(marks(list), counted);
    QCOMPARE(pictures(list), (QList<int>{2, 4, 6, 0, 7}));
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(!list->markRect(i).isEmpty()); // every site shows a mark, grey ones too

    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QCOMPARE(marks(list), (QList<int>{0, 0, 0, 0, 0}));
    QCOMPARE(pictures(list), (QList<int>{0, 0, 0, 0, 0}));
    const LinkHistory history(*fixture.table());
    QCOMPARE(history.latestEntries().size(), 4);
    QCOMPARE(history.entries(rowIdOf(list, "echo")).size(), 2);

    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);
    QCOMPARE(marks(list), counted);
    QCOMPARE(pictures(list), (QList<int>{2, 4, 6, 0, 7}));
    QCOMPARE(list->selectedCount(), 0);
    QCOMPARE(fixture.responder.texts(), QStringList());
}

void TestLinkQualityView::recordPanelSaysWhy_data()
{
    QTest::addColumn<QList<LinkCheckEntry>>("oldestFirst");
    QTest::addColumn<QString>("since"); // the last line; empty: none expected

    const auto day = [](int d) { return QDate(2026, 12, d); };
    QTest::newRow("counts") << QList<LinkCheckEntry>{entry(0, day(12), 1, ResultPicture::BothFound, counts()),
        entry(0, day(14), 2, ResultPicture::BothFound, counts())}
                            << "Found since 12 Dec 2026";
    QTest::newRow("does not count: nofollow")
        << QList<LinkCheckEntry>{entry(0, day(14), 1, ResultPicture::OnlyMinimumFound, nofollow())}
        << "Found since 14 Dec 2026";
    QTest::newRow("not judged: no address to look for")
        << QList<LinkCheckEntry>{entry(0, day(14), 1, ResultPicture::MinimumFound, notJudged(NotJudgedReason::NoTarget))}
        << "Found since 14 Dec 2026";
    QTest::newRow("not judged: page not fetched") << QList<LinkCheckEntry>{entry(
        0, day(14), 1, ResultPicture::MinimumNotFound, notJudged(NotJudgedReason::FetchFailed))}
                                                  << "Missing since 14 Dec 2026";
    QTest::newRow("missing since") << QList<LinkCheckEntry>{entry(0, day(10), 1, ResultPicture::BothFound, counts()),
        entry(0, day(12), 2, ResultPicture::BothFound, counts()),
        entry(0, day(13), 3, ResultPicture::NeitherFound, notJudged(NotJudgedReason::FetchFailed), true),
        entry(0, day(14), 4, ResultPicture::NeitherFound, notJudged(NotJudgedReason::FetchFailed))}
                                   << "Found 3 days ago; missing since 13 Dec 2026";
}

// The panel gives the latest judgement's reasons, one a line, then since when the link has been
// found or missing.
void TestLinkQualityView::recordPanelSaysWhy()
{
    QFETCH(QList<LinkCheckEntry>, oldestFirst);
    QFETCH(QString, since);

    WindowFixture fixture({site("alpha", 2), site("bravo", 0)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    const qint64 rowId = rowIdOf(list, "alpha");
    LinkHistory history(*fixture.table());
    for (LinkCheckEntry added : oldestFirst) {
        added.siteRow = rowId;
        history.append(added);
    }

    clickListRow(list, 0);
    QLabel *label = mainWindow->linkQualityLabel();
    QVERIFY(label->isVisible());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QStringList lines = label->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), since);
    QStringList expected = describeQuality(oldestFirst.constLast().quality);
    if (!oldestFirst.constLast().failure.isEmpty())
        expected << QStringLiteral("Fetch failed: ") + oldestFirst.constLast().failure;
    QCOMPARE(lines, expected);
    QVERIFY(!lines.isEmpty());
    switch (oldestFirst.constLast().quality.standing) {
    case Standing::Counts:
        QVERIFY2(!lines.join(' ').contains("not"), qPrintable(lines.join('|')));
        break;
    case Standing::DoesNotCount:
        QVERIFY2(lines.join(' ').contains("nofollow"), qPrintable(lines.join('|')));
        break;
    case Standing::NotJudged:
        QVERIFY2(lines.constFirst().startsWith("Link quality not judged: "), qPrintable(lines.join('|')));
        break;
    }

    // A site never checked says so, and nothing more.
    clickListRow(list, 1);
    QCOMPARE(label->text(), QString("Link quality not judged yet"));
}

// The words follow the record the panel shows, whichever way it becomes current: the list, the
// navigator, a site deleted; a record being added has none.
void TestLinkQualityView::recordPanelFollowsTheCurrentRecord()
{
    WindowFixture fixture({site("alpha", 2), site("bravo", 4)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    LinkHistory history(*fixture.table());
    history.append(entry(rowIdOf(list, "alpha"), QDate(2026, 12, 14), 1, ResultPicture::BothFound, counts()));
    const QString alphaText
        = (describeQuality(counts()) << QStringLiteral("Found since 14 Dec 2026")).join(QLatin1Char('\n'));
    QLabel *label = mainWindow->linkQualityLabel();

    // At start the panel shows the last site, never checked.
    QCOMPARE(mainWindow->nameEdit()->text(), QString("bravo"));
    QCOMPARE(label->text(), QString("Link quality not judged yet"));
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Insert);
    QCOMPARE(label->text(), QString());
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Cancel);
    QCOMPARE(label->text(), QString("Link quality not judged yet"));
    clickListRow(list, 0);
    QCOMPARE(label->text(), alphaText);

    // Bravo goes: the panel shows alpha, the last site left.
    clickListRow(list, 1);
    fixture.responder.expectOk(); // "Delete record?"
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Delete);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
    QCOMPARE(label->text(), alphaText);
    QCOMPARE(fixture.responder.texts(), QStringList({"Delete record?"}));
}

// A judgement with many reasons takes room from above the tabs; in the smallest window what does
// not fit is cut after a whole line, the tabs stay whole, and the label's tool tip has every word.
void TestLinkQualityView::longJudgementInTheSmallestWindow()
{
    WindowFixture fixture({site("alpha", 4)});
    MainWindow *mainWindow = fixture.mainWindow();
    LinkQuality quality = noindexPage();
    quality.faults |= LinkFault::Nofollow | LinkFault::CanonicalElsewhere | LinkFault::RobotsTxtDisallows;
    quality.rel = QStringLiteral("nofollow");
    quality.canonical = QStringLiteral("http://www.partner.example/another/page/altogether.htm");
    quality.robotsTxtRule = QStringLiteral("User-agent: * Disallow: /alpha");
    LinkHistory(*fixture.table()).append(entry(
        mainWindow->siteList()->key(0), QDate(2026, 12, 14), 1, ResultPicture::OnlyMinimumFound, quality));
    clickListRow(mainWindow->siteList(), 0);
    const QStringList lines = describeQuality(quality) << QStringLiteral("Found since 14 Dec 2026");
    QLabel *label = mainWindow->linkQualityLabel();
    QCOMPARE(label->text(), lines.join('\n'));
    QTextDocument tip;
    tip.setHtml(label->toolTip());
    QCOMPARE(tip.toPlainText(), lines.join('\n'));

    const auto labelAboveTheTabs = [&] {
        const QWidget *tabs = mainWindow->checkAndNotesTabs();
        const int labelBottom = label->mapTo(mainWindow, QPoint(0, label->height())).y();
        return labelBottom <= tabs->mapTo(mainWindow, QPoint(0, 0)).y()
            && tabs->height() >= tabs->minimumSizeHint().height();
    };
    // At the first size every line shows, once the panel is laid out again.
    QTRY_COMPARE(label->height(), label->heightForWidth(label->width()));
    QVERIFY(labelAboveTheTabs());
    QVERIFY(label->height() >= lines.size() * label->fontMetrics().lineSpacing());

    mainWindow->resize(mainWindow->minimumSize());
    QTRY_COMPARE(mainWindow->size(), mainWindow->minimumSize());
    QTest::qWait(0);
    QVERIFY(labelAboveTheTabs());
    QVERIFY(label->height() < label->heightForWidth(label->width()));
    const int lineHeight = label->fontMetrics().lineSpacing();
    QVERIFY(label->height() >= lineHeight);
    QCOMPARE(label->height() % lineHeight, 0); // cut after a whole line
}

// Over the mark, the record panel's words for that site; elsewhere on the row, the list's own hint.
// Words quoted from a partner's page are shown as they are, not read as markup.
void TestLinkQualityView::markToolTipSaysWhy()
{
    WindowFixture fixture({site("alpha", 2), site("bravo", 4), site("charlie", 0)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    LinkHistory history(*fixture.table());
    history.append(entry(rowIdOf(list, "alpha"), QDate(2026, 12, 14), 1, ResultPicture::BothFound, counts()));
    history.append(entry(rowIdOf(list, "bravo"), QDate(2026, 12, 14), 1, ResultPicture::OnlyMinimumFound, noindexPage()));
    QTest::mouseClick(mainWindow->showLastResultsButton(), Qt::LeftButton);

    const QStringList bravoLines = describeQuality(noindexPage()) << QStringLiteral("Found since 14 Dec 2026");
    QVERIFY2(bravoLines.join(' ').contains("<meta name=\"robots\" content=\"noindex\">"),
        qPrintable(bravoLines.join('|')));
    QCOMPARE(toolTipAt(list, list->markRect(1).center()), bravoLines.join('\n'));
    QCOMPARE(toolTipAt(list, list->markRect(0).center()),
        (describeQuality(counts()) << QStringLiteral("Found since 14 Dec 2026")).join('\n'));
    QCOMPARE(toolTipAt(list, list->markRect(2).center()), QString("Link quality not judged yet"));

    // Beside the mark: the picture and the name keep the list's hint.
    const QRect row = list->itemRect(1);
    QCOMPARE(toolTipAt(list, QPoint(row.left() + 10, row.center().y())), ListHint);
    QCOMPARE(toolTipAt(list, QPoint(row.left() + 90, row.center().y())), ListHint);

    // After Clear Results the mark is grey, and its tool tip still tells what the history holds.
    QTest::mouseClick(mainWindow->clearResultsButton(), Qt::LeftButton);
    QCOMPARE(toolTipAt(list, list->markRect(1).center()), bravoLines.join('\n'));
}

// "Changed in the last run" keeps the sites whose latest entry belongs to the last run and changed;
// "Does not count" those whose latest judgement is so. The header says how many of the register's
// sites are shown; Delete All follows the register, Run All the list.
void TestLinkQualityView::filtersNarrowTheList()
{
    WindowFixture fixture({site("alpha", 2), site("bravo", 4), site("charlie", 4), site("delta", 0), site("echo", 2)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QComboBox *filter = mainWindow->siteListFilterBox();
    QHeaderView *header = mainWindow->listHeader();
    QCOMPARE(filter->currentText(), QString("All sites"));
    QCOMPARE(filter->count(), 3);
    QCOMPARE(filter->itemText(1), QString("Changed in the last run"));
    QCOMPARE(filter->itemText(2), QString("Does not count"));

    LinkHistory history(*fixture.table());
    const QDate day(2026, 12, 14);
    // Run 1 changed echo; run 2 changed alpha and charlie, and checked bravo without a change.
    history.append(entry(rowIdOf(list, "echo"), day.addDays(-1), 1, ResultPicture::BothFound, counts(), true));
    history.append(entry(rowIdOf(list, "alpha"), day, 2, ResultPicture::BothFound, counts(), true));
    history.append(entry(rowIdOf(list, "bravo"), day.addDays(-1), 1, ResultPicture::OnlyMinimumFound, nofollow(), true));
    history.append(entry(rowIdOf(list, "bravo"), day, 2, ResultPicture::OnlyMinimumFound, nofollow(), false));
    history.append(entry(rowIdOf(list, "charlie"), day, 2, ResultPicture::OnlyMinimumFound, noindexPage(), true));
    QCOMPARE(history.lastRunId(), qint64(2));

    chooseFilter(mainWindow, "Changed in the last run");
    QCOMPARE(listTexts(list), (QStringList{"alpha", "charlie"}));
    QCOMPARE(marks(list), (QList<int>{1, 2}));
    QCOMPARE(pictures(list), (QList<int>{2, 4}));
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QString("Name (2 of 5)"));
    QVERIFY(mainWindow->runAllButton()->isEnabled());
    QVERIFY(mainWindow->deleteAllButton()->isEnabled());

    chooseFilter(mainWindow, "Does not count");
    QCOMPARE(listTexts(list), (QStringList{"bravo", "charlie"}));
    QCOMPARE(marks(list), (QList<int>{2, 2}));
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QString("Name (2 of 5)"));
    // The panel stands on a site the list shows, as after every refill.
    QCOMPARE(mainWindow->nameEdit()->text(), QString("charlie"));

    // A later judgement that counts takes charlie out at the next refill.
    history.append(entry(rowIdOf(list, "charlie"), day.addDays(1), 3, ResultPicture::BothFound, counts(), true));
    chooseFilter(mainWindow, "Does not count"); // chosen again: the list is filled anew
    QCOMPARE(listTexts(list), (QStringList{"bravo"}));
    chooseFilter(mainWindow, "Changed in the last run");
    QCOMPARE(listTexts(list), (QStringList{"charlie"}));

    // Nothing left to show: Run All has nothing to check, but Delete All still empties the register.
    history.append(entry(rowIdOf(list, "bravo"), day.addDays(1), 4, ResultPicture::BothFound, counts(), false));
    chooseFilter(mainWindow, "Changed in the last run");
    QCOMPARE(list->count(), 0);
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QString("Name (0 of 5)"));
    QVERIFY(!mainWindow->runAllButton()->isEnabled());
    QVERIFY(mainWindow->deleteAllButton()->isEnabled());

    chooseFilter(mainWindow, "All sites");
    QCOMPARE(listTexts(list), (QStringList{"alpha", "bravo", "charlie", "delta", "echo"}));
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QString("Name"));
    QVERIFY(mainWindow->runAllButton()->isEnabled());
    QCOMPARE(fixture.responder.texts(), QStringList());
}

// Run All on a narrowed list checks the sites it shows, and only those.
void TestLinkQualityView::runAllChecksTheNarrowedList()
{
    TestHttpServer server;
    serveNumberedPages(server, 4);
    WindowFixture fixture(numberedSites(server, 4));
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    LinkHistory history(*fixture.table());
    for (const int i : {1, 3})
        history.append(entry(rowIdOf(list, QStringLiteral("site%1").arg(i, 2, 10, QLatin1Char('0'))),
            QDate(2026, 12, 14), 1, ResultPicture::MinimumFound, nofollow()));
    chooseFilter(mainWindow, "Does not count");
    QCOMPARE(listTexts(list), (QStringList{"site01", "site03"}));

    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QCOMPARE(requestedPaths(server), (QStringList{sitePath(1), sitePath(3)}));
    // The list stays as narrowed until it is filled again.
    QCOMPARE(listTexts(list), (QStringList{"site01", "site03"}));
    QCOMPARE(mainWindow->siteListFilterBox()->currentText(), QString("Does not count"));
}

// A site saved while the list is narrowed is seen at once: a new site has no check yet, so the list
// shows every site again. A site the filter keeps stays in the narrowed list.
void TestLinkQualityView::savingASiteTheFilterLeavesOutShowsEverySite()
{
    WindowFixture fixture({site("alpha", 2), site("bravo", 4)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    LinkHistory history(*fixture.table());
    history.append(entry(rowIdOf(list, "bravo"), QDate(2026, 12, 14), 1, ResultPicture::OnlyMinimumFound, nofollow()));
    chooseFilter(mainWindow, "Does not count");
    QCOMPARE(listTexts(list), (QStringList{"bravo"}));

    // Renamed, bravo keeps its history and its place in the narrowed list.
    clickListRow(list, 0);
    retype(mainWindow->nameEdit(), "Bravissimo");
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Post);
    QCOMPARE(listTexts(list), (QStringList{"Bravissimo"}));
    QCOMPARE(marks(list), (QList<int>{2}));
    QCOMPARE(mainWindow->siteListFilterBox()->currentText(), QString("Does not count"));

    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Insert);
    retype(mainWindow->nameEdit(), "charlie");
    retype(mainWindow->urlEdit(), "partner.example/charlie");
    retype(mainWindow->minimumRequiredEdit(), "mysite.com");
    mainWindow->recordNavigator()->trigger(RecordNavigator::Action::Post);
    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(mainWindow->siteListFilterBox()->currentText(), QString("All sites"));
    QCOMPARE(listTexts(list), (QStringList{"alpha", "Bravissimo", "charlie"}));
    QCOMPARE(selectedRows(list), (QList<int>{2}));
    QCOMPARE(marks(list), (QList<int>{0, 2, 0}));
    QCOMPARE(mainWindow->linkQualityLabel()->text(), QString("Link quality not judged yet"));
}

// During a run each stored site's mark follows its picture, from the entry the run added to the
// history; the record panel then shows the new words for its site.
void TestLinkQualityView::marksFollowARun()
{
    TestHttpServer server;
    server.setRoute("/counts.htm", 200, "<p>Links: <a href=\"http://www.mysite.com/\">My Site</a></p>");
    server.setRoute(
        "/nofollow.htm", 200, "<p>Links: <a rel=\"nofollow\" href=\"http://www.mysite.com/\">My Site</a></p>");
    const QString code = QStringLiteral("<a href=\"http://www.mysite.com/\">My Site</a>");
    WindowFixture fixture({servedSite("alpha", server, "/counts.htm", "mysite.com", code),
        servedSite("bravo", server, "/nofollow.htm", "mysite.com", code),
        servedSite("charlie", server, "/missing.htm", "mysite.com", code)});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    QCOMPARE(marks(list), (QList<int>{0, 0, 0}));
    clickListRow(list, 1);
    QCOMPARE(mainWindow->linkQualityLabel()->text(), QString("Link quality not judged yet"));

    RUN_TO_END(mainWindow, mainWindow->runAllButton());

    const LinkHistory history(*fixture.table());
    QList<int> latest;
    for (const QString name : {"alpha", "bravo", "charlie"}) {
        const std::optional<LinkCheckEntry> stored = history.latestEntry(rowIdOf(list, name));
        QVERIFY2(stored, qPrintable(name));
        latest << int(stored->quality.standing);
    }
    QCOMPARE(latest, (QList<int>{int(Standing::Counts), int(Standing::DoesNotCount), int(Standing::NotJudged)}));
    QCOMPARE(marks(list), latest);
    // The run ends on the site the list highlights: bravo, with its new words.
    QCOMPARE(mainWindow->nameEdit()->text(), QString("bravo"));
    const QList<LinkCheckEntry> bravo = history.entries(rowIdOf(list, "bravo"));
    QCOMPARE(mainWindow->linkQualityLabel()->text(),
        (describeQuality(bravo.constFirst().quality) << describeSince(linkSince(bravo), ViewToday)).join('\n'));
}

// While a run holds the record panel still, the site it shows gets its new words as soon as its
// result is stored; the list's marks wait, like its pictures, for the run's end.
void TestLinkQualityView::recordPanelFollowsItsSiteDuringARun()
{
    TestHttpServer server;
    serveNumberedPages(server, 2);
    server.setDelay(sitePath(1), 5000);
    WindowFixture fixture(numberedSites(server, 2));
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    clickListRow(list, 0);
    QLabel *label = mainWindow->linkQualityLabel();
    QCOMPARE(label->text(), QString("Link quality not judged yet"));

    QTest::mouseClick(mainWindow->runAllButton(), Qt::LeftButton);
    const QPointer<CheckRunWorker> worker(mainWindow->checkWorker());
    QVERIFY(worker);
    QTRY_COMPARE(list->markValue(0), int(Standing::Counts));
    QVERIFY(worker);
    QCOMPARE(list->displayedMarkValue(0), int(Standing::NotJudged));
    const QList<LinkCheckEntry> stored = LinkHistory(*fixture.table()).entries(list->key(0));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(label->text(),
        (describeQuality(stored.constFirst().quality) << QStringLiteral("Found since 15 Dec 2026")).join('\n'));

    QTest::mouseClick(mainWindow->abortButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!worker, 30000);
    QCOMPARE(marks(list), (QList<int>{int(Standing::Counts), int(Standing::NotJudged)}));
}

PELLWICK_TEST_MAIN(TestLinkQualityView)
#include "tst_linkqualityview.moc"
