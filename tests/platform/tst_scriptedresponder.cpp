#include "harness/TestMain.h"
#include "support/ScriptedResponder.h"

#include <QTest>

// The responder that stands in for message boxes in the tests: it answers the boxes as queued, and
// a box it was told to expect that never appears fails the test, as one it was not told of does.
class TestScriptedResponder : public QObject
{
    Q_OBJECT

private slots:
    void boxesAreAnsweredInTheOrderQueued();
    void anExpectedBoxThatNeverCameFailsTheTest();
    void withdrawnAnswersAreNotExpected();
};

void TestScriptedResponder::boxesAreAnsweredInTheOrderQueued()
{
    ScriptedResponder responder;
    responder.queue(MessageBoxes::Answer::Cancel);
    responder.expectOk();
    QCOMPARE(responder.pending(), 2);
    QCOMPARE(MessageBoxes::show(
                 QStringLiteral("Delete every site?"), QStringLiteral("Confirm"), MessageBoxes::Buttons::OkCancel),
        MessageBoxes::Answer::Cancel);
    QCOMPARE(MessageBoxes::show(QStringLiteral("Done."), QStringLiteral("Information")), MessageBoxes::Answer::Ok);
    QCOMPARE(responder.pending(), 0);
    QCOMPARE(responder.texts(), (QStringList{QStringLiteral("Delete every site?"), QStringLiteral("Done.")}));
}

// The failure is expected here: without it, the expectation left standing fails the test itself.
void TestScriptedResponder::anExpectedBoxThatNeverCameFailsTheTest()
{
    QEXPECT_FAIL("", "a box was queued and never shown", Continue);
    {
        ScriptedResponder responder;
        responder.expectOk(2);
        MessageBoxes::show(QStringLiteral("Only one box."), QStringLiteral("Information"));
    }
}

void TestScriptedResponder::withdrawnAnswersAreNotExpected()
{
    ScriptedResponder responder;
    responder.expectOk(3);
    MessageBoxes::show(QStringLiteral("One box of up to three."), QStringLiteral("Information"));
    responder.dropPending();
    QCOMPARE(responder.pending(), 0);
    QCOMPARE(responder.prompts().size(), 1);
}

PELLWICK_TEST_MAIN(TestScriptedResponder)
#include "tst_scriptedresponder.moc"
