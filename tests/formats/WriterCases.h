#pragma once

// What the tests of the export writers share: the register's columns, the rows of each case,
// writing them through a writer, and running the outside program that reads the file back.

#include "ExportValues.h"
#include "TargetWriter.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace WriterCases {

using Rows = QList<QVariantList>;

inline QString longMemo()
{
    QString memo;
    for (int i = 0; memo.size() < 2000; ++i)
        memo += QStringLiteral("Zeile %1: Grüße aus Köln, café au lait. ").arg(i);
    return memo.left(2000);
}

// One row as the register holds it, in the register's field order.
inline QVariantList site(const QString &name, const QString &url, const QDate &added, const QDate &lastFound,
    const QString &contact, const QString &email, const QString &company, const QString &shortCheck,
    const QString &longCheck, const QVariant &image, const QString &notes)
{
    return {name, url, added, lastFound, contact, email, company, shortCheck, longCheck, image, notes};
}

inline Rows plainRows()
{
    return {site(QStringLiteral("Alpha Books"), QStringLiteral("alpha.example/links.html"), QDate(2026, 3, 7),
                QDate(2026, 11, 30), QStringLiteral("Ann Smith"), QStringLiteral("ann@alpha.example"),
                QStringLiteral("Alpha Ltd"), QStringLiteral("mysite.example"),
                QStringLiteral("<a href=\"http://www.mysite.example\">My site</a>"), 2,
                QStringLiteral("Swapped in March.")),
        site(QStringLiteral("Beta Garden"), QStringLiteral("beta.example/partners"), QDate(2025, 12, 24), QDate(),
            QStringLiteral("Bob"), QStringLiteral("bob@beta.example"), QString(), QStringLiteral("mysite.example"),
            QString(), 0, QString())};
}

inline Rows nonAsciiRows()
{
    return {
        site(QStringLiteral("Café Zürich"), QStringLiteral("café.example/liens"), QDate(2026, 1, 2), QDate(2026, 2, 3),
            QStringLiteral("José Müller"), QStringLiteral("jose@cafe.example"), QStringLiteral("Ærø & Søn – Ltd"),
            QStringLiteral("mysite.example"), QStringLiteral("<a href=\"x\">Crème brûlée</a>"), 7,
            QStringLiteral("Ñandú, œuvre, €5, “quoted”\nsecond line"))};
}

inline Rows emptyValueRows()
{
    return {site(QStringLiteral("Gamma"), QString(), QDate(), QDate(), QString(), QString(), QString(), QString(),
                QString(), QVariant(), QString()),
        site(QStringLiteral("Delta"), QStringLiteral(""), QDate(2026, 5, 5), QDate(), QStringLiteral(""), QString(),
            QString(), QString(), QString(), 0, QStringLiteral(""))};
}

inline Rows longMemoRows()
{
    return {site(QStringLiteral("Epsilon"), QStringLiteral("epsilon.example"), QDate(2026, 6, 1), QDate(2026, 6, 2),
        QStringLiteral("Eve"), QStringLiteral("eve@epsilon.example"), QStringLiteral("Epsilon"),
        QStringLiteral("mysite.example"), longMemo().left(300), 1, longMemo())};
}

// The register's columns with the sizes the register would report for these rows.
inline QList<ExportColumn> columns(const Rows &rows)
{
    using K = ExportColumn::Kind;
    QList<ExportColumn> list = {
        {QStringLiteral("Name"), QStringLiteral("Name"), K::Text, 0},
        {QStringLiteral("URL"), QStringLiteral("Your Link Found At..."), K::Text, 0},
        {QStringLiteral("Added"), QStringLiteral("Added"), K::Date, 0},
        {QStringLiteral("LastFound"), QStringLiteral("LastFound"), K::Date, 0},
        {QStringLiteral("ContactName"), QStringLiteral("Contact Name"), K::Text, 0},
        {QStringLiteral("Contactemail"), QStringLiteral("Contact Email"), K::Text, 0},
        {QStringLiteral("ContactCompany"), QStringLiteral("Company"), K::Text, 0},
        {QStringLiteral("ShortCheck"), QStringLiteral("Required String"), K::Text, 0},
        {QStringLiteral("LongCheck"), QStringLiteral("LongCheck"), K::Memo, 0},
        {QStringLiteral("ImageIndex"), QStringLiteral("ImageIndex"), K::Integer, 0},
        {QStringLiteral("Notes"), QStringLiteral("Notes"), K::Memo, 0},
    };
    for (const QVariantList &row : rows) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].kind == K::Text)
                list[i].size = qMax(list[i].size, int(row.at(i).toString().size()));
        }
    }
    return list;
}

struct Case
{
    const char *name;
    Rows rows;
};

inline QList<Case> cases()
{
    return {{"plain", plainRows()}, {"non-ASCII text", nonAsciiRows()}, {"empty values", emptyValueRows()},
        {"2,000-character memo", longMemoRows()}, {"no rows", Rows()}};
}

// The table of cases; `index` tells a test where a case's files were prepared.
inline void addCases()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("index");
    int index = 0;
    for (const Case &c : cases()) {
        QTest::newRow(c.name) << c.rows << index;
        ++index;
    }
}

// Writes the rows through a fresh writer of `format`; the writer is returned for its notice.
inline std::unique_ptr<TargetWriter> write(
    TransferFormat format, const QString &fileName, const Rows &rows, QList<ExportColumn> cols = {}, bool *ok = nullptr)
{
    auto writer = makeTargetWriter(format);
    if (!writer)
        return writer;
    TargetOptions options;
    options.fileName = fileName;
    options.columns = cols.isEmpty() ? columns(rows) : cols;
    bool done = writer->begin(options);
    for (const QVariantList &row : rows) {
        if (!done)
            break;
        done = writer->writeRow(row);
    }
    done = done && writer->finish();
    if (ok)
        *ok = done;
    else if (!done)
        qWarning().noquote() << writer->error().message;
    return writer;
}

// The value as an outside reader shows it in text: dates in ISO form, nothing for a null.
inline QString isoText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

// Runs an outside program to its end, at most two minutes; its standard output, or a null
// string when it could not run or failed (the reason goes to the log).
inline QByteArray run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QByteArray err = process.readAllStandardError();
        if (errors)
            *errors = err;
        qWarning().noquote() << program << arguments << "failed:" << process.errorString() << err.left(2000);
        process.kill();
        return {};
    }
    const QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// Comma-separated values as spreadsheet programs write them: quoted where a value holds a comma,
// a quote or a line break, quotes doubled.
inline QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString value;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                value += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                value += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            row.append(value);
            value.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row.append(value);
            rows.append(row);
            row.clear();
            value.clear();
            any = false;
        } else {
            value += c;
            any = true;
        }
    }
    if (any) {
        row.append(value);
        rows.append(row);
    }
    return rows;
}

inline bool haveSsconvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty();
}

// The cells of a spreadsheet's first sheet as Gnumeric's ssconvert shows them, each row padded
// to `width` cells; empty when ssconvert fails.
inline QList<QStringList> ssconvertRows(const QString &fileName, qsizetype width, const QString &importer = {})
{
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("sheet.csv"));
    QStringList arguments;
    if (!importer.isEmpty())
        arguments << QStringLiteral("-I") << importer;
    // "preserve" shows each cell through its own number format, so a date cell reads as the
    // workbook formats it.
    arguments << QStringLiteral("-T") << QStringLiteral("Gnumeric_stf:stf_assistant") << QStringLiteral("-O")
              << QStringLiteral("separator=, format=preserve eol=unix") << fileName << csv;
    if (run(QStringLiteral("ssconvert"), arguments).isNull())
        return {};
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    for (QStringList &row : rows) {
        while (row.size() < width)
            row.append(QString());
    }
    return rows;
}

// The rows as a spreadsheet shows them: the title row, then each value as its text.
inline QList<QStringList> expectedSheet(const QList<ExportColumn> &cols, const Rows &rows)
{
    QList<QStringList> sheet;
    QStringList titles;
    for (const ExportColumn &column : cols)
        titles.append(column.title);
    sheet.append(titles);
    for (const QVariantList &row : rows) {
        QStringList texts;
        for (const QVariant &value : row)
            texts.append(ExportValues::text(value));
        sheet.append(texts);
    }
    return sheet;
}

inline bool haveOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// Converts files with the office suite run headless, on a profile of its own, all in one start
// (starting it takes most of a conversion's time); each converted file lands in `outDir` under
// its own base name with `extension`. False when the suite failed.
inline bool officeConvert(const QStringList &fileNames, const QString &filter, const QString &outDir)
{
    static QTemporaryDir profile;
    const QByteArray out = run(QStringLiteral("soffice"),
        QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), filter,
            QStringLiteral("--outdir"), outDir}
            + fileNames);
    return !out.isNull();
}

inline QString officeConvert(
    const QString &fileName, const QString &filter, const QString &extension, const QString &outDir)
{
    const QString converted
        = QDir(outDir).filePath(QFileInfo(fileName).completeBaseName() + QLatin1Char('.') + extension);
    return officeConvert(QStringList{fileName}, filter, outDir) && QFileInfo::exists(converted) ? converted : QString();
}

// The files left in a folder (hidden ones too, where staged files live).
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Makes `folder` refuse new files, for root too (who ignores permission bits): mode 0555 and,
// when a probe file can still be made, the immutable attribute. False with `why` when neither
// holds.
inline bool lockFolder(const QString &folder, QString *why)
{
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const auto probeRefused = [&] {
        QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    };
    if (probeRefused())
        return true;
    if (!QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty()
        && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0 && probeRefused())
        return true;
    *why = QStringLiteral("this user can write into a read-only folder and chattr +i is not available here");
    return false;
}

inline void unlockFolder(const QString &folder)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A target folder that cannot be written: the export fails naming the file, and leaves nothing.
inline void checkReadOnlyFolderRefused(TransferFormat format, const QString &fileName)
{
    QTemporaryDir dir;
    QString why;
    if (!lockFolder(dir.path(), &why))
        QSKIP(qPrintable(why));
    const QString file = dir.filePath(fileName);
    bool ok = true;
    const auto writer = write(format, file, plainRows(), {}, &ok);
    const QStringList left = filesIn(dir.path());
    unlockFolder(dir.path());
    QVERIFY(!ok);
    QCOMPARE(writer->error().kind, FormatError::Kind::CannotOpen);
    QVERIFY2(writer->error().message.startsWith(QDir::toNativeSeparators(file)), qPrintable(writer->error().message));
    QVERIFY(left.isEmpty());
}

// A table written with its memo file beside it, dropped after a row: both staged files were
// there, and neither is left.
inline void checkAbandonedTableLeavesNothing(TransferFormat format, const QString &fileName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(fileName);
    {
        auto writer = makeTargetWriter(format);
        TargetOptions options;
        options.fileName = file;
        options.columns = columns(longMemoRows());
        QVERIFY(writer->begin(options));
        QVERIFY(writer->writeRow(longMemoRows().at(0)));
        QCOMPARE(filesIn(dir.path()).size(), 2);
    }
    QVERIFY(filesIn(dir.path()).isEmpty());
}

} // namespace WriterCases
