/*
 * Checks that FoldedNames::folded and FoldedNameSet treat two Names as one when they differ only
 * in letter case, in any script. This includes special foldings, composed against decomposed
 * accents and characters outside the BMP, while accents, other letters, spaces and emoji still
 * keep Names apart. FoldedNameSet counts how many stored records hold each folded Name. add,
 * remove and clear change those counts. heldByAnother asks whether a record other than the one
 * whose current Name is its second argument holds the Name, and a null QVariant there stands for a
 * record not yet stored.
 */
#include "core/register/FoldedNames.h"
#include "harness/TestMain.h"

#include <QTest>

// Caseless Names: which pairs are one Name and which are two.
class TestFoldedNames : public QObject
{
    Q_OBJECT

private slots:
    void pairs_data();
    void pairs();
    void setCountsHolders();
    void ownNameDoesNotCount_data();
    void ownNameDoesNotCount();
};

// Each row pairs two spellings with whether they must fold to one Name; the true rows cover
// foldings beyond simple upper-to-lower mapping, the false rows show what folding must keep.
void TestFoldedNames::pairs_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameName");

    QTest::newRow("ASCII") << QStringLiteral("Example") << QStringLiteral("EXAMPLE") << true;
    QTest::newRow("accented capitals") << QStringLiteral("\u00C9TAT Z\u00C9RO") << QStringLiteral("\u00E9tat z\u00E9ro")
                                       << true;
    QTest::newRow("sharp s") << QStringLiteral("STRASSE") << QStringLiteral("Stra\u00DFe") << true;
    QTest::newRow("capital sharp s") << QStringLiteral("STRA\u1E9EE") << QStringLiteral("strasse") << true;
    QTest::newRow("final sigma") << QStringLiteral("\u039F\u0394\u039F\u03A3")
                                 << QStringLiteral("\u03BF\u03B4\u03BF\u03C2") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("\u041F\u0420\u0418\u0412\u0415\u0422")
                              << QStringLiteral("\u043F\u0440\u0438\u0432\u0435\u0442") << true;
    // True here means folded() must treat the precomposed accented e and a plain E followed by a
    // combining acute as the same Name.
    QTest::newRow("composed and decomposed") << QStringLiteral("Caf\u00E9") << QStringLiteral("CAFE\u0301") << true;
    QTest::newRow("ligature") << QStringLiteral("\uFB01ne") << QStringLiteral("FINE") << true;
    // Letters outside ASCII that fold into it meet plain ASCII Names.
    QTest::newRow("Kelvin sign") << QStringLiteral("\u212Aelvin") << QStringLiteral("KELVIN") << true;
    QTest::newRow("long s") << QStringLiteral("\u017Fite") << QStringLiteral("Site") << true;
    QTest::newRow("dotless i") << QStringLiteral("L\u0131nk") << QStringLiteral("LINK") << true;
    // Each of these characters takes two UTF-16 units, so folding must work on whole code points
    // for this row to pass.
    QTest::newRow("Deseret (outside the BMP)") << QStringLiteral("\U00010400") << QStringLiteral("\U00010428") << true;

    // The accent alone makes two Names: folding keeps marks rather than stripping them.
    QTest::newRow("accent differs") << QStringLiteral("\u00E9tat") << QStringLiteral("etat") << false;
    QTest::newRow("different letters") << QStringLiteral("alpha") << QStringLiteral("alphb") << false;
    QTest::newRow("space differs") << QStringLiteral("my site") << QStringLiteral("mysite") << false;
    QTest::newRow("emoji differ") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F601") << false;
}

void TestFoldedNames::pairs()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameName);

    // The same pair is checked three ways, so folded(), count() and heldByAnother() must agree:
    // after adding first, count(second) is 1 exactly when the two fold together, and with no own
    // Name any holder counts as another.
    QCOMPARE(FoldedNames::folded(first) == FoldedNames::folded(second), sameName);
    FoldedNameSet set;
    set.add(first);
    QCOMPARE(set.count(second), sameName ? 1 : 0);
    QCOMPARE(set.heldByAnother(second, QVariant()), sameName);
}

void TestFoldedNames::setCountsHolders()
{
    FoldedNameSet set;
    set.add(QStringLiteral("\u00C9TAT"));
    set.add(QStringLiteral("\u00E9tat")); // two records another program stored under one caseless Name
    set.add(QStringLiteral("other"));
    // ETAT without the accent folds apart from both stored spellings, so it counts none; the
    // accented spelling in any case counts both records.
    QCOMPARE(set.count(QStringLiteral("ETAT")), 0);
    QCOMPARE(set.count(QStringLiteral("\u00C9tat")), 2);
    // remove takes any spelling of the Name and drops one holder, not all of them, so the count
    // falls from 2 to 1.
    set.remove(QStringLiteral("\u00E9TAT"));
    QCOMPARE(set.count(QStringLiteral("\u00E9tat")), 1);
    set.remove(QStringLiteral("\u00E9tat"));
    QCOMPARE(set.count(QStringLiteral("\u00E9tat")), 0);
    // Removing a Name never added leaves the set as it was, so the count for other stays at 1.
    set.remove(QStringLiteral("never added"));
    QCOMPARE(set.count(QStringLiteral("OTHER")), 1);
    set.clear();
    QCOMPARE(set.count(QStringLiteral("other")), 0);
}

// Each row stores some Names, asks about name for the record whose current Name is ownName, and
// says whether some other record still holds it.
void TestFoldedNames::ownNameDoesNotCount_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("ownName");
    QTest::addColumn<bool>("taken");

    const QStringList one{QStringLiteral("\u00E9tat z\u00E9ro"), QStringLiteral("other")};
    QTest::newRow("new record") << one << QStringLiteral("\u00C9TAT Z\u00C9RO") << QVariant() << true;
    QTest::newRow("own Name in other case")
        << one << QStringLiteral("\u00C9TAT Z\u00C9RO") << QVariant(QStringLiteral("\u00E9tat z\u00E9ro")) << false;
    QTest::newRow("renamed onto another")
        << one << QStringLiteral("OTHER") << QVariant(QStringLiteral("\u00E9tat z\u00E9ro")) << true;
    QTest::newRow("renamed to a free Name")
        << one << QStringLiteral("free") << QVariant(QStringLiteral("other")) << false;
    const QStringList twice{QStringLiteral("\u00C9TAT"), QStringLiteral("\u00E9tat")};
    // Both stored spellings fold to one Name; excluding one of them as own still leaves its twin,
    // so the Name is taken.
    QTest::newRow("one of two stored twins")
        << twice << QStringLiteral("\u00C9tat") << QVariant(QStringLiteral("\u00E9tat")) << true;
}

void TestFoldedNames::ownNameDoesNotCount()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, name);
    QFETCH(QVariant, ownName);
    QFETCH(bool, taken);

    FoldedNameSet set;
    for (const QString &each : stored)
        set.add(each);
    QCOMPARE(set.heldByAnother(name, ownName), taken);
}

PELLWICK_TEST_GUILESS_MAIN(TestFoldedNames)
#include "tst_foldednames.moc"
