#!/usr/bin/env python3
"""Writes the small hostile sources of the readers' memory tests (tst_hostilesources): files of a
few hundred kilobytes whose spans once widened their rows to millions of columns. The large
ones (nested pages, a workbook of ten million rows) are made by the test itself."""

import zipfile

# An HTML table of 150 rows, each of 100 cells spanning 1,000 columns.
with open("colspan-1000.html", "w") as f:
    f.write("<table><tr><td>Name<td>URL")
    for _ in range(150):
        f.write("<tr>" + "<td colspan=1000>x" * 100)
    f.write("</table>")

# An Excel 2003 XML workbook whose title row and two data rows each hold 800 cells merged across
# 16,383 more columns, the widest merge the format allows.
merged = '<Cell ss:MergeAcross="16383"><Data ss:Type="String">x</Data></Cell>'
with open("merge-across-16383.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
            'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="Sheet1"><Table>')
    f.write('<Row><Cell><Data ss:Type="String">Name</Data></Cell>' + merged * 800 + "</Row>")
    for row in range(2):
        f.write('<Row><Cell><Data ss:Type="String">Site %d</Data></Cell>' % row + merged * 800 + "</Row>")
    f.write("</Table></Worksheet></Workbook>")

# A Word document with one table: a title row and 100 rows, each of 1,000 cells spanning 1,000
# grid columns.
cell = ('<w:tc><w:tcPr><w:gridSpan w:val="1000"/></w:tcPr><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>')
table = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Name</w:t></w:r></w:p></w:tc>" + cell * 1000 + "</w:tr>"
table += ("<w:tr>" + cell * 1000 + "</w:tr>") * 100 + "</w:tbl>"
head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
with zipfile.ZipFile("grid-span-1000.docx", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("[Content_Types].xml", head + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("word/document.xml", head + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
               "<w:body>" + table + "</w:body></w:document>")
