// Write-ahead log written per post of a check result (ImageIndex and LastFound) on a register of
// 10,000 sites, as the table posts it (only the fields that changed), beside a post that writes
// every field of the record back, as every post did before.
//
// Run: bench_post [posts]   (default 500). Prints the bytes of log per post for each.
#include "core/register/SiteSchema.h"
#include "platform/Table.h"
#include "support/RegisterFiles.h"

#include "BenchRows.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

namespace {

// A reader that keeps its snapshot open so that no checkpoint starts the log over: the log's
// growth is then what the posts wrote.
struct HeldReader
{
    explicit HeldReader(const QString &file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM LinkCheck;", nullptr, nullptr, nullptr);
    }
    ~HeldReader()
    {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
};

qint64 logSize(const QString &file)
{
    return QFileInfo(file + QStringLiteral("-wal")).size();
}

// Posts a result to `posts` records spread over the register; `wholeRecord` writes every field
// back in the same transaction, as an UPDATE of all columns would.
double bytesPerPost(const QString &dir, int posts, bool wholeRecord)
{
    const QString file = dir + QStringLiteral("/") + SiteSchema::FileName;
    std::unique_ptr<Table> table(SiteSchema::makeTable(nullptr));
    table->setDatabaseFile(file);
    table->connectDatabase();
    table->open();
    sqlite3 *writer = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(writer, 3000);
    HeldReader reader(file);
    const qint64 before = logSize(file);
    for (int i = 0; i < posts; ++i) {
        const QString name = QStringLiteral("Partner %1").arg(i * 17 % 10000, 6, 10, QLatin1Char('0'));
        if (!table->findKey(name))
            return -1;
        if (wholeRecord) {
            // Every column set to what it holds, with the two results changed.
            sqlite3_stmt *update = nullptr;
            sqlite3_prepare_v2(writer,
                "UPDATE LinkCheck SET Name = Name, URL = URL, Added = Added, LastFound = ?1, "
                "ContactName = ContactName, Contactemail = Contactemail, ContactCompany = ContactCompany, "
                "ShortCheck = ShortCheck, LongCheck = LongCheck, ImageIndex = ?2, Notes = Notes "
                "WHERE Name = ?3",
                -1, &update, nullptr);
            const QByteArray day = QDate(2026, 12, 1 + i % 28).toString(Qt::ISODate).toLatin1();
            const QByteArray key = name.toUtf8();
            sqlite3_bind_text(update, 1, day.constData(), int(day.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(update, 2, 1 + i % 7);
            sqlite3_bind_text(update, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_finalize(update);
        } else {
            table->edit();
            table->setDate(SiteSchema::LastFound, QDate(2026, 12, 1 + i % 28));
            table->setInteger(SiteSchema::ImageIndex, 1 + i % 7);
            table->post();
        }
    }
    const qint64 after = logSize(file);
    sqlite3_close(writer);
    return double(after - before) / posts;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int posts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    std::printf("%-34s %16s\n", "post of a check result", "log bytes/post");
    for (const bool wholeRecord : {false, true}) {
        QTemporaryDir dir;
        RegisterFiles::write(dir.path(), makeRows(10000));
        const double bytes = bytesPerPost(dir.path(), posts, wholeRecord);
        std::printf(
            "%-34s %16.0f\n", wholeRecord ? "every field written back (before)" : "changed fields only (now)", bytes);
    }
    return 0;
}
