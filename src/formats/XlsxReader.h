#pragma once

#include "RowWindow.h"
#include "SourceReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <pugixml.hpp>

class ZipArchive;

// Excel workbooks of 2007 and later (.xlsx), read from their XML parts: the sheets listed in
// xl/workbook.xml (tableNames()), found through its relationships; the shared strings (plain
// and rich text); inline strings, numbers, booleans and errors; cells placed by their
// references, gaps filled with empty values. A number whose cell style is a date or time format
// comes out as an ISO date ("2024-03-05"), time or both. The first non-empty row gives the
// titles; empty rows are passed over.
class XlsxReader : public SourceReader
{
public:
    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_sheetNames.size() > 1 ? m_sheetNames : QStringList(); }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

    // A date serial of the 1900 or 1904 date system as ISO text: "YYYY-MM-DD" for a whole day,
    // "HH:MM:SS" for a time of day alone (`timeOnly`), "YYYY-MM-DD HH:MM:SS" otherwise.
    static QString serialDateText(double serial, bool system1904, bool timeOnly);
    // Whether a number format code shows a date or a time (1: date, 2: time only, 0: neither).
    static int formatKind(const QString &code);

private:
    enum class StyleKind : char { Number, Date, Time };

    // The parts the workbook's relationships name.
    struct WorkbookParts
    {
        QHash<QString, QString> targets; // relationship id -> part
        QString sharedStrings;
        QString styles;
    };

    // Reads and parses one part of the archive in place into `document`, whose text `bytes`
    // keeps; `held` counts what the parts kept in memory take, against the reader's limit.
    bool readPart(
        ZipArchive &archive, const QString &part, pugi::xml_document &document, QByteArray &bytes, qint64 &held);
    bool readRelationships(ZipArchive &archive, WorkbookParts &parts, qint64 &held);
    // Lists the sheets' names; returns the part of the sheet `wanted` names (the first sheet when
    // empty), or an empty text when there is none.
    QString listSheets(
        const pugi::xml_node &workbookRoot, const QHash<QString, QString> &targets, const QString &wanted);
    bool readSharedStrings(ZipArchive &archive, const QString &part, qint64 &held);
    bool readStyles(ZipArchive &archive, const QString &part, qint64 &held);

    // The values of a row's cells up to `width` columns; `blank` tells whether every cell of
    // the row, those past the width included, is empty.
    QStringList cellRow(const pugi::xml_node &row, qsizetype width, bool &blank) const;
    QString cellValue(const pugi::xml_node &cell) const;

    QString m_fileName;
    QStringList m_sheetNames;
    QStringList m_sharedStrings;
    QList<StyleKind> m_styles; // per cell format (cellXfs) index
    bool m_system1904 = false;
    QByteArray m_sheetBytes; // parsed in place: the document points into it
    pugi::xml_document m_sheet;
    pugi::xml_node m_next;
    QStringList m_titles;
    RowWindow m_window;
};
