#include "harness/TestMain.h"
#include "platform/HostLookupBatches.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Host names share a lookup cache with the hosts of their batch; a host keeps its cache while its
// batch is the newest or the one before, and a retired batch's cache lives while a transfer uses it.
class TestHostLookupBatches : public QObject
{
    Q_OBJECT

private slots:
    void keepsAHostInItsBatchForTwoBatches();
    void freesARetiredCacheOnceItsLastTransferEnds();
    void aRedirectTargetJoinsTheBatchThatLookedItUp();
};

namespace {

QString host(int i)
{
    return u"h%1.localhost"_s.arg(i);
}

// Takes the host's cache and gives it back at once, as a transfer that has ended.
CURLSH *takeAndGiveBack(HostLookupBatches &batches, const QString &name)
{
    CURLSH *cache = batches.take(name);
    batches.giveBack(cache);
    return cache;
}

} // namespace

void TestHostLookupBatches::keepsAHostInItsBatchForTwoBatches()
{
    HostLookupBatches batches(3);
    CURLSH *first = takeAndGiveBack(batches, host(0));
    QVERIFY(first);
    QCOMPARE(takeAndGiveBack(batches, host(1)), first);
    QCOMPARE(takeAndGiveBack(batches, host(0)), first); // a host met again adds nothing
    QCOMPARE(takeAndGiveBack(batches, host(2)), first);
    QCOMPARE(batches.cachesHeld(), 1);

    CURLSH *second = takeAndGiveBack(batches, host(3));
    QVERIFY(second != first);
    QCOMPARE(batches.cachesHeld(), 2);
    QCOMPARE(takeAndGiveBack(batches, host(0)), first); // the previous batch still holds it
    QCOMPARE(takeAndGiveBack(batches, host(4)), second);
    QCOMPARE(takeAndGiveBack(batches, host(5)), second);

    // A third batch retires the first: its hosts are looked up again, in the newest batch.
    CURLSH *third = takeAndGiveBack(batches, host(6));
    QVERIFY(third != second);
    QCOMPARE(batches.cachesHeld(), 2);
    QCOMPARE(takeAndGiveBack(batches, host(3)), second);
    QCOMPARE(takeAndGiveBack(batches, host(0)), third);
    QCOMPARE(takeAndGiveBack(batches, host(1)), third);
    QCOMPARE(batches.cachesHeld(), 2);
}

void TestHostLookupBatches::freesARetiredCacheOnceItsLastTransferEnds()
{
    HostLookupBatches batches(2);
    CURLSH *first = batches.take(host(0)); // a transfer under way the whole time
    CURLSH *secondUser = batches.take(host(1));
    QCOMPARE(secondUser, first);
    takeAndGiveBack(batches, host(2));
    takeAndGiveBack(batches, host(3));
    CURLSH *newest = takeAndGiveBack(batches, host(4)); // the first batch retires, still in use
    QCOMPARE(batches.cachesHeld(), 3);
    batches.giveBack(first);
    QCOMPARE(batches.cachesHeld(), 3);
    // The cache still works for the transfer that holds it.
    QCOMPARE(curl_share_setopt(secondUser, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
    batches.giveBack(secondUser);
    QCOMPARE(batches.cachesHeld(), 2);
    // Its hosts were forgotten with it.
    QCOMPARE(takeAndGiveBack(batches, host(0)), newest);
}

void TestHostLookupBatches::aRedirectTargetJoinsTheBatchThatLookedItUp()
{
    HostLookupBatches batches(2);
    CURLSH *first = takeAndGiveBack(batches, host(0));
    batches.addRedirectTarget(u"www.h0.localhost"_s, first);
    QCOMPARE(takeAndGiveBack(batches, u"www.h0.localhost"_s), first);
    // It counts in its batch: the next host begins another.
    CURLSH *second = takeAndGiveBack(batches, host(1));
    QVERIFY(second != first);
    // A host that has a cache keeps it.
    batches.addRedirectTarget(host(0), second);
    QCOMPARE(takeAndGiveBack(batches, host(0)), first);
    // A target reached through a retired batch goes to the newest, as any host new to the pool.
    CURLSH *held = batches.take(u"www.h0.localhost"_s);
    takeAndGiveBack(batches, host(2));
    CURLSH *third = takeAndGiveBack(batches, host(3)); // the first batch retires
    batches.addRedirectTarget(u"elsewhere.localhost"_s, held);
    batches.giveBack(held);
    QCOMPARE(takeAndGiveBack(batches, u"elsewhere.localhost"_s), third);
}

PELLWICK_TEST_GUILESS_MAIN(TestHostLookupBatches)
#include "tst_hostlookupbatches.moc"
