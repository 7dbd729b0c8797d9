#include "core/report/CheckReport.h"
#include "core/report/ReportFormats.h"

#include <QStringList>

namespace {

// One field as RFC 4180 writes it. Text a spreadsheet would read as a formula (=, +, - or @ first,
// or a tab or carriage return that some strip before looking) is given a leading apostrophe, which
// spreadsheets show as text and hide.
QString field(const QString &value)
{
    QString text = value;
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            text.prepend(u'\'');
    }
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

void appendRow(QString &out, const QStringList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += u',';
        out += field(values.at(i));
    }
    out += QLatin1String("\r\n");
}

} // namespace

namespace ReportFormats {

QByteArray csv(const CheckReport &report)
{
    QString out;
    appendRow(out,
        {QStringLiteral("Name"), QStringLiteral("Page address"), QStringLiteral("Result"),
            QStringLiteral("Link quality"), QStringLiteral("Reasons"), QStringLiteral("Fault codes"),
            QStringLiteral("Anchor text"), QStringLiteral("HTTP status"), QStringLiteral("Final address"),
            QStringLiteral("Last found"), QStringLiteral("Changes")});
    for (const ReportedSite &site : report.sites) {
        appendRow(out,
            {site.name, site.url, resultInWords(site), standingInWords(site.quality.standing),
                describeQuality(site.quality).join(QLatin1String("; ")), faultCodes(site.quality.faults),
                site.quality.anchorText, site.httpStatus > 0 ? QString::number(site.httpStatus) : QString(),
                site.finalUrl, site.lastFound.isValid() ? site.lastFound.toString(Qt::ISODate) : QString(),
                changesInWords(site).join(QLatin1String("; "))});
    }
    // The byte order mark tells a spreadsheet the file is UTF-8; without it, one would read the
    // names in the system's old code page.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace ReportFormats
