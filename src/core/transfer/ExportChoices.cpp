/*
 * Holds the export wizard's choices and turns them into columns, stored maps and file names.
 * initial gives the first choices of a run. columnChoices and arrange apply the user's column
 * order and left-out fields to the table's columns. toMap and fromMap save and load a named set,
 * checking each setting on the way in so that a bad or unknown entry keeps the base value.
 * Extensions come from the TransferFormats file patterns, and fileNameForFormat uses them to give
 * a file name the extension of the chosen format.
 */
#include "core/transfer/ExportChoices.h"

#include "core/transfer/ExportRun.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

// Collects the lowercase extensions from both pattern lists of the format, in order and without
// duplicates; a pattern not starting with "*." adds nothing. For example, "*.xls *.XLS" gives just
// ["xls"].
QStringList extensionsOf(TransferFormat format)
{
    QStringList extensions;
    const QStringList patterns = TransferFormats::filePatterns(format, true).split(QLatin1Char(' '), Qt::SkipEmptyParts)
        + TransferFormats::filePatterns(format, false).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pattern : patterns) {
        const QString extension = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2).toLower() : QString();
        if (!extension.isEmpty() && !extensions.contains(extension))
            extensions << extension;
    }
    return extensions;
}

// True when the extension belongs to any export or import format, compared without case.
// fileNameForFormat uses this to tell a suffix to replace from a dot that is part of the name.
bool isKnownExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    for (TransferFormat format : TransferFormats::exportFormats()) {
        if (extensionsOf(format).contains(lower))
            return true;
    }
    for (TransferFormat format : TransferFormats::importFormats()) {
        if (extensionsOf(format).contains(lower))
            return true;
    }
    return false;
}

// Named sets store a format by its title, which stays the same from version to version.
QString formatKey(TransferFormat format)
{
    return TransferFormats::title(format);
}

// Looks only among export formats and leaves `format` untouched when no title matches, so fromMap
// keeps the base format for an unknown title.
bool formatFromKey(const QString &key, TransferFormat &format)
{
    for (TransferFormat candidate : TransferFormats::exportFormats()) {
        if (formatKey(candidate) == key) {
            format = candidate;
            return true;
        }
    }
    return false;
}

// A null QChar is stored as empty text rather than a NUL character; fromMap reads empty text back
// as a null QChar.
QString charText(QChar c)
{
    return c.isNull() ? QString() : QString(c);
}

// Named sets store the paper by its usual name ("A4", "Letter") and the orientation as a word.
QString orientationKey(QPageLayout::Orientation orientation)
{
    return orientation == QPageLayout::Portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
}

// Only the sizes pdfPageSizes offers and the two orientation words are taken; a missing or unknown
// value leaves the setting as it was.
void readPdfPage(const QVariantMap &map, TargetOptions &options)
{
    const QString size = map.value(QStringLiteral("pdfPageSize")).toString();
    for (QPageSize::PageSizeId id : pdfPageSizes()) {
        if (QPageSize::key(id) == size)
            options.pdfPageSize = id;
    }
    const QString orientation = map.value(QStringLiteral("pdfOrientation")).toString();
    for (QPageLayout::Orientation known : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        if (orientationKey(known) == orientation)
            options.pdfOrientation = known;
    }
}

} // namespace

ExportChoices ExportChoices::initial()
{
    ExportChoices choices;
    // Not every user has a documents folder; an export into one that is missing would fail.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    choices.options.fileName = QDir(folder).filePath(QStringLiteral("SMExport.XLS"));
    // Other measurement systems keep the page size TargetOptions starts with.
    if (QLocale().measurementSystem() == QLocale::ImperialUSSystem)
        choices.options.pdfPageSize = QPageSize::Letter;
    return choices;
}

// Table columns named in columnOrder come first, in that order, matched without case. Each match
// is taken out of `rest`, so a name listed twice or absent from the table adds nothing. The
// remaining columns follow in the table's order, and each is marked exported unless leftOut names
// it. Example: table A, B, C with columnOrder [c, x, a] and leftOut [B] gives C and A exported,
// then B not exported.
QList<QPair<ExportColumn, bool>> ExportChoices::columnChoices(const QList<ExportColumn> &tableColumns) const
{
    QList<QPair<ExportColumn, bool>> result;
    QList<ExportColumn> rest = tableColumns;
    for (const QString &field : columnOrder) {
        for (int i = 0; i < rest.size(); ++i) {
            if (rest.at(i).field.compare(field, Qt::CaseInsensitive) == 0) {
                result << qMakePair(rest.takeAt(i), true);
                break;
            }
        }
    }
    for (const ExportColumn &column : std::as_const(rest))
        result << qMakePair(column, true);
    for (auto &choice : result)
        choice.second = !leftOut.contains(choice.first.field, Qt::CaseInsensitive);
    return result;
}

// Quality columns go after the chosen fields; columnOrder and leftOut do not reorder or drop them.
QList<ExportColumn> ExportChoices::arrange(const QList<ExportColumn> &tableColumns) const
{
    QList<ExportColumn> columns;
    for (const auto &choice : columnChoices(tableColumns)) {
        if (choice.second)
            columns << choice.first;
    }
    if (addQualityColumns)
        columns << ExportRun::qualityColumns();
    return columns;
}

// The format is stored by title, characters as text of at most one character, and byte strings as
// Latin-1 text, so the map holds only strings, string lists and booleans.
QVariantMap ExportChoices::toMap() const
{
    return {
        {QStringLiteral("format"), formatKey(format)},
        {QStringLiteral("fileName"), options.fileName},
        {QStringLiteral("columnOrder"), columnOrder},
        {QStringLiteral("leftOut"), leftOut},
        {QStringLiteral("linkQualityColumns"), addQualityColumns},
        {QStringLiteral("addTitle"), options.addTitle},
        {QStringLiteral("fixedWidth"), options.fixedWidth},
        {QStringLiteral("delimiter"), charText(options.delimiter)},
        {QStringLiteral("qualifier"), charText(options.qualifier)},
        {QStringLiteral("recordSeparator"), QString::fromLatin1(options.recordSeparator)},
        {QStringLiteral("encoding"), QString::fromLatin1(options.encoding)},
        {QStringLiteral("spreadsheetEncoding"), QString::fromLatin1(options.spreadsheetEncoding)},
        {QStringLiteral("replaceUnencodable"), options.replaceUnencodable},
        {QStringLiteral("neutraliseFormulas"), options.neutraliseFormulas},
        {QStringLiteral("ldifBaseDn"), options.ldifBaseDn},
        {QStringLiteral("sqlTableName"), options.sqlTableName},
        {QStringLiteral("pdfPageSize"), QPageSize::key(options.pdfPageSize)},
        {QStringLiteral("pdfOrientation"), orientationKey(options.pdfOrientation)},
    };
}

// Every key is optional: a setting is taken only when its key is present and its value passes the
// check, otherwise the value from `base` stays.
ExportChoices ExportChoices::fromMap(const QVariantMap &map, const ExportChoices &base)
{
    ExportChoices choices = base;
    auto has = [&map](const char *key) { return map.contains(QLatin1String(key)); };
    auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    auto flag = [&map](const char *key) { return map.value(QLatin1String(key)).toBool(); };

    if (has("format"))
        formatFromKey(text("format"), choices.format);
    // An empty file name is ignored, keeping the base name; the SQL table name below is treated
    // the same.
    if (has("fileName") && !text("fileName").isEmpty())
        choices.options.fileName = text("fileName");
    if (has("columnOrder"))
        choices.columnOrder = map.value(QStringLiteral("columnOrder")).toStringList();
    if (has("leftOut"))
        choices.leftOut = map.value(QStringLiteral("leftOut")).toStringList();
    if (has("linkQualityColumns"))
        choices.addQualityColumns = flag("linkQualityColumns");
    if (has("addTitle"))
        choices.options.addTitle = flag("addTitle");
    if (has("fixedWidth"))
        choices.options.fixedWidth = flag("fixedWidth");
    // The delimiter must be exactly one character; the qualifier may also be empty, which means
    // none.
    if (has("delimiter") && text("delimiter").size() == 1)
        choices.options.delimiter = text("delimiter").at(0);
    if (has("qualifier") && text("qualifier").size() <= 1)
        choices.options.qualifier = text("qualifier").isEmpty() ? QChar() : text("qualifier").at(0);
    if (has("recordSeparator")) {
        const QByteArray separator = text("recordSeparator").toLatin1();
        // Only these three line endings are accepted, and only the two encodings below; anything
        // else keeps the base value.
        if (separator == "\r\n" || separator == "\n" || separator == "\r")
            choices.options.recordSeparator = separator;
    }
    if (has("encoding")) {
        const QByteArray encoding = text("encoding").toLatin1();
        if (encoding == "UTF-8" || encoding == "windows-1252")
            choices.options.encoding = encoding;
    }
    if (has("spreadsheetEncoding")) {
        const QByteArray encoding = text("spreadsheetEncoding").toLatin1();
        if (encoding == "UTF-8" || encoding == "windows-1252")
            choices.options.spreadsheetEncoding = encoding;
    }
    if (has("replaceUnencodable"))
        choices.options.replaceUnencodable = flag("replaceUnencodable");
    if (has("neutraliseFormulas"))
        choices.options.neutraliseFormulas = flag("neutraliseFormulas");
    if (has("ldifBaseDn"))
        choices.options.ldifBaseDn = text("ldifBaseDn");
    if (has("sqlTableName") && !text("sqlTableName").isEmpty())
        choices.options.sqlTableName = text("sqlTableName");
    // Runs even when neither PDF key is present, in which case it changes nothing.
    readPdfPage(map, choices.options);
    return choices;
}

// Example with the export extension "csv": "list.csv" stays as it is, and "list.xls" becomes
// "list.csv" when xls belongs to some format. "list." becomes "list.csv", and "notes.old" becomes
// "notes.old.csv" when old is no format's extension. An empty name, or a format without an export
// extension, returns the name unchanged.
QString fileNameForFormat(const QString &fileName, TransferFormat format)
{
    const QString extension = TransferFormats::exportExtension(format);
    if (extension.isEmpty() || fileName.isEmpty())
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // The suffix is the text after the last dot of the name part; it is compared in lowercase with
    // the format's own extensions.
    if (!suffix.isEmpty() && extensionsOf(format).contains(suffix.toLower()))
        return fileName;
    if (!suffix.isEmpty() && isKnownExtension(suffix))
        return fileName.left(fileName.size() - suffix.size()) + extension;
    if (fileName.endsWith(QLatin1Char('.')))
        return fileName + extension;
    return fileName + QLatin1Char('.') + extension;
}

// readPdfPage accepts only sizes from this list, so stored sets and the wizard agree.
QList<QPageSize::PageSizeId> pdfPageSizes()
{
    return {QPageSize::A4, QPageSize::Letter, QPageSize::A3, QPageSize::Legal};
}

// Uses the same page key and orientation word that toMap stores.
QString pdfPageText(const TargetOptions &options)
{
    return QStringLiteral("%1, %2").arg(QPageSize::key(options.pdfPageSize), orientationKey(options.pdfOrientation));
}
