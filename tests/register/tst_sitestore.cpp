/*
 * Tests the site register's table: each test builds or writes the table file in a temporary
 * directory, opens it through SiteSchema::makeTable, and checks the column layout, the
 * case-insensitive name key, how strings are cut to their field size, and the upgrade of the
 * earlier ten-column layout. openFresh and add give the tests a new empty table and rows in it.
 * cleanup drops the table after each test, and each test deletes the file before building its own,
 * so no test sees another's rows.
 */
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "support/RegisterFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The register's own table: its layout, its key, and the upgrade of the layout earlier versions
// wrote.
class TestSiteStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Reset by cleanup after each test, which closes the table before the next test removes its
    // file.
    std::unique_ptr<Table> m_table;

    // The order matters: the old file goes first so create writes the current layout, and the
    // database file is set and connected before create and open.
    void openFresh()
    {
        QFile::remove(m_dir.filePath(SiteSchema::FileName));
        m_table.reset(SiteSchema::makeTable(nullptr));
        m_table->setDatabaseFile(m_dir.filePath(SiteSchema::FileName));
        m_table->connectDatabase();
        m_table->create();
        m_table->open();
    }

    // URL has a default so that tests which care only about key order need give just a name.
    void add(const QString &name, const QString &url = QStringLiteral("example.com"))
    {
        m_table->insert();
        m_table->setText(SiteSchema::Name, name);
        m_table->setText(SiteSchema::URL, url);
        m_table->post();
    }

private slots:
    void cleanup() { m_table.reset(); }

    void layoutHasElevenFieldsInOrder()
    {
        openFresh();
        QCOMPARE(RegisterFiles::columns(m_dir.path()),
            (QStringList{"Name", "URL", "Added", "LastFound", "ContactName", "Contactemail", "ContactCompany",
                "ShortCheck", "LongCheck", "ImageIndex", "Notes"}));
        // A newly inserted record reads ImageIndex as 0 before anything is set.
        m_table->insert();
        QCOMPARE(m_table->integer(SiteSchema::ImageIndex), 0);
    }

    void namesAreWalkedAndFoundIgnoringCase()
    {
        openFresh();
        // The names are added out of order and in mixed case, so the walk below shows that the key
        // orders them ignoring case: alpha, Beta, gamma.
        for (const char *name : {"gamma", "Beta", "alpha"})
            add(QString::fromLatin1(name));
        QStringList walked;
        for (m_table->first(); !m_table->eof(); m_table->next())
            walked << m_table->text(SiteSchema::Name);
        QCOMPARE(walked, (QStringList{"alpha", "Beta", "gamma"}));
        // A key in capitals still finds the row stored as "Beta" and makes it current.
        QVERIFY(m_table->findKey(QStringLiteral("BETA")));
        QCOMPARE(m_table->text(SiteSchema::Name), QStringLiteral("Beta"));
    }

    void aNameInOtherCaseIsADuplicate()
    {
        openFresh();
        add(QStringLiteral("alpha"));
        // A second row whose name differs only in case must be refused by the key index when it is
        // posted.
        m_table->insert();
        m_table->setText(SiteSchema::Name, QStringLiteral("ALPHA"));
        try {
            m_table->post();
            QFAIL("the same name in other case was stored");
        } catch (const PlatformError &error) {
            // The message is checked word for word and against SiteSchema::DuplicateKeyMessage, so
            // that constant cannot drift from the engine's text.
            QCOMPARE(error.message(),
                QStringLiteral("DBISAM Engine Error # 9729 Duplicate key found in the index "
                               "'Nameidx' of the table 'LinkCheck'"));
            QCOMPARE(error.message(), SiteSchema::DuplicateKeyMessage);
        }
    }

    // Each row pairs a string field with the width the test expects it to keep.
    void stringsAreCutToTheirSize_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("size");
        QTest::newRow("URL") << SiteSchema::URL << 200;
        QTest::newRow("Name") << SiteSchema::Name << 32;
        QTest::newRow("ShortCheck") << SiteSchema::ShortCheck << 64;
        QTest::newRow("Contactemail") << SiteSchema::Contactemail << 64;
    }
    void stringsAreCutToTheirSize()
    {
        QFETCH(QString, field);
        QFETCH(int, size);
        openFresh();
        QString value;
        // Builds 250 characters cycling a to z, longer than every size in the data rows.
        for (int i = 0; i < 250; ++i)
            value += QChar(u'a' + i % 26);
        m_table->insert();
        // A name is always set so the row has a key; in the Name row the long value then replaces
        // it.
        m_table->setText(SiteSchema::Name, QStringLiteral("site"));
        m_table->setText(field, value);
        m_table->post();
        // Reopening reads the row back from the file, so the stored value is checked rather than
        // the edit buffer; for URL, 250 characters come back as the first 200.
        m_table->close();
        m_table->open();
        QCOMPARE(m_table->text(field), value.left(size));
    }

    void previousLayoutIsUpgradedKeepingEveryValue()
    {
        QFile::remove(m_dir.filePath(SiteSchema::FileName));
        const QList<SiteRow> rows{
            {QStringLiteral("Beta"), QStringLiteral("beta.example/links.htm"), QStringLiteral("mysite.com"),
                QStringLiteral("<a href=\"http://mysite.com\">My site</a>\r\n"), 0, QDate(2004, 5, 6),
                QDate(2005, 1, 2), {}},
            {QStringLiteral("alpha"), QStringLiteral("alpha.example"), QStringLiteral("mysite.com"), {}, 0,
                QDate(2003, 1, 1), {}, {}},
        };
        // Writes both rows in the ten-column layout of earlier versions, with no current-layout
        // file present.
        RegisterFiles::writePreviousLayout(m_dir.path(), rows);
        m_table.reset(SiteSchema::makeTable(nullptr));
        m_table->setDatabaseFile(m_dir.filePath(SiteSchema::FileName));
        m_table->connectDatabase();
        m_table->open();
        QCOMPARE(m_table->fieldCount(), 10);
        QVERIFY(SiteSchema::isPreviousLayout(*m_table));
        // The table must be closed before upgradePreviousLayout rewrites its file.
        m_table->close();
        SiteSchema::upgradePreviousLayout(*m_table);
        m_table->open();
        QVERIFY(!SiteSchema::isPreviousLayout(*m_table));
        QCOMPARE(m_table->fieldCount(), 11);
        QVERIFY(!m_table->hasField(QStringLiteral("ContactPhone")));

        m_table->findKey(QStringLiteral("beta"));
        QCOMPARE(m_table->text(SiteSchema::URL), rows[0].url);
        QCOMPARE(m_table->text(SiteSchema::LongCheck), rows[0].longCheck);
        QCOMPARE(m_table->date(SiteSchema::Added), rows[0].added);
        QCOMPARE(m_table->date(SiteSchema::LastFound), rows[0].lastFound);
        // The upgrade fills the contact fields for the Beta row with these exact values, which the
        // test pins.
        QCOMPARE(m_table->text(SiteSchema::ContactName), QStringLiteral("Beta contact"));
        QCOMPARE(m_table->text(SiteSchema::ContactCompany), QStringLiteral("Beta Ltd"));
        QCOMPARE(m_table->text(SiteSchema::Contactemail), QStringLiteral("webmaster@beta.example"));
        QCOMPARE(m_table->integer(SiteSchema::ImageIndex), 0);
        QVERIFY(m_table->text(SiteSchema::Notes).isEmpty());
        // Both rows survive the upgrade, the alpha row with its empty values included.
        QCOMPARE(m_table->recordCount(), 2);
    }

    void aForeignTableWithoutImageIndexIsNotRewritten()
    {
        QFile::remove(m_dir.filePath(SiteSchema::FileName));
        {
            // A table with the register's name and key index but no ImageIndex column; the scope
            // destroys it before m_table opens the same file.
            Table foreign(SiteSchema::TableName,
                {{SiteSchema::Name, FieldType::String, 32, false, {}},
                    {QStringLiteral("Other"), FieldType::String, 10, false, {}}},
                KeyIndex{SiteSchema::IndexName, SiteSchema::Name});
            foreign.setDatabaseFile(m_dir.filePath(SiteSchema::FileName));
            foreign.connectDatabase();
            foreign.create();
        }
        m_table.reset(SiteSchema::makeTable(nullptr));
        m_table->setDatabaseFile(m_dir.filePath(SiteSchema::FileName));
        m_table->connectDatabase();
        m_table->open();
        m_table->close();
        // The upgrade must throw for this layout, and the file must keep its two columns
        // untouched.
        QVERIFY_THROWS_EXCEPTION(PlatformError, SiteSchema::upgradePreviousLayout(*m_table));
        QCOMPARE(RegisterFiles::columns(m_dir.path()), (QStringList{"Name", "Other"}));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestSiteStore)
#include "tst_sitestore.moc"
