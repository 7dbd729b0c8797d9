/*
 * Tests SourceColumns::matchFields, which gives, for each import field, the index of the source
 * title that feeds it, or -1. Titles come whole, as cut by the dBase or Paradox naming rules, in
 * capitals, or as names that two fields could share. Each data row holds the fields, their
 * captions, the titles, the rules (empty for free titles) and the expected list, which has one
 * entry per field. A second test checks that FieldNames::make, which the writers use, gives the
 * names the matcher must recognise, and that forFormat gives the limits per format.
 */
#include "harness/TestMain.h"

#include "FieldNames.h"
#include "SourceColumns.h"

#include <QTest>

#include <optional>

// Which source column feeds which field, by titles: the names and captions whole, and the names
// a dBase or Paradox table had to cut or change.
class TestSourceColumns : public QObject
{
    Q_OBJECT

private:
    // The six fields the import fills, and the captions it gives them.
    const QStringList Fields{"Name", "URL", "ContactName", "Contactemail", "ContactCompany", "ShortCheck"};
    // Captions are paired with Fields by index.
    const QStringList Captions{
        "Name", "Your Link Found At...", "Contact Name", "Contact Email", "Company", "Required String"};

private slots:
    void matchFields_data();
    void matchFields();
    void writersNameFieldsByTheSharedRules_data();
    void writersNameFieldsByTheSharedRules();
};

using Rules = std::optional<FieldNames::Rules>;
// Registering the optional lets it travel through a QTest column and QFETCH.
Q_DECLARE_METATYPE(Rules)

void TestSourceColumns::matchFields_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<QList<int>>("expected");

    const Rules dBase = FieldNames::dBase();
    const Rules paradox = FieldNames::paradox();
    // An empty optional: titles match only when whole.
    const Rules none;

    // What the dBase writer makes of the export's titles before and after an import set the captions.
    const QStringList dBaseOfNames{"Name", "URL", "Added", "LastFound", "ContactNam", "Contactema", "ContactCom",
        "ShortCheck", "LongCheck", "ImageIndex", "Notes"};
    const QStringList dBaseOfCaptions{"Name", "Your_Link_", "Added", "LastFound", "Contact_Na", "Contact_Em", "Company",
        "Required_S", "LongCheck", "ImageIndex", "Notes"};
    // The expected entries index the titles. ContactName's cut "ContactNam" is at 4, and Added and
    // LastFound, at 2 and 3, feed no field.
    QTest::newRow("dBase names cut from the field names")
        << Fields << Captions << dBaseOfNames << dBase << QList<int>{0, 1, 4, 5, 6, 7};
    QTest::newRow("dBase names made from the captions")
        << Fields << Captions << dBaseOfCaptions << dBase << QList<int>{0, 1, 4, 5, 6, 7};
    // By this row, cut names match regardless of case.
    QTest::newRow("another program's dBase names in capitals")
        << Fields << Captions << QStringList{"NAME", "URL", "CONTACTNAM", "CONTACTEMA", "CONTACTCOM", "SHORTCHECK"}
        << dBase << QList<int>{0, 1, 2, 3, 4, 5};
    // Without rules, only the whole titles Name, URL and ShortCheck (at 7) match.
    QTest::newRow("cut names match nothing in a source of free titles")
        << Fields << Captions << dBaseOfNames << none << QList<int>{0, 1, -1, -1, -1, 7};
    QTest::newRow("Paradox names made from the captions")
        << Fields << Captions
        << QStringList{"Name", "Your Link Found At", "Contact Name", "Contact Email", "Company", "Required String"}
        << paradox << QList<int>{0, 1, 2, 3, 4, 5};
    // A dBase cut leaves 10 characters, so the shorter "Contact" and "ContactN" count as other
    // titles, not cuts.
    QTest::newRow("a shorter title was not cut: no match")
        << Fields << Captions << QStringList{"Name", "Contact", "ContactN"} << dBase
        << QList<int>{0, -1, -1, -1, -1, -1};
    // The whole caption "Contact Name" at 2 feeds ContactName, even though the cut "ContactNam"
    // comes first at 0.
    QTest::newRow("a whole title wins over a cut one, wherever it stands")
        << Fields << Captions << QStringList{"ContactNam", "Name", "Contact Name"} << dBase
        << QList<int>{1, -1, 2, -1, -1, -1};
    // Both titles are cuts of ContactName, one from its caption and one from its name, and the one
    // at index 0 wins.
    QTest::newRow("the first of two cut titles feeds the field")
        << Fields << Captions << QStringList{"Contact_Na", "ContactNam"} << dBase << QList<int>{-1, -1, 0, -1, -1, -1};

    // Two fields whose names or captions begin alike: a title both could have been cut from
    // feeds neither; one that only one of them gives still feeds that one.
    const QStringList shared{"Name", "ContactName", "BillingName"};
    const QStringList sharedCaptions{"Name", "Contact Name", "Contact Name (billing)"};
    // "Contact_Na" is the cut of both "Contact Name" and "Contact Name (billing)", so it is too
    // ambiguous to feed either.
    QTest::newRow("a cut caption two fields share feeds neither")
        << shared << sharedCaptions << QStringList{"Name", "Contact_Na"} << dBase << QList<int>{0, -1, -1};
    // Only ContactName's name cuts to "ContactNam" (index 2), and only BillingName's to
    // "BillingNam" (index 3). The shared "Contact_Na" at 1 stays unused.
    QTest::newRow("a cut name only one field gives feeds it")
        << shared << sharedCaptions << QStringList{"Name", "Contact_Na", "ContactNam", "BillingNam"} << dBase
        << QList<int>{0, 2, 3};
    // ContactNameFirst and ContactNameLast both cut to "ContactNam".
    QTest::newRow("a cut field name two fields share feeds neither")
        << QStringList{"Name", "ContactNameFirst", "ContactNameLast"} << QStringList{"Name", "First name", "Last name"}
        << QStringList{"Name", "ContactNam"} << dBase << QList<int>{0, -1, -1};
}

void TestSourceColumns::matchFields()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, titles);
    QFETCH(Rules, rules);
    QFETCH(QList<int>, expected);
    // The same list is passed both as the titles and as the source's field names.
    QCOMPARE(SourceColumns::matchFields(fields, captions, titles, titles, rules), expected);
    // A source that keeps field names beside its titles is matched by either.
    const QStringList plain(titles.size(), QStringLiteral("something else"));
    // Titles that match nothing, beside the real names, must give the same result, so the names
    // alone are enough.
    QCOMPARE(SourceColumns::matchFields(fields, captions, plain, titles, rules), expected);
}

// The names the import recognises are the ones the writers make.
void TestSourceColumns::writersNameFieldsByTheSharedRules_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("names");
    // Under dBase rules, spaces and dots become underscores and names are cut to 10 characters. By
    // this row, a name that starts with a digit gains a leading F.
    QTest::newRow("dBase") << Rules(FieldNames::dBase())
                           << QStringList{"ContactName", "Your Link Found At...", "Contact Email", "2nd"}
                           << QStringList{"ContactNam", "Your_Link_", "Contact_Em", "F2nd"};
    // Under Paradox rules, spaces are kept, the trailing dots go, and the 27-character title is
    // cut to 25.
    QTest::newRow("Paradox") << Rules(FieldNames::paradox())
                             << QStringList{"ContactName", "Your Link Found At...", "Contact Email",
                                    "A very long title of thirty"}
                             << QStringList{
                                    "ContactName", "Your Link Found At", "Contact Email", "A very long title of thir"};
}

void TestSourceColumns::writersNameFieldsByTheSharedRules()
{
    QFETCH(Rules, rules);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, names);
    QCOMPARE(FieldNames::make(titles, *rules), names);
    // Text has no naming rules, so forFormat gives an empty optional.
    QCOMPARE(FieldNames::forFormat(TransferFormat::Text).has_value(), false);
    QCOMPARE(FieldNames::forFormat(TransferFormat::DBase)->maxLength, 10);
    QCOMPARE(FieldNames::forFormat(TransferFormat::Paradox)->maxLength, 25);
}

PELLWICK_TEST_APPLESS_MAIN(TestSourceColumns)
#include "tst_sourcecolumns.moc"
