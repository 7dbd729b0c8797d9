#pragma once

#include "RowWindow.h"
#include "SourceColumns.h"
#include "SourceReader.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

// XML files of three layouts, told apart by their content:
//  - Pellwick's own (see PellwickXml.h): <table><columns><column name= title=/>...</columns>
//    <row><value>...</value>...</row>...</table>; titles from `title`, names from `name`;
//  - spreadsheets in the XML form of Excel 2003 (Workbook/Worksheet/Table/Row/Cell/Data), one
//    source per worksheet, the first row giving the titles, ss:Index gaps and merged cells
//    (ss:MergeAcross) filled with empty cells up to the last column that holds anything,
//    date-and-time values given as ISO dates;
//  - any other file of repeated records: the element that repeats under the root (or under a
//    single wrapper element) is a record, and each of its attributes and child elements a field,
//    titled by its name, in the order they first appear.
class XmlReader : public SourceReader
{
public:
    enum class Layout { Pellwick, Spreadsheet, Records };

    // The document is held whole as a tree; larger files are refused.
    static constexpr qint64 MaxXmlBytes = 128LL * 1024 * 1024;

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_tableNames.size() > 1 ? m_tableNames : QStringList(); }
    QStringList columnTitles() const override { return m_titles; }
    QStringList columnNames() const override { return m_names.isEmpty() ? m_titles : m_names; }
    bool readRow(QStringList &values) override;

    Layout layout() const { return m_layout; }

private:
    bool openPellwick(const pugi::xml_node &table);
    bool openSpreadsheet(const pugi::xml_node &workbook);
    bool openRecords(const pugi::xml_node &root);
    SourceColumns::SpannedRow spreadsheetRow(const pugi::xml_node &row) const;
    QStringList recordRow(const pugi::xml_node &record) const;
    QStringList pellwickRow(const pugi::xml_node &row) const;
    // The next element of the rows being read, or null after the last.
    pugi::xml_node nextRowElement(const pugi::xml_node &from) const;

    SourceOptions m_options;
    QByteArray m_bytes; // the file, which the document points into
    pugi::xml_document m_document;
    Layout m_layout = Layout::Records;
    QStringList m_tableNames;
    QStringList m_titles;
    QStringList m_names;
    struct Field
    {
        bool attribute;
        std::string name;
    };
    std::vector<Field> m_fields; // the fields of a record, in title order (Records layout)
    std::string m_recordName; // the element name of a record (Records layout)
    pugi::xml_node m_next; // the row element read next
    RowWindow m_window;
};
