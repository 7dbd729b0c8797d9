#pragma once

#include "ZipWriter.h"

#include <QString>

// Minimal .xlsx and .docx files built from the XML of their parts, for cases that office programs
// are hard to make write on purpose (gaps, inline strings, odd styles, prefixed elements).
namespace OfficeFiles {

inline QByteArray xmlHead()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

// A workbook of the given sheets (name and the XML of its <sheetData> content), with shared
// strings and styles given as the inside of <sst> and <styleSheet>.
inline ZipWriter workbook(const QList<QPair<QString, QByteArray>> &sheets, const QByteArray &sharedStrings = {},
    const QByteArray &styles = {}, const QByteArray &workbookProperties = {})
{
    ZipWriter zip;
    QByteArray sheetList;
    QByteArray rels;
    for (int i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
        zip.add("xl/worksheets/sheet" + QString::number(i + 1) + ".xml",
            xmlHead() + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                + sheets[i].second + "</sheetData></worksheet>");
    }
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>"
            "<Relationship Id=\"rIdT\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>";
    zip.add("xl/workbook.xml",
        xmlHead()
            + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            + workbookProperties + "<sheets>" + sheetList + "</sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
        xmlHead() + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
            + "</Relationships>");
    zip.add("xl/sharedStrings.xml",
        xmlHead() + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedStrings
            + "</sst>");
    zip.add("xl/styles.xml",
        xmlHead() + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + styles
            + "</styleSheet>");
    return zip;
}

// A Word document whose body is the given XML (tables and paragraphs with the w: prefix).
inline ZipWriter document(const QByteArray &body)
{
    ZipWriter zip;
    zip.add("[Content_Types].xml",
        xmlHead() + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.add("word/document.xml",
        xmlHead() + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
            + body + "</w:body></w:document>");
    return zip;
}

} // namespace OfficeFiles
