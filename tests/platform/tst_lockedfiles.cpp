/*
 * Tests that LockedFiles::match recognises a name as one of a connected table's files (the
 * database and its -wal, -shm and -journal companions) however the name reaches it, and returns
 * the held path it matched. Each case builds a Sites table on a temporary database through
 * connectedTable, then places links, copies and look-alikes around it. FileLocks::databaseHeld
 * confirms that the table holds the file both before and after asking. The later tests check that
 * a relative name resolves against the current folder, and that names stay held until the last
 * table on the file disconnects.
 */
#include "harness/TestMain.h"
#include "platform/LockedFiles.h"
#include "platform/Table.h"
#include "support/FileLocks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A table's file and its companions are known as held for as long as the table is connected, under
// whatever name the user gives them.
class TestLockedFiles : public QObject
{
    Q_OBJECT

private:
    // Creates the table only when it does not exist and inserts "Alpha" only when it is empty, so
    // a second call on the same file reuses what the first made, as disconnectingReleasesTheNames
    // needs.
    static std::unique_ptr<Table> connectedTable(const QString &file)
    {
        auto table = std::make_unique<Table>(QStringLiteral("Sites"),
            QList<FieldDef>{{QStringLiteral("Name"), FieldType::String, 32, false, {}}},
            KeyIndex{QStringLiteral("Nameidx"), QStringLiteral("Name")});
        table->setDatabaseFile(file);
        table->connectDatabase();
        if (!table->exists())
            table->create();
        table->open();
        if (table->isEmpty()) {
            table->insert();
            table->setText(QStringLiteral("Name"), QStringLiteral("Alpha"));
            table->post();
        }
        return table;
    }

private slots:
    void namesOfTheHeldFiles_data()
    {
        // DIR and OTHER are replaced in the text in namesOfTheHeldFiles; the "nothing" row stays
        // an empty string and must not match.
        QTest::addColumn<QString>("name"); // how the user names it; DIR: the table's folder, OTHER: another one
        QTest::addColumn<bool>("held");

        QTest::newRow("the database") << "DIR/sites.db" << true;
        QTest::newRow("its log") << "DIR/sites.db-wal" << true;
        QTest::newRow("its shared memory") << "DIR/sites.db-shm" << true;
        // The journal counts as held although this test never creates it, so the match cannot
        // depend on the file existing.
        QTest::newRow("its journal, absent") << "DIR/sites.db-journal" << true;
        QTest::newRow("through a dot folder") << "DIR/./sub/../sites.db" << true;
        // link.xls and hard.xml are symbolic and hard links to sites.db made below, so their
        // extensions play no part; copy.db and OTHER/sites.db are separate empty files.
        QTest::newRow("a symbolic link to it") << "OTHER/link.xls" << true;
        QTest::newRow("its journal through a linked folder") << "OTHER/folder/sites.db-journal" << true;
        QTest::newRow("a hard link to it") << "OTHER/hard.xml" << true;
        QTest::newRow("a copy of it") << "OTHER/copy.db" << false;
        QTest::newRow("a backup beside it") << "DIR/sites.db.bak" << false;
        QTest::newRow("the same name elsewhere") << "OTHER/sites.db" << false;
        QTest::newRow("another log") << "DIR/other.db-wal" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void namesOfTheHeldFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);

        QTemporaryDir dir;
        QTemporaryDir other;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString file = QDir(dir.path()).filePath(QStringLiteral("sites.db"));
        std::unique_ptr<Table> table = connectedTable(file);
        QVERIFY(FileLocks::databaseHeld(file));
        // One symbolic link points at the database file and the other at the whole table folder,
        // so OTHER/folder/sites.db-journal names the journal through it.
        QVERIFY(QFile::link(file, QDir(other.path()).filePath(QStringLiteral("link.xls"))));
        QVERIFY(QFile::link(dir.path(), QDir(other.path()).filePath(QStringLiteral("folder"))));
        // A hard link is a second name for the same file that shares no path with it; 0 means link
        // succeeded.
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(QDir(other.path()).filePath(QStringLiteral("hard.xml"))).constData()),
            0);
        {
            // The scope closes both files, so they exist but are empty before matching; a
            // same-named or copied file is not held.
            QFile copy(QDir(other.path()).filePath(QStringLiteral("copy.db")));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            QFile same(QDir(other.path()).filePath(QStringLiteral("sites.db")));
            QVERIFY(same.open(QIODevice::WriteOnly));
        }

        QString path = name;
        // For example, "DIR/./sub/../sites.db" becomes "<dir>/./sub/../sites.db", which resolves
        // only because the sub folder was made above.
        path.replace(QLatin1String("DIR"), dir.path()).replace(QLatin1String("OTHER"), other.path());
        // An empty result means not held; for a held name it begins with the database path, and a
        // companion keeps its suffix.
        const QString match = LockedFiles::match(path);
        QCOMPARE(!match.isEmpty(), held);
        if (held)
            QVERIFY2(match.startsWith(file), qPrintable(match));
        // Asking opens nothing.
        QVERIFY(FileLocks::databaseHeld(file));
    }

    void aRelativeNameIsTakenFromTheCurrentFolder()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // The table is connected under the relative name while the current folder is the temporary
        // one.
        std::unique_ptr<Table> table = connectedTable(QStringLiteral("sites.db"));
        // The match comes back absolute: the folder's path followed by "/sites.db-wal".
        QCOMPARE(LockedFiles::match(QStringLiteral("sites.db-wal")),
            QDir(dir.path()).filePath(QStringLiteral("sites.db-wal")));
        QVERIFY(QDir::setCurrent(previous));
        // Held under its absolute name, wherever the process goes next.
        QVERIFY(!LockedFiles::match(QDir(dir.path()).filePath(QStringLiteral("sites.db"))).isEmpty());
    }

    void disconnectingReleasesTheNames()
    {
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("sites.db"));
        std::unique_ptr<Table> table = connectedTable(file);
        // Two tables connect the same file, so the names must stay held until both have
        // disconnected.
        std::unique_ptr<Table> second = connectedTable(file);
        QVERIFY(!LockedFiles::match(file).isEmpty());
        second->disconnectDatabase();
        QVERIFY(!LockedFiles::match(file).isEmpty()); // the first still holds it
        table->disconnectDatabase();
        QVERIFY(LockedFiles::match(file).isEmpty());
        QVERIFY(LockedFiles::match(file + QStringLiteral("-wal")).isEmpty());
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestLockedFiles)
#include "tst_lockedfiles.moc"
