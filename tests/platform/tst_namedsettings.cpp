/*
 * Tests NamedSettings, which saves, loads, lists and removes named sets of values under a kind
 * such as "Import" or "Export" in one ini file. Before each test, init fixes the application name
 * and points XDG_CONFIG_HOME at a fresh temporary folder, so filePath and every write land there;
 * cleanup deletes that folder. The tests cover round trips of mixed values, names full of special
 * characters, listing order, replacement, removal, separation of kinds, and refusal of an empty
 * name or an unwritable folder.
 */
#include "harness/TestMain.h"
#include "platform/NamedSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Each test keeps its settings in a configuration folder of its own, never the user's.
class TestNamedSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileLiesInTheUsersConfigurationFolder();
    void savedSetLoadsWithEveryValue();
    void namesAreKeptExactly_data();
    void namesAreKeptExactly();
    void namesAreListedInOrderIgnoringCase();
    void savingUnderATakenNameReplacesTheSet();
    void removeDeletesOnlyThatSet();
    void kindsKeepTheirOwnNames();
    void anEmptyNameIsRefused();
    void unknownNameLoadsNothing();
    void anUnwritableFolderReportsFailure();

private:
    // Recreated by init for every test; its path is what XDG_CONFIG_HOME names.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestNamedSettings::init()
{
    QCoreApplication::setApplicationName(QStringLiteral("NamedSettingsTest"));
    m_config = std::make_unique<QTemporaryDir>();
    // Qt's standard configuration location on Linux follows XDG_CONFIG_HOME, which keeps the
    // user's own settings untouched.
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

void TestNamedSettings::cleanup()
{
    // Deleting the temporary folder removes everything the test saved, so the next test starts
    // with no sets.
    m_config.reset();
}

void TestNamedSettings::fileLiesInTheUsersConfigurationFolder()
{
    // The path is built from the configuration folder, then the application name set in init, then
    // the file's own name.
    QCOMPARE(NamedSettings::filePath(), m_config->path() + QStringLiteral("/NamedSettingsTest/wizard-settings.ini"));
    NamedSettings sets(QStringLiteral("Import"));
    QVERIFY(sets.save(QStringLiteral("weekly"), {{QStringLiteral("format"), 3}}));
    QVERIFY(QFileInfo::exists(NamedSettings::filePath()));
}

void TestNamedSettings::savedSetLoadsWithEveryValue()
{
    // The values mix an int, strings with a space and a semicolon, a list and a bool, and each
    // must survive writing to and reading from ini text.
    const QVariantMap values{
        {QStringLiteral("format"), 4},
        {QStringLiteral("file"), QStringLiteral("/home/me/partners list.csv")},
        {QStringLiteral("delimiter"), QStringLiteral(";")},
        {QStringLiteral("breaks"), QVariantList{5, 12, 40}},
        {QStringLiteral("titles"), true},
        {QStringLiteral("encoding"), QStringLiteral("windows-1252")},
    };
    NamedSettings(QStringLiteral("Import")).save(QStringLiteral("weekly"), values);
    // A second object, as a later run of the program reads the file afresh.
    const std::optional<QVariantMap> loaded = NamedSettings(QStringLiteral("Import")).load(QStringLiteral("weekly"));
    QVERIFY(loaded);
    // QVariantMap keeps its keys sorted, so equal key lists show that no value was lost or added.
    QCOMPARE(loaded->keys(), values.keys());
    QCOMPARE(loaded->value(QStringLiteral("format")).toInt(), 4);
    QCOMPARE(loaded->value(QStringLiteral("file")).toString(), values.value(QStringLiteral("file")).toString());
    QCOMPARE(loaded->value(QStringLiteral("delimiter")).toString(), QStringLiteral(";"));
    QCOMPARE(loaded->value(QStringLiteral("breaks")).toList().size(), 3);
    QCOMPARE(loaded->value(QStringLiteral("breaks")).toList().at(2).toInt(), 40);
    QCOMPARE(loaded->value(QStringLiteral("titles")).toBool(), true);
    QCOMPARE(loaded->value(QStringLiteral("encoding")).toString(), QStringLiteral("windows-1252"));
}

void TestNamedSettings::namesAreKeptExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Weekly";
    // Slashes, percent signs, equals signs, brackets and semicolons all carry meaning in ini keys
    // or paths, yet the names must come back unchanged.
    QTest::newRow("slashes") << "a/b\\c";
    QTest::newRow("percent and equals") << "100% = all";
    QTest::newRow("brackets and semicolon") << "[General]; x";
    QTest::newRow("non-Latin") << QString::fromUtf8("Partnerliste Müller – 日本");
    // Leading and trailing spaces are part of the name and are not trimmed.
    QTest::newRow("spaces around") << "  spaced  ";
}

void TestNamedSettings::namesAreKeptExactly()
{
    QFETCH(QString, name);
    NamedSettings sets(QStringLiteral("Import"));
    QVERIFY(sets.save(name, {{QStringLiteral("format"), 2}}));
    QCOMPARE(sets.names(), QStringList{name});
    QVERIFY(sets.contains(name));
    QCOMPARE(sets.load(name)->value(QStringLiteral("format")).toInt(), 2);
}

void TestNamedSettings::namesAreListedInOrderIgnoringCase()
{
    NamedSettings sets(QStringLiteral("Import"));
    for (const QString &name :
        {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma"), QStringLiteral("alpha")})
        QVERIFY(sets.save(name, {}));
    // Names are sorted ignoring case, yet "Alpha" and "alpha" remain two separate sets.
    QCOMPARE(sets.names(), (QStringList{"Alpha", "alpha", "beta", "gamma"}));
    // contains compares names exactly, so "ALPHA" is not found.
    QVERIFY(!sets.contains(QStringLiteral("ALPHA")));
    QVERIFY(sets.load(QStringLiteral("alpha")));
}

void TestNamedSettings::savingUnderATakenNameReplacesTheSet()
{
    NamedSettings sets(QStringLiteral("Import"));
    sets.save(QStringLiteral("one"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    // The second save replaces the whole set: keys a and b are gone and only c remains.
    sets.save(QStringLiteral("one"), {{QStringLiteral("c"), 3}});
    QCOMPARE(sets.names(), QStringList{"one"});
    QCOMPARE(sets.load(QStringLiteral("one"))->keys(), QStringList{"c"});
}

void TestNamedSettings::removeDeletesOnlyThatSet()
{
    NamedSettings sets(QStringLiteral("Import"));
    sets.save(QStringLiteral("keep"), {{QStringLiteral("a"), 1}});
    sets.save(QStringLiteral("drop"), {{QStringLiteral("a"), 2}});
    QVERIFY(sets.remove(QStringLiteral("drop")));
    QCOMPARE(sets.names(), QStringList{"keep"});
    QVERIFY(!sets.load(QStringLiteral("drop")));
    // remove returns false once the name is gone.
    QVERIFY(!sets.remove(QStringLiteral("drop")));
    QCOMPARE(sets.load(QStringLiteral("keep"))->value(QStringLiteral("a")).toInt(), 1);
}

void TestNamedSettings::kindsKeepTheirOwnNames()
{
    NamedSettings imports(QStringLiteral("Import"));
    NamedSettings exports(QStringLiteral("Export"));
    imports.save(QStringLiteral("same"), {{QStringLiteral("format"), 1}});
    exports.save(QStringLiteral("same"), {{QStringLiteral("format"), 9}});
    exports.save(QStringLiteral("only export"), {});
    QCOMPARE(imports.names(), QStringList{"same"});
    QCOMPARE(exports.names(), (QStringList{"only export", "same"}));
    QCOMPARE(imports.load(QStringLiteral("same"))->value(QStringLiteral("format")).toInt(), 1);
    QCOMPARE(exports.load(QStringLiteral("same"))->value(QStringLiteral("format")).toInt(), 9);
    // Removing Export's "same" must leave Import's set of that name in place.
    exports.remove(QStringLiteral("same"));
    QVERIFY(imports.contains(QStringLiteral("same")));
}

void TestNamedSettings::anEmptyNameIsRefused()
{
    NamedSettings sets(QStringLiteral("Import"));
    // An empty name is refused and nothing is stored.
    QVERIFY(!sets.save(QString(), {{QStringLiteral("a"), 1}}));
    QVERIFY(sets.names().isEmpty());
}

void TestNamedSettings::unknownNameLoadsNothing()
{
    NamedSettings sets(QStringLiteral("Import"));
    QVERIFY(!sets.load(QStringLiteral("never saved")));
    QVERIFY(!sets.contains(QStringLiteral("never saved")));
}

void TestNamedSettings::anUnwritableFolderReportsFailure()
{
    // The configuration folder is a file: nothing can be made inside it.
    const QString blocker = m_config->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The variable now names a plain file, so the application's folder cannot be made under it:
    // save must fail and no names must appear.
    qputenv("XDG_CONFIG_HOME", blocker.toUtf8());
    NamedSettings sets(QStringLiteral("Import"));
    QVERIFY(!sets.save(QStringLiteral("x"), {{QStringLiteral("a"), 1}}));
    QVERIFY(sets.names().isEmpty());
}

PELLWICK_TEST_MAIN(TestNamedSettings)
#include "tst_namedsettings.moc"
