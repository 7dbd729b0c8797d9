#pragma once

#include "formats/TargetWriter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

// What the writer tests share: columns shaped like the register's, values a hostile user could
// type, a device that fails part way, and the run of an export.
namespace WriterFixtures {

inline QList<ExportColumn> siteColumns()
{
    using K = ExportColumn::Kind;
    return {
        {QStringLiteral("Name"), QStringLiteral("Name"), K::Text, 32},
        {QStringLiteral("URL"), QStringLiteral("Your Link Found At..."), K::Text, 200},
        {QStringLiteral("Added"), QStringLiteral("Added"), K::Date, 0},
        {QStringLiteral("LastFound"), QStringLiteral("LastFound"), K::Date, 0},
        {QStringLiteral("ContactName"), QStringLiteral("Contact Name"), K::Text, 32},
        {QStringLiteral("Contactemail"), QStringLiteral("Contact Email"), K::Text, 64},
        {QStringLiteral("ContactCompany"), QStringLiteral("Company"), K::Text, 32},
        {QStringLiteral("ShortCheck"), QStringLiteral("Required String"), K::Text, 64},
        {QStringLiteral("LongCheck"), QStringLiteral("LongCheck"), K::Memo, 0},
        {QStringLiteral("ImageIndex"), QStringLiteral("ImageIndex"), K::Integer, 0},
        {QStringLiteral("Notes"), QStringLiteral("Notes"), K::Memo, 0},
    };
}

// One site; `name` and `notes` carry the value under test, the rest are ordinary.
inline QVariantList siteRow(const QString &name, const QString &notes = {}, int image = 3)
{
    return {name, QStringLiteral("partner.example/links.htm"), QDate(2026, 3, 7), QVariant(QMetaType(QMetaType::QDate)),
        QStringLiteral("Ann Smith"), QStringLiteral("ann@partner.example"), QString(), QStringLiteral("mysite.com"),
        QStringLiteral("<a href=\"http://www.mysite.com/\">My Site</a>"), image, notes};
}

inline TargetOptions siteOptions(const QString &fileName = {})
{
    TargetOptions options;
    options.fileName = fileName;
    options.columns = siteColumns();
    return options;
}

struct Hostile
{
    const char *tag;
    QString text;
};

// Values that have broken exports: each must come out as data, never as structure.
inline QList<Hostile> hostileValues()
{
    return {
        {"sql", QStringLiteral("x'); DROP TABLE LinkCheck; --")},
        {"markup", QStringLiteral("<b>bold</b> & <script>alert(1)</script>")},
        {"newline", QStringLiteral("line one\nline two")},
        {"crlf", QStringLiteral("line one\r\nline two")},
        {"tab", QStringLiteral("left\tright")},
        {"quotes", QStringLiteral("say \"hi\" and 'bye'")},
        {"backslash", QStringLiteral("C:\\new\\table \\par")},
        {"equals", QStringLiteral("=HYPERLINK(\"http://evil.example\")")},
        {"plus", QStringLiteral("+1+1")},
        {"minus", QStringLiteral("-2+3")},
        {"at", QStringLiteral("@SUM(A1:A2)")},
        {"nul", QStringLiteral("before") + QChar(0) + QStringLiteral("after")},
        {"controls", QStringLiteral("bell\a escape\x1b del\x7f end")},
        {"nonascii", QStringLiteral("Zoë Café Ünïcödé ß")},
        {"emoji", QStringLiteral("smile \U0001F600 done")},
        {"semicolons", QStringLiteral("a;b;;c")},
        {"braces", QStringLiteral("{\\rtf1} {x}")},
        {"comma", QStringLiteral("Smith, Ann")},
        {"spaces", QStringLiteral(" padded ")},
        {"ldif", QStringLiteral(":<#+,;=\\")},
    };
}

// What a value becomes in a format that keeps tabs and line breaks and drops the other
// control characters.
inline QString withoutControls(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 ? c.unicode() != 0x7F : (c == u'\t' || c == u'\n' || c == u'\r'))
            out += c;
    return out;
}

// A reader of delimited text as RFC 4180 describes it, with any delimiter and qualifier.
inline QList<QStringList> readDelimited(const QString &text, QChar delimiter, QChar qualifier)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == qualifier) {
                if (i + 1 < text.size() && text[i + 1] == qualifier) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == qualifier && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == delimiter) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if ((c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') || c == u'\n') {
            // CR LF as RFC 4180 has it, or LF as other programs write.
            record << field;
            records << record;
            record.clear();
            field.clear();
            fieldStarted = false;
            if (c == u'\r')
                ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

// Accepts `limit` bytes, then refuses every write as a full disk would.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (written.size() + size > m_limit) {
            setErrorString(QStringLiteral("device full"));
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    qint64 m_limit;
};

// Runs a whole export; false at the first step that fails.
inline bool runExport(TargetWriter &writer, const TargetOptions &options, const QList<QVariantList> &rows)
{
    if (!writer.begin(options))
        return false;
    for (const QVariantList &row : rows)
        if (!writer.writeRow(row))
            return false;
    return writer.finish();
}

// An outside program's output, or nothing when it is not installed.
struct ToolRun
{
    bool found = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun runTool(
    const QString &program, const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 120000)
{
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return run;
    run.found = true;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted())
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// What a value becomes in LibreOffice: line breaks as LF, the control characters the writers
// leave out gone.
inline QString asOfficeReads(const QString &value)
{
    QString text = withoutControls(value);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Converts `path` with LibreOffice into `outDir`, in a profile of its own so that it neither
// meets a running office nor other tests. Returns the converted file, or empty when LibreOffice
// is not installed (`found` false) or failed.
inline QString convertWithOffice(
    const QString &path, const QString &outDir, const QString &filter, const QString &inputFilter, bool *found)
{
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inputFilter.isEmpty())
        arguments << QStringLiteral("--infilter=") + inputFilter;
    arguments << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir << path;
    const ToolRun run = runTool(QStringLiteral("soffice"), arguments, {}, 240000);
    *found = run.found;
    const QString extension = filter.section(QLatin1Char(':'), 0, 0);
    const QString converted
        = outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QLatin1Char('.') + extension;
    return QFileInfo::exists(converted) ? converted : QString();
}

// Converts `path` with Gnumeric's ssconvert into the CSV file `csvPath` (UTF-8, comma, values
// quoted where needed). Returns false when ssconvert is not installed (`found` false) or failed.
inline bool convertWithGnumeric(const QString &path, const QString &csvPath, bool *found, const QString &importer = {})
{
    QStringList arguments;
    if (!importer.isEmpty())
        arguments << QStringLiteral("--import-type=") + importer;
    arguments << QStringLiteral("--export-type=Gnumeric_stf:stf_csv") << path << csvPath;
    const ToolRun run = runTool(QStringLiteral("ssconvert"), arguments, {}, 120000);
    *found = run.found;
    return run.found && run.exitCode == 0 && QFileInfo::exists(csvPath);
}

inline QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace WriterFixtures
