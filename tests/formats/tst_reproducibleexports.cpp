#include "harness/TestMain.h"
#include "platform/Clock.h"

#include "WriterCases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Two exports of the same records at the same moment of the program's clock are the same file,
// however far apart they are written: the dates a format keeps about the file itself (when it was
// made or last updated) come from that clock, not from the system's.
class TestReproducibleExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameClockSameBytes_data();
    void sameClockSameBytes();
    void dBaseStampsTheClocksDay();

private:
    QByteArray writeOnce(TransferFormat format, const QString &round);

    QTemporaryDir m_dir;
    // The files of the first round, written before the system clock moved on.
    QHash<int, QByteArray> m_first;
};

namespace {

const QDateTime Moment(QDate(2021, 5, 6), QTime(7, 8, 10), Qt::UTC);
const QDateTime OtherMoment(QDate(2019, 11, 12), QTime(13, 14, 16), Qt::UTC);

// The formats written to a file.
QList<TransferFormat> fileFormats()
{
    QList<TransferFormat> formats;
    for (TransferFormat format : TransferFormats::exportFormats()) {
        const FormatDescriptor &descriptor = TransferFormats::descriptor(format);
        if (descriptor.writer && !descriptor.has(FormatDescriptor::NoFile))
            formats << format;
    }
    return formats;
}

// The formats that keep such a date, so that a different moment gives a different file.
bool keepsADate(TransferFormat format)
{
    return format == TransferFormat::Paradox || format == TransferFormat::DBase || format == TransferFormat::Excel
        || format == TransferFormat::Word || format == TransferFormat::SPSS || format == TransferFormat::PDF;
}

// Where two files part, for the failure message.
QByteArray difference(const QByteArray &a, const QByteArray &b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    return QByteArray("sizes ") + QByteArray::number(a.size()) + " and " + QByteArray::number(b.size())
        + ", first different byte at " + QByteArray::number(at) + ": " + a.mid(at, 16).toHex() + " / "
        + b.mid(at, 16).toHex();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray TestReproducibleExports::writeOnce(TransferFormat format, const QString &round)
{
    // The same name each time, in a folder of each round's own: some formats keep the file's name.
    if (!QDir(m_dir.path()).mkpath(round))
        return {};
    const QString path
        = QDir(m_dir.filePath(round)).filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    bool ok = false;
    WriterCases::write(format, path, WriterCases::plainRows(), {}, &ok);
    if (!ok)
        return {};
    return contents(path);
}

void TestReproducibleExports::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Clock::setNowForTesting(Moment);
    for (TransferFormat format : fileFormats()) {
        const QByteArray bytes = writeOnce(format, QStringLiteral("first"));
        QVERIFY2(!bytes.isEmpty(), qPrintable(TransferFormats::title(format)));
        m_first.insert(int(format), bytes);
    }
    // Past the two-second grain of the times zip archives keep, so that a time taken from the
    // system would differ.
    QTest::qWait(2100);
}

void TestReproducibleExports::cleanupTestCase()
{
    Clock::setNowForTesting(QDateTime());
}

void TestReproducibleExports::sameClockSameBytes_data()
{
    QTest::addColumn<TransferFormat>("format");
    for (TransferFormat format : fileFormats())
        QTest::newRow(qPrintable(TransferFormats::title(format))) << format;
}

void TestReproducibleExports::sameClockSameBytes()
{
    QFETCH(TransferFormat, format);
    Clock::setNowForTesting(Moment);
    const QByteArray again = writeOnce(format, QStringLiteral("again"));
    QVERIFY(!again.isEmpty());
    const QByteArray first = m_first.value(int(format));
    QVERIFY2(again == first, difference(first, again).constData());

    // And the date is the clock's: another moment, another file where the format keeps one.
    Clock::setNowForTesting(OtherMoment);
    const QByteArray other = writeOnce(format, QStringLiteral("other"));
    Clock::setNowForTesting(Moment);
    QVERIFY(!other.isEmpty());
    QCOMPARE(other != first, keepsADate(format));
}

void TestReproducibleExports::dBaseStampsTheClocksDay()
{
    Clock::setNowForTesting(QDateTime());
    Clock::setTodayForTesting(QDate(2003, 4, 5));
    const QByteArray bytes = writeOnce(TransferFormat::DBase, QStringLiteral("stamped"));
    Clock::setTodayForTesting(QDate());
    Clock::setNowForTesting(Moment);
    QVERIFY(bytes.size() > 4);
    // The day of the last update: the year since 1900, the month and the day.
    QCOMPARE(int(quint8(bytes.at(1))), 103);
    QCOMPARE(int(quint8(bytes.at(2))), 4);
    QCOMPARE(int(quint8(bytes.at(3))), 5);
}

// The PDF writer's fonts need an application that knows fonts.
PELLWICK_TEST_MAIN(TestReproducibleExports)
#include "tst_reproducibleexports.moc"
