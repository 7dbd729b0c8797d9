#pragma once

#include "core/check/CheckRun.h"
#include "core/register/SiteSchema.h"
#include "platform/Table.h"
#include "support/RegisterFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>

#include <memory>

struct TimedCheckRun
{
    double seconds = 0;
    CheckRunEnd end;
};

// One check run over these sites with this many transfers at once, timed from its making until it
// has reported its end and been taken down, as Run All takes it.
inline TimedCheckRun timedCheckRun(Table &table, const QList<qint64> &rowIds, int transfers)
{
    TimedCheckRun timed;
    CheckRunOptions options;
    options.transfersAtOnce = transfers;
    QElapsedTimer timer;
    timer.start();
    {
        CheckRun run(table, rowIds, options);
        QEventLoop loop;
        QObject::connect(&run, &CheckRun::finished, &loop, [&](const CheckRunEnd &reported) {
            timed.end = reported;
            loop.quit();
        });
        run.start();
        loop.exec();
    }
    timed.seconds = double(timer.nsecsElapsed()) / 1e9;
    return timed;
}

// A register of these sites written into `dir`, open, with every site's row id in name order (as
// Run All checks them) in `rowIds`.
inline std::unique_ptr<Table> openWrittenRegister(const QString &dir, const QList<SiteRow> &rows, QList<qint64> &rowIds)
{
    RegisterFiles::write(dir, rows);
    std::unique_ptr<Table> table(SiteSchema::makeTable(nullptr));
    table->setDatabaseFile(QDir(dir).filePath(SiteSchema::FileName));
    table->connectDatabase();
    table->open();
    table->fieldValues(SiteSchema::Name, &rowIds);
    return table;
}
