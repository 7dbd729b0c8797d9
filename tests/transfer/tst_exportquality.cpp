#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"
#include "core/check/LinkHistory.h"
#include "core/register/SiteRegister.h"
#include "core/transfer/ExportChoices.h"
#include "core/transfer/ExportRun.h"
#include "formats/SourceReader.h"
#include "harness/TestMain.h"
#include "platform/Table.h"
#include "support/ExportDriver.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList QualityTitles{"LinkQuality", "LinkReasons", "AnchorText", "LinksToTarget", "OutboundLinks",
    "FinalUrl", "LastChecked", "FoundOrMissingSince"};

// Anchor text as a hostile partner page may give it: a formula, markup, quotes and a line break.
const QString HostileAnchor
    = QStringLiteral("=HYPERLINK(\"http://evil.example\",\"x\")<script>alert('&amp;')</script>\r\nsecond \"line\"");

SiteRow site(const QString &name)
{
    SiteRow row;
    row.name = name;
    row.url = QStringLiteral("%1.example/links.htm").arg(name.toLower());
    row.shortCheck = QStringLiteral("mysite.com");
    row.longCheck = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>");
    row.imageIndex = 2;
    row.added = QDate(2026, 1, 5);
    return row;
}

// Noon UTC `daysAgo` days before today, so that the local date is the same day in every time zone
// the tests run in.
QDateTime daysAgo(int days)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0), Qt::UTC);
}

QString shown(const QDateTime &time)
{
    return QLocale::c().toString(time.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

LinkCheckEntry entry(qint64 siteRow, const QDateTime &at, ResultPicture picture, LinkStanding standing)
{
    LinkCheckEntry made;
    made.siteRow = siteRow;
    made.checkedAt = at;
    made.picture = picture;
    made.quality.standing = standing;
    made.quality.notJudged = standing == LinkStanding::NotJudged ? NotJudgedReason::FetchFailed : NotJudgedReason::None;
    made.quality.target = QStringLiteral("http://www.mysite.com/");
    made.httpStatus = standing == LinkStanding::NotJudged ? 0 : 200;
    return made;
}

// A register of four sites in a folder of its own, opened as the program opens it, with checks in
// its history:
// - Alpha: its link counts, found in both checks;
// - Beta: nofollow on a noindex page, a hostile anchor text, found since its last two checks;
// - Delta: found, then its page could not be fetched (not judged, missing since);
// - Gamma: never checked.
struct CheckedRegister
{
    CheckedRegister()
    {
        RegisterFiles::write(dir.path(), {site("Alpha"), site("Beta"), site("Gamma"), site("Delta")});
        siteRegister = std::make_unique<SiteRegister>(messages);
        siteRegister->open(dir.path() + QLatin1Char('/'));
        QList<qint64> rowIds;
        const QList<QVariant> names = table()->fieldValues(QStringLiteral("Name"), &rowIds);
        for (qsizetype i = 0; i < names.size(); ++i)
            rows.insert(names.at(i).toString(), rowIds.at(i));
        LinkHistory &history = siteRegister->history();

        history.append(entry(rows["Alpha"], daysAgo(20), ResultPicture::BothFound, LinkStanding::Counts));
        LinkCheckEntry alpha = entry(rows["Alpha"], alphaChecked, ResultPicture::BothFound, LinkStanding::Counts);
        alpha.quality.anchorText = QStringLiteral("My site");
        alpha.quality.linksToTarget = 2;
        alpha.quality.outboundLinks = 14;
        alpha.finalUrl = QStringLiteral("https://alpha.example/links.htm");
        history.append(alpha);

        history.append(entry(rows["Beta"], daysAgo(9), ResultPicture::NeitherFound, LinkStanding::DoesNotCount));
        history.append(entry(rows["Beta"], daysAgo(5), ResultPicture::BothFound, LinkStanding::Counts));
        beta = entry(rows["Beta"], daysAgo(1), ResultPicture::BothFound, LinkStanding::DoesNotCount);
        beta.quality.faults = LinkFault::Nofollow | LinkFault::NoindexPage;
        beta.quality.rel = QStringLiteral("nofollow");
        beta.quality.anchorText = HostileAnchor;
        beta.quality.linksToTarget = 1;
        beta.quality.outboundLinks = 250;
        beta.finalUrl = QStringLiteral("https://beta.example/links.htm?a=1&b=<2>");
        history.append(beta);

        history.append(entry(rows["Delta"], daysAgo(9), ResultPicture::BothFound, LinkStanding::Counts));
        delta = entry(rows["Delta"], daysAgo(2), ResultPicture::MinimumNotFound, LinkStanding::NotJudged);
        delta.failure = QStringLiteral("Connection refused");
        history.append(delta);
    }
    ~CheckedRegister() { siteRegister->close(); }

    Table *table() const { return siteRegister->table(); }

    // Exports every field of the register and then the quality columns (when `quality`) to
    // `format`, into the register's folder.
    QString exportTo(TransferFormat format, bool quality, const QString &name)
    {
        ExportChoices choices = ExportChoices::initial();
        choices.format = format;
        choices.addQualityColumns = quality;
        TargetOptions options = choices.options;
        options.fileName = QDir(dir.path()).filePath(name);
        options.columns = choices.arrange(ExportRun::tableColumns(*table()));
        const std::unique_ptr<TargetWriter> writer = makeTargetWriter(format);
        if (!writer)
            return {};
        const ExportRun::Outcome outcome = ExportRun::run(*table(), *writer, options, {}, &siteRegister->history());
        if (outcome.status != ExportRun::Outcome::Status::Written) {
            qWarning() << outcome.message;
            return {};
        }
        return options.fileName;
    }

    QTemporaryDir dir;
    RecordingMessages messages;
    std::unique_ptr<SiteRegister> siteRegister;
    QHash<QString, qint64> rows;
    const QDateTime alphaChecked = daysAgo(3).addSecs(-(4 * 3600 + 5 * 60 + 6)); // 07:54:54 UTC
    LinkCheckEntry beta;
    LinkCheckEntry delta;
};

struct ReadBack
{
    QStringList titles;
    QList<QStringList> rows;
    // The row whose first value is `name`, by title.
    QHash<QString, QString> row(const QString &name) const
    {
        QHash<QString, QString> byTitle;
        for (const QStringList &values : rows) {
            if (values.value(0) != name)
                continue;
            for (qsizetype i = 0; i < titles.size(); ++i)
                byTitle.insert(titles.at(i), values.value(i));
        }
        return byTitle;
    }
};

// The file as the program's own import reader sees it.
ReadBack readBack(TransferFormat format, const QString &fileName)
{
    ReadBack result;
    const std::unique_ptr<SourceReader> reader = makeSourceReader(format, fileName);
    if (!reader)
        return result;
    SourceOptions options;
    options.fileName = fileName;
    options.text.delimiter = QLatin1Char('\t');
    options.text.encoding = "UTF-8";
    if (!reader->open(options)) {
        qWarning() << reader->error().message;
        return result;
    }
    result.titles = reader->columnTitles();
    QStringList values;
    while (result.rows.size() < 100 && reader->readRow(values))
        result.rows << values;
    return result;
}

// Where a user clicks a check box: on its square (a box stretched across its page does not take a
// click in its empty right part).
QPoint indicatorOf(QCheckBox *box)
{
    return QPoint(box->height() / 2, box->height() / 2);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestExportQuality : public QObject
{
    Q_OBJECT

private slots:
    void qualityColumnsFollowTheFields_data();
    void qualityColumnsFollowTheFields();
    void hostileAnchorTextComesOutAsData();
    void everyWriterTakesTheQualityColumns_data();
    void everyWriterTakesTheQualityColumns();
    void offWritesExactlyWhatItAlwaysWrote_data();
    void offWritesExactlyWhatItAlwaysWrote();
    void sinceInOnePassAgreesWithEachSitesEntries();
    void choiceIsKeptInNamedSets();
    void wizardTicksTheBoxAndExports();
};

void TestExportQuality::qualityColumnsFollowTheFields_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("delimited text") << TransferFormat::Text << "sites.txt";
    QTest::newRow("Excel spreadsheet") << TransferFormat::XLS << "sites.xls";
    QTest::newRow("HTML") << TransferFormat::HTML << "sites.htm";
    QTest::newRow("XML") << TransferFormat::XML << "sites.xml";
}

void TestExportQuality::qualityColumnsFollowTheFields()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, file);
    CheckedRegister checked;
    const QString written = checked.exportTo(format, true, file);
    QVERIFY(!written.isEmpty());
    const ReadBack back = readBack(format, written);

    // The register's fields first, as they always come, then the quality columns.
    const QStringList fieldTitles = back.titles.mid(0, back.titles.size() - QualityTitles.size());
    QCOMPARE(fieldTitles.size(), ExportRun::tableColumns(*checked.table()).size());
    QCOMPARE(back.titles.mid(fieldTitles.size()), QualityTitles);
    QCOMPARE(back.rows.size(), 4);

    const QHash<QString, QString> alpha = back.row(QStringLiteral("Alpha"));
    QCOMPARE(alpha.value("LinkQuality"), QStringLiteral("counts"));
    QCOMPARE(alpha.value("LinkReasons"),
        describeQuality(checked.siteRegister->history().latestEntry(checked.rows["Alpha"])->quality)
            .join(QLatin1String("; ")));
    QVERIFY(!alpha.value("LinkReasons").isEmpty());
    QCOMPARE(alpha.value("AnchorText"), QStringLiteral("My site"));
    QCOMPARE(alpha.value("LinksToTarget"), QStringLiteral("2"));
    QCOMPARE(alpha.value("OutboundLinks"), QStringLiteral("14"));
    QCOMPARE(alpha.value("FinalUrl"), QStringLiteral("https://alpha.example/links.htm"));
    QCOMPARE(alpha.value("LastChecked"), checked.alphaChecked.toString(QStringLiteral("yyyy-MM-dd")) + "T07:54:54Z");
    QCOMPARE(alpha.value("FoundOrMissingSince"), QStringLiteral("Found since %1").arg(shown(daysAgo(20))));

    const QHash<QString, QString> beta = back.row(QStringLiteral("Beta"));
    QCOMPARE(beta.value("LinkQuality"), QStringLiteral("does not count"));
    // The reasons quote the anchor text with its line break, which an HTML page read back shows as a
    // space; how each format keeps a line break is tested with the anchor text itself.
    QCOMPARE(beta.value("LinkReasons").simplified(),
        describeQuality(checked.beta.quality).join(QLatin1String("; ")).simplified());
    QCOMPARE(beta.value("LinksToTarget"), QStringLiteral("1"));
    QCOMPARE(beta.value("OutboundLinks"), QStringLiteral("250"));
    QCOMPARE(beta.value("FinalUrl"), checked.beta.finalUrl);
    QCOMPARE(beta.value("FoundOrMissingSince"), QStringLiteral("Found since %1").arg(shown(daysAgo(5))));

    const QHash<QString, QString> delta = back.row(QStringLiteral("Delta"));
    QCOMPARE(delta.value("LinkQuality"), QStringLiteral("not judged"));
    QCOMPARE(delta.value("LinksToTarget"), QStringLiteral("0"));
    QCOMPARE(delta.value("FoundOrMissingSince"),
        QStringLiteral("Found 9 days ago; missing since %1").arg(shown(daysAgo(2))));

    // Never checked: not judged, and nothing else to say.
    const QHash<QString, QString> gamma = back.row(QStringLiteral("Gamma"));
    QCOMPARE(gamma.value("LinkQuality"), QStringLiteral("not judged"));
    for (const QString &title : QualityTitles.mid(1))
        QVERIFY2(gamma.value(title).isEmpty(), qPrintable(title + ": " + gamma.value(title)));
}

void TestExportQuality::hostileAnchorTextComesOutAsData()
{
    CheckedRegister checked;

    // Delimited text: the value qualified, its quotes doubled, and the leading "=" defused so that
    // a spreadsheet opening the file shows it rather than running it.
    const QString text = checked.exportTo(TransferFormat::Text, true, QStringLiteral("sites.txt"));
    QVERIFY(!text.isEmpty());
    QString quoted = QStringLiteral("'") + HostileAnchor;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    QVERIFY(contents(text).contains("\"" + quoted.toUtf8() + "\""));
    QCOMPARE(readBack(TransferFormat::Text, text).row(QStringLiteral("Beta")).value("AnchorText"),
        QStringLiteral("'") + HostileAnchor);

    // HTML: no markup of the partner's page reaches the page written.
    const QString html = checked.exportTo(TransferFormat::HTML, true, QStringLiteral("sites.htm"));
    QVERIFY(!html.isEmpty());
    const QByteArray page = contents(html);
    QVERIFY(!page.contains("<script>"));
    QVERIFY(page.contains("&lt;script&gt;"));
    QVERIFY(page.contains("&amp;amp;"));

    // XML: the document stays well formed and gives the text back as it was.
    const QString xml = checked.exportTo(TransferFormat::XML, true, QStringLiteral("sites.xml"));
    QVERIFY(!xml.isEmpty());
    QVERIFY(!contents(xml).contains("<script>"));
    QCOMPARE(readBack(TransferFormat::XML, xml).row(QStringLiteral("Beta")).value("AnchorText"), HostileAnchor);

    // SQL script: a string literal with its quotes doubled, which no statement can break out of.
    const QString sql = checked.exportTo(TransferFormat::SQL, true, QStringLiteral("sites.sql"));
    QVERIFY(!sql.isEmpty());
    const QByteArray script = contents(sql);
    QVERIFY(script.contains("alert(''&amp;'')"));
    QVERIFY(!script.contains("alert('&amp;')"));

    // Excel spreadsheet: a text cell, never a formula.
    const QString sheet = checked.exportTo(TransferFormat::XLS, true, QStringLiteral("sites.xls"));
    QVERIFY(!sheet.isEmpty());
    QCOMPARE(readBack(TransferFormat::XLS, sheet).row(QStringLiteral("Beta")).value("AnchorText"), HostileAnchor);
}

void TestExportQuality::everyWriterTakesTheQualityColumns_data()
{
    QTest::addColumn<TransferFormat>("format");
    for (TransferFormat format : TransferFormats::exportFormats()) {
        if (format != TransferFormat::Clipboard && makeTargetWriter(format))
            QTest::newRow(qPrintable(TransferFormats::title(format))) << format;
    }
}

// Each writer takes the extra columns, the hostile anchor text among them, as it takes the
// register's fields; where the program reads the format back, the values are there, last.
void TestExportQuality::everyWriterTakesTheQualityColumns()
{
    QFETCH(TransferFormat, format);
    CheckedRegister checked;
    const QString written
        = checked.exportTo(format, true, QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    QVERIFY(!written.isEmpty());
    QVERIFY(QFileInfo(written).size() > 0);
    if (!makeSourceReader(format, written))
        return;
    const ReadBack back = readBack(format, written);
    QCOMPARE(back.rows.size(), 4);
    const qsizetype first = back.titles.size() - QualityTitles.size();
    QVERIFY(first > 0);
    for (const QStringList &row : back.rows) {
        const QString expected = row.value(0) == QLatin1String("Alpha") ? QStringLiteral("counts")
            : row.value(0) == QLatin1String("Beta")                     ? QStringLiteral("does not count")
                                                                        : QStringLiteral("not judged");
        QCOMPARE(row.value(first), expected);
        if (row.value(0) == QLatin1String("Beta"))
            QCOMPARE(row.value(first + 4), QStringLiteral("250"));
    }
}

void TestExportQuality::offWritesExactlyWhatItAlwaysWrote_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("delimited text") << TransferFormat::Text << "sites.txt";
    QTest::newRow("HTML") << TransferFormat::HTML << "sites.htm";
    QTest::newRow("XML") << TransferFormat::XML << "sites.xml";
    QTest::newRow("SQL") << TransferFormat::SQL << "sites.sql";
    QTest::newRow("SYLK") << TransferFormat::SYLK << "sites.slk";
    QTest::newRow("LDIF") << TransferFormat::LDIF << "sites.ldif";
}

// With the choice off, the run reads no history: the file is the one an export without a history
// writes, byte for byte, although every site but one has checks.
void TestExportQuality::offWritesExactlyWhatItAlwaysWrote()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, file);
    CheckedRegister checked;
    const QString withHistory = checked.exportTo(format, false, file);
    QVERIFY(!withHistory.isEmpty());
    const QByteArray written = contents(withHistory);

    ExportChoices choices = ExportChoices::initial();
    QVERIFY(!choices.addQualityColumns);
    choices.format = format;
    TargetOptions options = choices.options;
    // In a folder of its own under the same name: some formats write the file's name into it.
    QVERIFY(QDir(checked.dir.path()).mkdir(QStringLiteral("plain")));
    options.fileName = QDir(checked.dir.path()).filePath(QStringLiteral("plain/") + file);
    options.columns = ExportRun::tableColumns(*checked.table());
    const std::unique_ptr<TargetWriter> writer = makeTargetWriter(format);
    QCOMPARE(ExportRun::run(*checked.table(), *writer, options).status, ExportRun::Outcome::Status::Written);
    QCOMPARE(written, contents(options.fileName));
    for (const QString &title : QualityTitles)
        QVERIFY2(!written.contains(title.toUtf8()), qPrintable(title));
}

// FoundOrMissingSince comes from one pass over the whole history, in which the sites' entries lie
// interleaved as check runs wrote them: it must say what each site's own entries say.
void TestExportQuality::sinceInOnePassAgreesWithEachSitesEntries()
{
    // F found, M missing, oldest first.
    const QStringList patterns{"F", "M", "FFM", "MFF", "FMFMM", "FFMMF", "MMM", "FMMFFM", "MFMFMF"};
    QList<SiteRow> sites;
    for (const QString &pattern : patterns)
        sites << site(QStringLiteral("Site %1").arg(pattern));
    sites << site(QStringLiteral("Unchecked"));
    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), sites);
    RecordingMessages messages;
    SiteRegister siteRegister(messages);
    siteRegister.open(dir.path() + QLatin1Char('/'));
    QHash<QString, qint64> rows;
    QList<qint64> rowIds;
    const QList<QVariant> names = siteRegister.table()->fieldValues(QStringLiteral("Name"), &rowIds);
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.insert(names.at(i).toString(), rowIds.at(i));
    for (int run = 0; run < 6; ++run) {
        for (const QString &pattern : patterns) {
            if (run >= pattern.size())
                continue;
            const bool found = pattern.at(run) == QLatin1Char('F');
            siteRegister.history().append(entry(rows[QStringLiteral("Site %1").arg(pattern)], daysAgo(12 - 2 * run),
                found ? ResultPicture::BothFound : ResultPicture::NeitherFound,
                found ? LinkStanding::Counts : LinkStanding::DoesNotCount));
        }
    }

    const QHash<qint64, LinkSince> sinces = siteRegister.history().sinceOfEverySite();
    QCOMPARE(sinces.size(), patterns.size());
    QVERIFY(!sinces.contains(rows[QStringLiteral("Unchecked")]));
    for (const QString &pattern : patterns) {
        const qint64 row = rows[QStringLiteral("Site %1").arg(pattern)];
        const LinkSince expected = linkSince(siteRegister.history().entries(row));
        const LinkSince got = sinces.value(row);
        QCOMPARE(int(got.state), int(expected.state));
        QCOMPARE(got.since, expected.since);
        QCOMPARE(got.lastFound, expected.lastFound);
    }
    // Two read by hand: missing twice after being found, and found again after being missing.
    const LinkSince fmfmm = sinces.value(rows[QStringLiteral("Site FMFMM")]);
    QCOMPARE(int(fmfmm.state), int(LinkSince::State::Missing));
    QCOMPARE(fmfmm.since, daysAgo(6).toLocalTime().date());
    QCOMPARE(fmfmm.lastFound, daysAgo(8).toLocalTime().date());
    const LinkSince ffmmf = sinces.value(rows[QStringLiteral("Site FFMMF")]);
    QCOMPARE(int(ffmmf.state), int(LinkSince::State::Found));
    QCOMPARE(ffmmf.since, daysAgo(4).toLocalTime().date());
    siteRegister.close();
}

void TestExportQuality::choiceIsKeptInNamedSets()
{
    ExportChoices choices = ExportChoices::initial();
    QVERIFY(!choices.addQualityColumns);
    choices.addQualityColumns = true;
    QVERIFY(ExportChoices::fromMap(choices.toMap(), ExportChoices::initial()).addQualityColumns);
    // A set saved before the choice existed leaves it as it was.
    QVariantMap older = choices.toMap();
    older.remove(QStringLiteral("linkQualityColumns"));
    QVERIFY(ExportChoices::fromMap(older, choices).addQualityColumns);
    QVERIFY(!ExportChoices::fromMap(older, ExportChoices::initial()).addQualityColumns);
}

void TestExportQuality::wizardTicksTheBoxAndExports()
{
    WindowFixture fixture({site("Alpha"), site("Beta")});
    QList<qint64> rowIds;
    const QList<QVariant> names = fixture.table()->fieldValues(QStringLiteral("Name"), &rowIds);
    QCOMPARE(names.value(0).toString(), QStringLiteral("Alpha"));
    LinkCheckEntry alpha = entry(rowIds.at(0), daysAgo(1), ResultPicture::BothFound, LinkStanding::Counts);
    alpha.quality.anchorText = QStringLiteral("My site");
    LinkHistory(*fixture.table()).append(alpha);
    const QString first = fixture.filePath(QStringLiteral("first.txt"));
    const QString second = fixture.filePath(QStringLiteral("second.txt"));

    bool offAtFirst = true;
    QString picture;
    ExportDriver::exportThroughCommand(
        fixture.mainWindow(), TransferFormat::Text, first, [&offAtFirst, &picture](ExportWizard &wizard) {
            while (wizard.currentId() != ExportWizard::ColumnsPageId)
                wizard.next();
            QCheckBox *box = wizard.columnsPage()->qualityBox();
            offAtFirst = !box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton, {}, indicatorOf(box));
            picture = QDir::temp().filePath(QStringLiteral("pellwick-export-columns-page.png"));
            wizard.grab().save(picture);
        });
    QVERIFY(offAtFirst);
    QVERIFY(fixture.responder.prompts().isEmpty());
    const ReadBack back = readBack(TransferFormat::Text, first);
    QCOMPARE(back.titles.mid(back.titles.size() - QualityTitles.size()), QualityTitles);
    QCOMPARE(back.row(QStringLiteral("Alpha")).value("LinkQuality"), QStringLiteral("counts"));
    QCOMPARE(back.row(QStringLiteral("Alpha")).value("AnchorText"), QStringLiteral("My site"));
    QCOMPARE(back.row(QStringLiteral("Beta")).value("LinkQuality"), QStringLiteral("not judged"));

    // The next export starts from this one's choices, the box still ticked; unticked, the
    // columns go again.
    bool onAtSecond = false;
    ExportDriver::exportThroughCommand(
        fixture.mainWindow(), TransferFormat::Text, second, [&onAtSecond](ExportWizard &wizard) {
            while (wizard.currentId() != ExportWizard::ColumnsPageId)
                wizard.next();
            QCheckBox *box = wizard.columnsPage()->qualityBox();
            onAtSecond = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton, {}, indicatorOf(box));
        });
    QVERIFY(onAtSecond);
    const ReadBack plain = readBack(TransferFormat::Text, second);
    QCOMPARE(plain.titles.size(), ExportRun::tableColumns(*fixture.table()).size());
    QVERIFY(!plain.titles.contains(QStringLiteral("LinkQuality")));
}

PELLWICK_TEST_MAIN(TestExportQuality)
#include "tst_exportquality.moc"
