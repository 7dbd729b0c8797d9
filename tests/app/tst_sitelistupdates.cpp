#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"

#include "check/CheckRunHarness.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QRandomGenerator>

using namespace CheckRunHarness;

// The site list follows each write in place: a site added, renamed (in letter case only, or far
// across the list), edited, deleted, or given a result by a check run. After every step of a long
// random sequence the window shows exactly what a second window over the same register shows once
// it has filled its list afresh: the names in order, their pictures and marks, the selection, the
// focus, the header's count and the record in the editors. Some steps narrow the list ("Show:").
class TestSiteListUpdates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Clock::setTodayForTesting(Today); }
    void cleanupTestCase() { Clock::setTodayForTesting(QDate()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void randomWritesMatchAFreshFill_data();
    void randomWritesMatchAFreshFill();
};

namespace {

// Words to build Names from: accents, other scripts, letters that sort apart in some languages.
const QStringList Words{QStringLiteral("alpha"), QStringLiteral("\u00C8ve"), QStringLiteral("zebra"),
    QStringLiteral("\u00D1and\u00FA"), QStringLiteral("Nora"), QStringLiteral("\u00D8resund"), QStringLiteral("oslo"),
    QStringLiteral("\u0141\u00F3d\u017A"), QStringLiteral("Lupa"), QStringLiteral("\u0386\u03BB\u03C6\u03B1"),
    QStringLiteral("\u0416\u0443\u043A"), QStringLiteral("Stra\u00DFe"), QStringLiteral("site"), QStringLiteral("\u00E9cole")};

const QByteArray FoundPage = "<p><a href=\"http://www.mysite.com\">mysite.com</a></p>";
const QByteArray NofollowPage = "<p><a rel=\"nofollow\" href=\"http://www.mysite.com\">mysite.com</a></p>";
const QByteArray MissingPage = "<p>No links here.</p>";

// What a window shows of its list and record.
struct Shown
{
    int displayed = 0;
    QStringList names;
    QList<qint64> keys;
    QList<int> images;
    QList<int> marks;
    QList<int> selected;
    int focus = -1;
    QString header;
    bool runAll = false;
    bool deleteAll = false;
    qint64 record = -1;
    QStringList editors;
    int filter = 0;

    bool operator==(const Shown &) const = default;
};

Shown shownBy(MainWindow *window, bool withSelection)
{
    Shown shown;
    const ColumnListBox *list = window->siteList();
    shown.displayed = list->displayedCount();
    for (int i = 0; i < list->count(); ++i) {
        shown.names << list->displayedText(i);
        shown.keys << list->key(i);
        shown.images << list->displayedImageValue(i);
        shown.marks << list->displayedMarkValue(i);
    }
    shown.header = window->listHeader()->model()->headerData(1, Qt::Horizontal).toString();
    shown.runAll = window->runAllButton()->isEnabled();
    shown.deleteAll = window->deleteAllButton()->isEnabled();
    shown.filter = window->siteListFilterBox()->currentIndex();
    if (withSelection) {
        shown.selected = selectedRows(list);
        shown.focus = list->itemIndex();
        shown.record = window->siteTable()->rowId();
        for (DbLineEdit *editor : {window->nameEdit(), window->urlEdit(), window->minimumRequiredEdit(),
                 window->contactNameEdit(), window->contactCompanyEdit()})
            shown.editors << editor->text();
    }
    return shown;
}

QString describe(const Shown &shown)
{
    QStringList items;
    for (int i = 0; i < shown.names.size(); ++i)
        items << QStringLiteral("%1#%2 img%3 mark%4").arg(shown.names.at(i)).arg(shown.keys.at(i)).arg(shown.images.at(i))
                     .arg(shown.marks.at(i));
    QStringList selected;
    for (int row : shown.selected)
        selected << QString::number(row);
    return QStringLiteral("[%1] selected {%2} focus %3 header '%4' runAll %5 deleteAll %6 record %7 editors [%8] filter %9")
        .arg(items.join(QLatin1String(", ")), selected.join(QLatin1Char(' ')))
        .arg(shown.focus)
        .arg(shown.header)
        .arg(shown.runAll)
        .arg(shown.deleteAll)
        .arg(shown.record)
        .arg(shown.editors.join(QLatin1Char('|')))
        .arg(shown.filter);
}

QString describeCounts(const QList<int> &counts)
{
    QStringList parts;
    for (int count : counts)
        parts << QString::number(count);
    return parts.join(QLatin1Char(' '));
}

enum class Step { Add, RenameCase, RenameFar, Edit, Delete, Run, Filter, ClearResults };

} // namespace

void TestSiteListUpdates::randomWritesMatchAFreshFill_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("locale");
    QTest::newRow("seed 1, English") << 1u << "en_US";
    QTest::newRow("seed 7, Danish") << 7u << "da_DK";
}

void TestSiteListUpdates::randomWritesMatchAFreshFill()
{
    QFETCH(quint32, seed);
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    QRandomGenerator random(seed);

    TestHttpServer server;
    server.setRoute(QStringLiteral("/page.htm"), 200, FoundPage);
    QList<SiteRow> rows;
    for (int i = 0; i < 30; ++i) {
        const QString name = Words.at(i % Words.size()) + QStringLiteral(" %1").arg(i);
        rows << servedSite(i % 3 ? name : name.toUpper(), server, QStringLiteral("/page.htm"));
    }
    const TransfersSetting oneAtATime("1");
    WindowFixture fixture(rows);
    MainWindow *window = fixture.mainWindow();
    Table *table = window->siteTable();
    ColumnListBox *list = window->siteList();
    // The second window fills its list from the same register at every step.
    WindowFixture reference(WindowFixture::ExistingDirectory(fixture.dir()));
    MainWindow *fresh = reference.mainWindow();
    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(reference.responder.texts(), QStringList());

    int made = 0;
    auto newName = [&] {
        const QString word = Words.at(int(random.bounded(int(Words.size()))));
        const QString name = word + QStringLiteral(" n%1").arg(made++);
        return random.bounded(2) ? name : name.toUpper();
    };
    // The site of a random item of the list, or of the register when the list is empty.
    auto pickSite = [&] {
        if (list->count() > 0)
            return table->findRow(list->key(int(random.bounded(list->count()))));
        table->first();
        return table->hasCurrentRecord();
    };

    // Clear Results greys the pictures until the list is filled again (by the next write); a run
    // in between shows its own results over the grey ones only.
    bool cleared = false;
    QList<int> taken(8, 0); // steps of each kind
    int narrowedCompared = 0; // comparisons of a narrowed list showing sites
    const int steps = 300;
    for (int step = 0; step < steps; ++step) {
        const int roll = int(random.bounded(100));
        Step kind = roll < 22   ? Step::Add
            : roll < 34         ? Step::RenameCase
            : roll < 50         ? Step::RenameFar
            : roll < 60         ? Step::Edit
            : roll < 76         ? Step::Delete
            : roll < 86         ? Step::Run
            : roll < 95         ? Step::Filter
                                : Step::ClearResults;
        if (kind == Step::Delete && table->recordCount() <= 5)
            kind = Step::Add;
        qint64 written = -1;
        bool compareSelection = true;
        bool fillsAgain = true; // the step is a write after which the list follows the register
        switch (kind) {
        case Step::Add:
            table->insert();
            table->setText(SiteSchema::Name, newName());
            table->setText(SiteSchema::URL, server.hostAndPort() + QStringLiteral("/page.htm"));
            table->setText(SiteSchema::ShortCheck, QStringLiteral("mysite.com"));
            table->post();
            written = table->rowId();
            break;
        case Step::RenameCase:
        case Step::RenameFar:
        case Step::Edit: {
            if (!pickSite())
                continue;
            table->edit();
            const QString name = table->text(SiteSchema::Name);
            if (kind == Step::RenameCase)
                table->setText(SiteSchema::Name, name == name.toUpper() ? name.toLower() : name.toUpper());
            else if (kind == Step::RenameFar)
                table->setText(SiteSchema::Name, newName());
            else
                table->setText(SiteSchema::ContactCompany, QStringLiteral("Company %1").arg(step));
            table->post();
            written = table->rowId();
            break;
        }
        case Step::Delete:
            if (!pickSite())
                continue;
            table->remove();
            break;
        case Step::Run: {
            if (list->count() == 0)
                continue;
            const int roll2 = int(random.bounded(3));
            server.setRoute(QStringLiteral("/page.htm"), 200,
                roll2 == 0 ? FoundPage : roll2 == 1 ? NofollowPage : MissingPage);
            clickListRow(list, int(random.bounded(list->count())));
            RUN_TO_END(window, window->runSelectedButton());
            // A run keeps the list item by item and leaves the selection as it found it; a
            // narrowed list keeps the sites it showed until it is filled again.
            compareSelection = false;
            fillsAgain = window->siteListFilter() == MainWindow::SiteListFilter::AllSites && !cleared;
            break;
        }
        case Step::Filter:
            window->setSiteListFilter(MainWindow::SiteListFilter(random.bounded(3)));
            break;
        case Step::ClearResults:
            window->clearResults();
            cleared = true;
            fillsAgain = false;
            break;
        }
        if (kind != Step::Run && kind != Step::ClearResults)
            cleared = false;
        QCOMPARE(fixture.responder.texts(), QStringList());
        ++taken[int(kind)];
        if (!fillsAgain)
            continue;
        if (window->siteListFilter() != MainWindow::SiteListFilter::AllSites && list->count() > 0)
            ++narrowedCompared;

        // The second window fills its list with the same choice and, after a post, selects the
        // written site and shows it, as the list did when it was filled after every write.
        fresh->setSiteListFilter(window->siteListFilter());
        if (written >= 0) {
            for (int i = 0; i < fresh->siteList()->count(); ++i) {
                if (fresh->siteList()->key(i) == written) {
                    fresh->siteList()->setItemIndex(i);
                    fresh->siteList()->setSelected(i, true);
                }
            }
            QVERIFY(fresh->siteTable()->findRow(written));
        }
        const Shown inPlace = shownBy(window, compareSelection);
        const Shown filled = shownBy(fresh, compareSelection);
        if (!(inPlace == filled)) {
            // The whole of both, which the failure message would cut short.
            qWarning().noquote() << "in place:" << describe(inPlace);
            qWarning().noquote() << "filled:  " << describe(filled);
        }
        QVERIFY2(inPlace == filled,
            qPrintable(QStringLiteral("step %1 (%2):\nin place: %3\nfilled:   %4")
                           .arg(step)
                           .arg(int(kind))
                           .arg(describe(inPlace), describe(filled))));
    }
    QCOMPARE(reference.responder.texts(), QStringList());
    // The sequence took every kind of step, and compared narrowed lists that showed sites.
    QVERIFY2(!taken.contains(0), qPrintable(QStringLiteral("steps taken of each kind: %1").arg(describeCounts(taken))));
    QVERIFY(narrowedCompared > 0);
}

PELLWICK_TEST_MAIN(TestSiteListUpdates)
#include "tst_sitelistupdates.moc"
