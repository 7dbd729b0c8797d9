#pragma once

#include "support/RegisterFiles.h"

#include <QList>
#include <QString>

// `count` partner sites for timing large registers: names "Partner 000000" upwards in key order,
// each with its own address, the usual minimum and preferred strings, a result picture from the
// whole range and an added date spread over a month.
inline QList<SiteRow> makeRows(int count)
{
    QList<SiteRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows << SiteRow{QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("partner%1.example/links/page.htm").arg(i), QStringLiteral("mysite.com"),
            QStringLiteral("<a href=\"http://www.mysite.com/\">My Site - the best widgets</a>\r\n"), i % 8,
            QDate(2026, 1, 1 + i % 28), {}, {}};
    }
    return rows;
}
