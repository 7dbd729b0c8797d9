#include "Table.h"
#include "support/ScriptedResponder.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/DbText.h"
#include "widgets/RecordNavigator.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Editors bound to a table: they follow the current record, start an edit when typed into, and
// hand their text over before a post.
class TestDataEditors : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<QWidget> m_window;
    DataSource *m_source = nullptr;
    DbLineEdit *m_key = nullptr;
    DbMemo *m_note = nullptr;
    DbText *m_day = nullptr;
    RecordNavigator *m_navigator = nullptr;

    void add(const QString &key, const QString &note)
    {
        m_table->insert();
        m_table->setText(QStringLiteral("Key"), key);
        m_table->setText(QStringLiteral("Note"), note);
        m_table->setDate(QStringLiteral("Day"), QDate(2026, 3, 4));
        m_table->post();
    }

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("e.db")));
        m_table = std::make_unique<Table>(
            QStringLiteral("Things"),
            QList<FieldDef>{{QStringLiteral("Key"), FieldType::String, 10, false, {}},
                            {QStringLiteral("Note"), FieldType::Memo, 0, false, {}},
                            {QStringLiteral("Day"), FieldType::Date, 0, false, {}}},
            KeyIndex{QStringLiteral("Keyidx"), QStringLiteral("Key")});
        m_table->setDatabaseFile(m_dir.filePath(QStringLiteral("e.db")));
        m_table->connectDatabase();
        m_table->create();
        m_table->open();
        add(QStringLiteral("first"), QStringLiteral("line one\r\nline two\r\n"));
        add(QStringLiteral("second"), QStringLiteral("other"));

        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_source = new DataSource(m_table.get(), m_window.get());
        m_key = new DbLineEdit;
        m_key->setFieldName(QStringLiteral("Key"));
        m_key->setDataSource(m_source);
        m_note = new DbMemo;
        m_note->setFieldName(QStringLiteral("Note"));
        m_note->setDataSource(m_source);
        m_day = new DbText;
        m_day->setFieldName(QStringLiteral("Day"));
        m_day->setDataSource(m_source);
        m_navigator = new RecordNavigator;
        m_navigator->setDataSource(m_source);
        for (QWidget *widget : {static_cast<QWidget *>(m_key), static_cast<QWidget *>(m_note),
                                static_cast<QWidget *>(m_day), static_cast<QWidget *>(m_navigator)})
            layout->addWidget(widget);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_table->findKey(QStringLiteral("first"));
    }

    void cleanup()
    {
        m_window.reset();
        m_table.reset();
    }

    void editorsFollowTheCurrentRecord()
    {
        QCOMPARE(m_key->text(), QStringLiteral("first"));
        QCOMPARE(m_note->toPlainText(), QStringLiteral("line one\nline two\n"));
        QCOMPARE(m_day->text(), QStringLiteral("2026-03-04"));
        QCOMPARE(m_key->maxLength(), 10);
        m_table->next();
        QCOMPARE(m_key->text(), QStringLiteral("second"));
    }

    void typingStartsAnEditAndPostStoresIt()
    {
        m_key->setFocus();
        m_key->end(false);
        QTest::keyClicks(m_key, QStringLiteral("X"));
        QCOMPARE(m_table->state(), Table::State::Edit);
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("first")); // not handed over yet
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->state(), Table::State::Browse);
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("firstX"));
    }

    void leavingTheEditorHandsItsTextOver()
    {
        m_key->setFocus();
        QTest::keyClicks(m_key, QStringLiteral("Z"));
        m_note->setFocus();
        QVERIFY(m_table->text(QStringLiteral("Key")).contains(QLatin1Char('Z')));
    }

    void anUnchangedMemoKeepsItsLineEndsAndAChangedOneUsesCrLf()
    {
        m_table->edit();
        m_table->post();
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("line one\r\nline two\r\n"));
        m_note->setFocus();
        m_note->moveCursor(QTextCursor::End);
        QTest::keyClicks(m_note, QStringLiteral("three"));
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("line one\r\nline two\r\nthree"));
    }

    void cancelRestoresTheEditors()
    {
        m_key->setFocus();
        QTest::keyClicks(m_key, QStringLiteral("junk"));
        m_navigator->trigger(RecordNavigator::Action::Cancel);
        QCOMPARE(m_key->text(), QStringLiteral("first"));
        QCOMPARE(m_table->state(), Table::State::Browse);
    }

    void typingIntoAnEmptyTableKeepsTheTypedText()
    {
        m_table->close();
        m_table->emptyTable();
        m_table->open();
        m_key->setFocus();
        QTest::keyClicks(m_key, QStringLiteral("new"));
        QCOMPARE(m_table->state(), Table::State::Insert);
        QCOMPARE(m_key->text(), QStringLiteral("new"));
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->recordCount(), 1);
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("new"));
    }

    void aDetachedEditorNeitherShowsNorStores()
    {
        m_note->setDataSource(nullptr);
        QVERIFY(m_note->toPlainText().isEmpty());
        QVERIFY(m_note->isReadOnly());
        m_note->setDataSource(m_source);
        QCOMPARE(m_note->toPlainText(), QStringLiteral("line one\nline two\n"));
    }

    void programmaticEditorTextIsStoredByTheNextPost()
    {
        m_table->edit();
        m_note->setEditorText(QStringLiteral("from the program\r\n"));
        m_table->post();
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("from the program\r\n"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        ScriptedResponder responder;
        responder.queue(confirm ? MessageBoxes::Answer::Ok : MessageBoxes::Answer::Cancel);
        m_navigator->button(RecordNavigator::Action::Delete)->click();
        QCOMPARE(responder.texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(responder.prompts()[0].buttons, MessageBoxes::Buttons::OkCancel);
        QCOMPARE(m_table->recordCount(), confirm ? 1 : 2);
    }

    void navigatorButtonsFollowTheState()
    {
        QVERIFY(m_navigator->button(RecordNavigator::Action::Edit)->isEnabled());
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Post)->isEnabled());
        m_table->edit();
        QVERIFY(m_navigator->button(RecordNavigator::Action::Post)->isEnabled());
        QVERIFY(m_navigator->button(RecordNavigator::Action::Cancel)->isEnabled());
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Insert)->isEnabled());
        m_table->cancel();
        m_table->close();
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Insert)->isEnabled());
        QVERIFY(m_key->isReadOnly());
    }
};

QTEST_MAIN(TestDataEditors)
#include "tst_dataeditors.moc"
