/*
 * Collects exported rows both as tab-separated plain text and as an HTML table, in two strings.
 * finish() hands both strings to the clipboard in one mime-data object. writeRow() and finish() do
 * nothing unless begin() has succeeded.
 */
#include "ClipboardWriter.h"

#include "HtmlWriter.h"
#include "TextWriter.h"
#include "WriterText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool ClipboardWriter::begin(const TargetOptions &options)
{
    m_options = options;
    m_error = {};
    m_plain.clear();
    m_html.clear();
    m_started = false;
    // An application without a QGuiApplication has no clipboard, so begin fails before building
    // anything.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail(FormatError::Kind::CannotOpen, {}, QStringLiteral("The clipboard is not available."));
    m_html = QStringLiteral(
        "<html>\n<head>\n<meta charset=\"utf-8\">\n<!-- %1 -->\n</head>\n<body>\n<table border=\"1\">\n")
                 .arg(WriterText::commentText(options.generator, u"--"));
    if (options.addTitle) {
        QStringList titles;
        for (const ExportColumn &column : options.columns)
            titles << column.title;
        addPlainRow(titles, true, {});
        m_html += HtmlWriter::tableRow(titles, QLatin1StringView("th"));
    }
    m_started = true;
    return true;
}

bool ClipboardWriter::writeRow(const QVariantList &values)
{
    if (!m_started)
        return false;
    const QStringList cells = HtmlWriter::rowTexts(m_options, values);
    addPlainRow(cells, false, values);
    m_html += HtmlWriter::tableRow(cells, QLatin1StringView("td"));
    return true;
}

bool ClipboardWriter::finish()
{
    if (!m_started)
        return false;
    // Clearing m_started first means a second finish(), or a writeRow() after it, returns false.
    m_started = false;
    m_html += QLatin1String("</table>\n</body>\n</html>\n");
    auto *data = new QMimeData;
    data->setText(m_plain);
    data->setHtml(m_html);
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it from here
    m_plain.clear();
    m_html.clear();
    return true;
}

void ClipboardWriter::addPlainRow(const QStringList &cells, bool isTitle, const QVariantList &values)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_plain += QLatin1Char('\t');
        // Formula neutralising applies to titles and to values that arrived as strings. A number
        // that has been turned into text is left as it is.
        const bool isText = isTitle || values.value(i).typeId() == QMetaType::QString;
        m_plain += TextWriter::delimitedField(
            cells[i], QLatin1Char('\t'), QLatin1Char('"'), isText && m_options.neutraliseFormulas);
    }
    m_plain += QLatin1Char('\n');
}
