#include "app/MainWindow.h"
#include "core/register/SiteOrder.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ExportRun.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/RecordingWriter.h"
#include "widgets/ColumnListBox.h"

#include "check/CheckRunHarness.h"

#include <QLocale>

using namespace CheckRunHarness;

// Names in several scripts, in the order the user's language reads them: the site list, Run All's
// walk (one transfer at a time, so the server sees the requests in the run's order) and an export's
// rows all follow it, letter case ignored and accented letters beside their base letters, or
// where the language puts them.
class TestSiteOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Clock::setTodayForTesting(Today); }
    void cleanupTestCase() { Clock::setTodayForTesting(QDate()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void listRunAndExportFollowTheLanguage_data();
    void listRunAndExportFollowTheLanguage();
    void localeWithoutLanguageSortsLikeTheRoot();
};

namespace {

// Stored in an order of their own, neither sorted nor the reverse of it.
const QStringList Stored{QStringLiteral("Zebra"), QStringLiteral("\u0416\u0443\u043A"), QStringLiteral("apple"),
    QStringLiteral("\u00D8resund"), QStringLiteral("\u00C8ve"), QStringLiteral("site 9"),
    QStringLiteral("\u0386\u03BB\u03C6\u03B1"), QStringLiteral("\u00D1and\u00FA"), QStringLiteral("lupa"),
    QStringLiteral("Evelyn"), QStringLiteral("\u0141\u00F3d\u017A"), QStringLiteral("Site 10"),
    QStringLiteral("\u03B2\u03AE\u03C4\u03B1"), QStringLiteral("Nora"), QStringLiteral("\u00C9COLE"),
    QStringLiteral("\u0430\u0437\u0431\u0443\u043A\u0430"), QStringLiteral("Oslo"), QStringLiteral("eagle")};

// The root order of the Unicode collation, which English keeps: É and È beside E, Ł beside L, Ñ
// beside N, Ø beside O, Greek after Latin, Cyrillic after Greek; "site 9" before "Site 10".
const QStringList RootOrder{QStringLiteral("apple"), QStringLiteral("eagle"), QStringLiteral("\u00C9COLE"),
    QStringLiteral("\u00C8ve"), QStringLiteral("Evelyn"), QStringLiteral("\u0141\u00F3d\u017A"), QStringLiteral("lupa"),
    QStringLiteral("\u00D1and\u00FA"), QStringLiteral("Nora"), QStringLiteral("\u00D8resund"), QStringLiteral("Oslo"),
    QStringLiteral("site 9"), QStringLiteral("Site 10"), QStringLiteral("Zebra"),
    QStringLiteral("\u0386\u03BB\u03C6\u03B1"), QStringLiteral("\u03B2\u03AE\u03C4\u03B1"),
    QStringLiteral("\u0430\u0437\u0431\u0443\u043A\u0430"), QStringLiteral("\u0416\u0443\u043A")};

QStringList moved(QStringList names, const QString &name, const QString &after)
{
    names.removeOne(name);
    names.insert(names.indexOf(after) + 1, name);
    return names;
}

QString pathOf(const QString &name)
{
    return QStringLiteral("/page%1.htm").arg(Stored.indexOf(name));
}

} // namespace

void TestSiteOrder::listRunAndExportFollowTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("English") << "en_US" << RootOrder;
    // Danish puts Ø after Z, Polish Ł after L, Spanish Ñ after N.
    QTest::newRow("Danish") << "da_DK" << moved(RootOrder, QStringLiteral("\u00D8resund"), QStringLiteral("Zebra"));
    QTest::newRow("Polish") << "pl_PL" << moved(RootOrder, QStringLiteral("\u0141\u00F3d\u017A"), QStringLiteral("lupa"));
    QTest::newRow("Spanish") << "es_ES" << moved(RootOrder, QStringLiteral("\u00D1and\u00FA"), QStringLiteral("Nora"));
}

void TestSiteOrder::listRunAndExportFollowTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);
    QLocale::setDefault(QLocale(locale));

    TestHttpServer server;
    QList<SiteRow> rows;
    for (const QString &name : Stored) {
        server.setRoute(pathOf(name), 200, "<p><a href=\"http://www.mysite.com\">mysite.com</a></p>");
        rows << servedSite(name, server, pathOf(name));
    }
    const TransfersSetting oneAtATime("1");
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();

    QCOMPARE(listTexts(mainWindow->siteList()), expected);
    // The record panel shows the last site of the list, as ever.
    QCOMPARE(fixture.table()->text(SiteSchema::Name), expected.constLast());

    RUN_TO_END(mainWindow, mainWindow->runAllButton());
    QStringList expectedPaths;
    for (const QString &name : expected)
        expectedPaths << pathOf(name);
    QCOMPARE(requestedPaths(server), expectedPaths);

    auto log = std::make_shared<RecordingWriter::Log>();
    RecordingWriter writer(log);
    TargetOptions options;
    options.columns = ExportRun::tableColumns(*fixture.table());
    QCOMPARE(ExportRun::run(*fixture.table(), writer, options).status, ExportRun::Outcome::Status::Written);
    QStringList exported;
    for (const QVariantList &row : std::as_const(log->rows))
        exported << row.at(0).toString();
    QCOMPARE(exported, expected);
    QCOMPARE(fixture.responder.texts(), QStringList());
}

// A service or a container often runs with the C locale, which names no language: the sites are
// then in the root order, not in the order of their character codes (every accented Name after Z).
void TestSiteOrder::localeWithoutLanguageSortsLikeTheRoot()
{
    const SiteOrder order(QLocale::c());
    QList<QVariant> names;
    QList<qint64> rowIds;
    for (const QString &name : Stored) {
        names << name;
        rowIds << rowIds.size() + 1;
    }
    QStringList sorted;
    for (const qsizetype position : order.sortedPositions(names, rowIds))
        sorted << Stored.at(position);
    QCOMPARE(sorted, RootOrder);

    // Names that sort alike (leading zeros, letter case) keep the order of their row ids.
    const QList<QVariant> alike{QStringLiteral("Site 01"), QStringLiteral("site 1"), QStringLiteral("SITE 1")};
    QCOMPARE(order.sortedPositions(alike, {30, 20, 10}), (QList<qsizetype>{2, 1, 0}));
}

PELLWICK_TEST_MAIN(TestSiteOrder)
#include "tst_siteorder.moc"
