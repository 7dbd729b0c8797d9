#pragma once

#include "core/check/LinkQuality.h"
#include "core/check/ResultPicture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct CheckReport;
struct ReportedSite;

// The report's three formats, each as the bytes of a whole file; writeCheckReport chooses one by
// the file name and stages the write.
namespace ReportFormats {

// One self-contained page: inline style, an inline SVG chart, no script, nothing fetched.
QByteArray html(const CheckReport &report);
// UTF-8 with a byte order mark, RFC 4180: CRLF line ends, fields quoted where needed, a leading
// apostrophe before text a spreadsheet would take for a formula.
QByteArray csv(const CheckReport &report);
QByteArray json(const CheckReport &report);

// The site's changes since the previous check, in words: "newly missing", "newly found",
// "stopped counting" (a site may have two).
QStringList changesInWords(const ReportedSite &site);
// The picture as a short stable code for other programs ("both-found", "bad-url", ...).
QString pictureCode(ResultPicture picture);
// The standing as a short stable code: "counts", "does-not-count", "not-judged".
QString standingCode(LinkStanding standing);

} // namespace ReportFormats
