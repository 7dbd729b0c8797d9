/*
 * Drives MessageBoxes::show with real message boxes and checks the answer each button set gives. A
 * 10 ms timer polls for the active modal widget. Once that widget is a QMessageBox, the timer
 * stops, records the check box text and the standard buttons, sets the check box as the row asks,
 * and clicks Ok or Cancel, which ends show. The answer, the offered text and the button count are
 * then compared with the row.
 */
#include "harness/TestMain.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The real boxes (no responder installed): the buttons asked for, and the offer to pass over
// further messages of a kind.
class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void boxesAnswerAsClicked_data();
    void boxesAnswerAsClicked();
};

void TestMessageBoxes::boxesAnswerAsClicked_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("cancel");
    // Buttons and answers travel as int and are cast back in the test.
    QTest::addColumn<int>("answer");
    using B = MessageBoxes::Buttons;
    using A = MessageBoxes::Answer;
    QTest::newRow("OK") << int(B::Ok) << false << false << int(A::Ok);
    QTest::newRow("OK of OK and Cancel") << int(B::OkCancel) << false << false << int(A::Ok);
    QTest::newRow("Cancel") << int(B::OkCancel) << false << true << int(A::Cancel);
    QTest::newRow("offer to skip, not taken") << int(B::OkOfferSkip) << false << false << int(A::Ok);
    // Only OkOfferSkip with the box ticked should give OkSkipFurther.
    QTest::newRow("offer to skip, taken") << int(B::OkOfferSkip) << true << false << int(A::OkSkipFurther);
}

void TestMessageBoxes::boxesAnswerAsClicked()
{
    QFETCH(int, buttons);
    QFETCH(bool, tick);
    QFETCH(bool, cancel);
    QFETCH(int, answer);
    QString offered;
    QStringList buttonTexts;
    QTimer clicker;
    clicker.setInterval(10);
    // show blocks in the box's own event loop, so the click has to come from this timer; stopping
    // first means the box is handled once.
    connect(&clicker, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        clicker.stop();
        offered = box->checkBox() ? box->checkBox()->text() : QString();
        for (QAbstractButton *button : box->buttons())
            buttonTexts << QString::number(int(box->standardButton(button)));
        if (box->checkBox())
            box->checkBox()->setChecked(tick);
        box->button(cancel ? QMessageBox::Cancel : QMessageBox::Ok)->click();
    });
    clicker.start();
    const MessageBoxes::Answer got
        = MessageBoxes::show(QStringLiteral("Row 3, Name \"B\":\nSite Name cannot be blank."), QStringLiteral("Error"),
            MessageBoxes::Buttons(buttons));
    QCOMPARE(int(got), answer);
    // Only OkOfferSkip shows a check box, and its text must be SkipFurtherText.
    QCOMPARE(offered, buttons == int(MessageBoxes::Buttons::OkOfferSkip) ? MessageBoxes::SkipFurtherText : QString());
    // OkCancel shows two buttons and the other sets show one.
    QCOMPARE(buttonTexts.size(), buttons == int(MessageBoxes::Buttons::OkCancel) ? 2 : 1);
}

PELLWICK_TEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
