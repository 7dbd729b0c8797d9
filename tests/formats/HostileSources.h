#pragma once

#include "OfficeFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

// Small files that once took the import readers down: pages nested deeper than any browser
// shows, spans that widen a row to millions of columns, a workbook whose one sheet repeats a
// row ten million times. Each is made in a few lines; the large ones are written here rather
// than kept under tests/data.
namespace HostileSources {

// How a reader forked to read one hostile file ended: what it wrote to its pipe, its wait status
// and its peak resident memory.
struct ChildReport
{
    QByteArray output;
    int status = 0;
    long peakKilobytes = 0;
};

// Reads the child's pipe to its end, then waits for the child.
inline ChildReport collectChild(pid_t child, int readEnd)
{
    ChildReport report;
    char buffer[4096];
    for (ssize_t got; (got = read(readEnd, buffer, sizeof buffer)) > 0;)
        report.output.append(buffer, got);
    close(readEnd);
    rusage usage{};
    wait4(child, &report.status, 0, &usage);
    report.peakKilobytes = usage.ru_maxrss;
    return report;
}

// `count` tables, each inside a cell of the one before (16 bytes a level).
inline QByteArray nestedTables(int count)
{
    QByteArray page = "<html><body>";
    page.reserve(page.size() + 16 * qsizetype(count) + 32);
    for (int i = 0; i < count; ++i)
        page += "<table><tr><td>";
    page += "deep</body></html>";
    return page;
}

// `count` <div> elements, each inside the one before.
inline QByteArray nestedDivs(int count)
{
    QByteArray page = "<html><body><table><tr><td>Name</td></tr><tr><td>";
    page += QByteArray("<div>").repeated(count);
    page += "deep</td></tr></table></body></html>";
    return page;
}

// A page of `count` empty elements side by side, inside one cell: shallow, but each costs the
// parser's tree some 240 bytes, some thirty times its seven characters.
inline QByteArray denseElements(int count)
{
    return "<table><tr><td>Name<tr><td>" + QByteArray("<b></b>").repeated(count) + "</table>";
}

// A table whose rows hold `cells` cells, each spanning `span` columns.
inline QByteArray htmlColspan(int rows, int cells, int span)
{
    const QByteArray cell = "<td colspan=" + QByteArray::number(span) + ">x";
    QByteArray page = "<table><tr><td>Name<td>URL";
    for (int row = 0; row < rows; ++row)
        page += "<tr>" + cell.repeated(cells);
    page += "</table>";
    return page;
}

// An Excel 2003 XML workbook whose title row and every data row hold `cells` cells, each
// merged across 16,383 more columns: the widest merge the format allows, repeated.
inline QByteArray spreadsheetMergeAcross(int rows, int cells)
{
    const QByteArray merged = "<Cell ss:MergeAcross=\"16383\"><Data ss:Type=\"String\">x</Data></Cell>";
    QByteArray xml = "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                     "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sheet1\"><Table>"
                     "<Row><Cell><Data ss:Type=\"String\">Name</Data></Cell>"
        + merged.repeated(cells) + "</Row>";
    for (int row = 0; row < rows; ++row)
        xml += "<Row><Cell><Data ss:Type=\"String\">Site " + QByteArray::number(row) + "</Data></Cell>"
            + merged.repeated(cells) + "</Row>";
    xml += "</Table></Worksheet></Workbook>";
    return xml;
}

// A Word document with one table whose rows hold `cells` cells, each spanning `span` grid
// columns.
inline ZipWriter docxGridSpan(int rows, int cells, int span)
{
    const QByteArray cell = "<w:tc><w:tcPr><w:gridSpan w:val=\"" + QByteArray::number(span)
        + "\"/></w:tcPr><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
    QByteArray table = "<w:tbl>";
    table += "<w:tr><w:tc><w:p><w:r><w:t>Name</w:t></w:r></w:p></w:tc>" + cell.repeated(cells) + "</w:tr>";
    for (int row = 0; row < rows; ++row)
        table += "<w:tr>" + cell.repeated(cells) + "</w:tr>";
    table += "</w:tbl>";
    return OfficeFiles::document(table);
}

// Writes an .xlsx file whose one sheet holds a title row and then `rows` copies of one row,
// deflated as it is made, so that neither the sheet's XML nor the file is ever held whole.
inline bool writeRepeatedRowWorkbook(
    const QString &path, qint64 rows, const QByteArray &row = "<row><c><v>1</v></c></row>")
{
    struct Entry
    {
        QByteArray name;
        QByteArray packed;
        quint32 crc = 0;
        quint64 size = 0;
    };
    const auto deflateParts = [](Entry &entry, const auto &producePieces) {
        z_stream stream{};
        if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        entry.crc = quint32(crc32(0, nullptr, 0));
        QByteArray out(1 << 20, '\0');
        const auto feed = [&](const QByteArray &piece, bool last) {
            entry.crc
                = quint32(crc32(entry.crc, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size())));
            entry.size += quint64(piece.size());
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
            stream.avail_in = uInt(piece.size());
            int status = Z_OK;
            do {
                stream.next_out = reinterpret_cast<Bytef *>(out.data());
                stream.avail_out = uInt(out.size());
                status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                entry.packed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (last ? status == Z_OK || status == Z_BUF_ERROR : stream.avail_out == 0);
        };
        producePieces(feed);
        deflateEnd(&stream);
        return true;
    };
    const QByteArray head = OfficeFiles::xmlHead();
    Entry workbook{"xl/workbook.xml", {}, 0, 0};
    deflateParts(workbook, [&](const auto &feed) {
        feed(head
                + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
                  "<sheet name=\"Sites\" sheetId=\"1\"/></sheets></workbook>",
            true);
    });
    Entry sheet{"xl/worksheets/sheet1.xml", {}, 0, 0};
    deflateParts(sheet, [&](const auto &feed) {
        feed(head
                + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                  "<row><c t=\"inlineStr\"><is><t>Name</t></is></c></row>",
            false);
        const qint64 perPiece = 40000;
        const QByteArray piece = row.repeated(perPiece);
        for (qint64 done = 0; done < rows; done += perPiece)
            feed(done + perPiece <= rows ? piece : row.repeated(rows - done), false);
        feed("</sheetData></worksheet>", true);
    });

    const auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray out;
    QByteArray directory;
    for (const Entry *entry : {&workbook, &sheet}) {
        const quint32 offset = quint32(out.size());
        const QByteArray sizes = le32(entry->crc) + le32(quint32(entry->packed.size())) + le32(quint32(entry->size));
        out += le32(0x04034b50) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0x21) + sizes
            + le16(quint16(entry->name.size())) + le16(0) + entry->name + entry->packed;
        directory += le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0x21) + sizes
            + le16(quint16(entry->name.size())) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(offset)
            + entry->name;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory + le32(0x06054b50) + le16(0) + le16(0) + le16(2) + le16(2) + le32(quint32(directory.size()))
        + le32(directoryOffset) + le16(0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace HostileSources
