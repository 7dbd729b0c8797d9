#pragma once

#include "formats/TargetWriter.h"
#include "formats/TransferFormat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the user chose in the export wizard: the format, the target and the options of the
// writer, and which of the table's fields become columns in which order. The wizard keeps the
// last choices for as long as the program runs, and saves and loads them as named sets.
struct ExportChoices
{
    TransferFormat format = TransferFormat::XLS;
    // The writer's settings; `columns` is filled from the table when the export runs.
    TargetOptions options;
    // Field names in the order the user put them; fields missing here follow in the table's order.
    QStringList columnOrder;
    // Field names the user left out.
    QStringList leftOut;
    // The link quality columns of each site's latest check follow the register's fields. Off
    // unless asked for, so that every format writes what it always wrote.
    bool addQualityColumns = false;

    // The first export of a run of the program: an Excel spreadsheet "SMExport.XLS" in the
    // user's documents folder, or in the home folder when there is no documents folder. A PDF
    // goes on A4 lying across, or on Letter where the user's locale measures in US units.
    static ExportChoices initial();

    // The table's columns as the user arranged them: reordered, without those left out; then the
    // quality columns when asked for.
    QList<ExportColumn> arrange(const QList<ExportColumn> &tableColumns) const;
    // Every column of the table in the user's order, each with whether it is exported.
    QList<QPair<ExportColumn, bool>> columnChoices(const QList<ExportColumn> &tableColumns) const;

    // A named set of settings as it is stored. Reading takes from `map` what it understands and
    // keeps the rest of `base`.
    QVariantMap toMap() const;
    static ExportChoices fromMap(const QVariantMap &map, const ExportChoices &base);
};

// `fileName` with the extension of `format`: one of the format's own extensions is kept, the
// extension of another format is replaced, and a name without a known extension gets one.
QString fileNameForFormat(const QString &fileName, TransferFormat format);

// The paper sizes a PDF export offers, in the order the wizard lists them.
QList<QPageSize::PageSizeId> pdfPageSizes();
// "A4, landscape": the page of a PDF export in words.
QString pdfPageText(const TargetOptions &options);
