/*
 * Checks numberText against a table of doubles and the text each should give: fifteen significant
 * digits, plain notation below 1e15 and an exponent from there, no sign on negative zero, and no
 * text at all for infinities and NaN.
 */
#include "formats/NumberText.h"
#include "harness/TestMain.h"

#include <QTest>

#include <limits>

// The readers of tables and sheets that keep numbers as doubles all give them as the same text.
class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void numbersAsText_data();
    void numbersAsText();
};

void TestNumberText::numbersAsText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 42.0 << "42";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative whole") << -7.0 << "-7";
    QTest::newRow("fraction") << 2.5 << "2.5";
    // As a double 0.1 + 0.2 is 0.30000000000000004, and rounding to fifteen significant digits
    // gives 0.3.
    QTest::newRow("fifteen digits, not the double's noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("largest whole without an exponent") << 999999999999999.0 << "999999999999999";
    QTest::newRow("whole from 1e15 on, with an exponent") << 1e15 << "1e+15";
    QTest::newRow("negative beyond the limit") << -2e15 << "-2e+15";
    QTest::newRow("small fraction") << 0.000125 << "0.000125";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << "";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
}

void TestNumberText::numbersAsText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    const QString text = numberText(value);
    QCOMPARE(text, expected);
    // Only the non-finite rows expect empty text, so their result must be null and not just empty,
    // and every finite value must give non-null text.
    QCOMPARE(text.isNull(), expected.isEmpty());
}

PELLWICK_TEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
