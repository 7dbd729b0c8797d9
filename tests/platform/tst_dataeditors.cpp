/*
 * Tests data-aware editors bound to a real table in a temporary database. Each test gets a fresh
 * two-record table with a string key of size 10, a memo and a date. It also gets a window with a
 * line edit, memo, text view and navigator, all bound through one DataSource, with the table on
 * the record keyed "first". Tests drive the widgets with key clicks, clipboard pastes and
 * navigator actions, then read the table back. They check that editors follow the current record,
 * that typing starts an edit but text reaches the field only on post or on leaving, how pastes are
 * flattened and cut, and that cancel, delete and detaching behave.
 */
#include "harness/TestMain.h"
#include "platform/Table.h"
#include "support/ScriptedResponder.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/DbText.h"
#include "widgets/RecordNavigator.h"

#include <QClipboard>
#include <QGuiApplication>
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
    // Lives for the whole run; init deletes the database file in it so each test starts from a new
    // database.
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<QWidget> m_window;
    // Raw pointers into the window's widget tree: the layout makes the window their parent, so
    // they dangle after cleanup resets the window.
    DataSource *m_source = nullptr;
    DbLineEdit *m_key = nullptr;
    DbMemo *m_note = nullptr;
    DbText *m_day = nullptr;
    RecordNavigator *m_navigator = nullptr;

    // Inserts and posts one full record; the table must be open and not already editing.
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
        // Removing the file first makes create start an empty database rather than keep the
        // previous test's records.
        QFile::remove(m_dir.filePath(QStringLiteral("e.db")));
        m_table = std::make_unique<Table>(QStringLiteral("Things"),
            QList<FieldDef>{{QStringLiteral("Key"), FieldType::String, 10, false, {}},
                {QStringLiteral("Note"), FieldType::Memo, 0, false, {}},
                {QStringLiteral("Day"), FieldType::Date, 0, false, {}}},
            KeyIndex{QStringLiteral("Keyidx"), QStringLiteral("Key")});
        // Order matters: the file is named before connecting, and the table is created before it
        // is opened.
        m_table->setDatabaseFile(m_dir.filePath(QStringLiteral("e.db")));
        m_table->connectDatabase();
        m_table->create();
        m_table->open();
        // The memo is stored with CR LF line ends, which the memo editor shows as plain LF.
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
        // The casts give the initializer list a single element type.
        for (QWidget *widget : {static_cast<QWidget *>(m_key), static_cast<QWidget *>(m_note),
                 static_cast<QWidget *>(m_day), static_cast<QWidget *>(m_navigator)})
            layout->addWidget(widget);
        m_window->show();
        m_window->activateWindow();
        // Key clicks reach the focused widget only once the window is active, so the tests wait
        // for that.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Puts the table back on "first" after the inserts, so every test starts there whatever
        // record the posts left current.
        m_table->findKey(QStringLiteral("first"));
    }

    void cleanup()
    {
        // The window goes first, so its editors are destroyed while the table they are bound to
        // still exists.
        m_window.reset();
        m_table.reset();
    }

    void editorsFollowTheCurrentRecord()
    {
        QCOMPARE(m_key->text(), QStringLiteral("first"));
        QCOMPARE(m_note->toPlainText(), QStringLiteral("line one\nline two\n"));
        QCOMPARE(m_day->text(), QStringLiteral("2026-03-04"));
        QCOMPARE(m_key->fieldSize(), 10);
        // Moving the table alone updates the editor; nothing is called on the widget.
        m_table->next();
        QCOMPARE(m_key->text(), QStringLiteral("second"));
    }

    // A paste that holds line breaks or tabs goes in as one line, each break or tab a space;
    // what does not fit of it is left out from its end.
    void pasteStaysOnOneLine_data()
    {
        // cursor is the caret position within before; after is both what the editor shows and what
        // post must store.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");

        QTest::newRow("LF") << QString() << 0 << QStringLiteral("a\nb") << QStringLiteral("a b");
        QTest::newRow("CR LF is one break") << QString() << 0 << QStringLiteral("a\r\nb") << QStringLiteral("a b");
        QTest::newRow("CR") << QString() << 0 << QStringLiteral("a\rb") << QStringLiteral("a b");
        QTest::newRow("tab") << QString() << 0 << QStringLiteral("a\tb") << QStringLiteral("a b");
        // A trailing CR LF still becomes one space, giving "name " with nothing trimmed.
        QTest::newRow("break at the end") << QString() << 0 << QStringLiteral("name\r\n") << QStringLiteral("name ");
        // Each break counts on its own: two LFs give two spaces.
        QTest::newRow("two breaks") << QString() << 0 << QStringLiteral("a\n\nb") << QStringLiteral("a  b");
        QTest::newRow("line separator") << QString() << 0 << QStringLiteral("a\u2028b") << QStringLiteral("a b");
        QTest::newRow("into the middle") << QStringLiteral("xy") << 1 << QStringLiteral("1\n2")
                                         << QStringLiteral("x1 2y");
        // Eight characters plus the flattened "1 2 3" would be 13, but the size of 10 leaves room
        // for "1 " only; the rest is dropped from the paste's end.
        QTest::newRow("cut to the field's size")
            << QStringLiteral("abcdefgh") << 8 << QStringLiteral("1\n2\n3") << QStringLiteral("abcdefgh1 ");
        // Only two of "123" fit; they go in at position 4, giving abcd12efgh, and the text already
        // there is never shortened.
        QTest::newRow("cut in the middle")
            << QStringLiteral("abcdefgh") << 4 << QStringLiteral("123") << QStringLiteral("abcd12efgh");
    }

    void pasteStaysOnOneLine()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);

        m_table->edit();
        m_key->setEditorText(before);
        m_key->setFocus();
        m_key->setCursorPosition(cursor);
        QGuiApplication::clipboard()->setText(clipboard);
        // A real Ctrl+V key press, so the paste takes the same path as a user's.
        QTest::keyClick(m_key, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_key->text(), after);
        // The stored value must equal the shown one, so the text is cut in the editor and not
        // changed again by the store.
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->text(QStringLiteral("Key")), after);
    }

    // The field's size counts characters: a character outside the BMP (an emoji) is one of them,
    // and neither typing, pasting nor the store cuts one in half.
    void sizeCountsCharacters_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");

        // One character outside the BMP is two UTF-16 units in a QString; if the size counted
        // units, only five would fit in 10.
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("ten emoji fit") << QString() << smile.repeated(10) << smile.repeated(10);
        // Eleven pasted emoji keep ten, because the size counts characters.
        QTest::newRow("eleventh emoji left out") << QString() << smile.repeated(11) << smile.repeated(10);
        QTest::newRow("emoji in the last place")
            << QStringLiteral("abcdefghi") << smile << QStringLiteral("abcdefghi") + smile;
        // Nine letters leave room for one character, so x goes in and the emoji after it is
        // dropped whole rather than split.
        QTest::newRow("no room for half an emoji")
            << QStringLiteral("abcdefghi") << QStringLiteral("x") + smile << QStringLiteral("abcdefghix");
        // ab, the emoji and cdefghi make 10 characters but 11 UTF-16 units; j and k are left out.
        QTest::newRow("mixed") << QStringLiteral("ab") << smile + QStringLiteral("cdefghijk")
                               << QStringLiteral("ab") + smile + QStringLiteral("cdefghi");
    }

    void sizeCountsCharacters()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);

        m_table->edit();
        m_key->setEditorText(before);
        m_key->setFocus();
        // Moves the caret to the end without selecting, so the paste is added after before.
        m_key->end(false);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(m_key, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_key->text(), after);
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->text(QStringLiteral("Key")), after);
    }

    // Values set by the program are cut by the store in whole characters too.
    void storeCutsWholeCharacters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");

        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("ten emoji") << smile.repeated(10) << smile.repeated(10);
        // setText itself cuts to ten characters. The value is checked before post, and again after
        // the record is found by its key.
        QTest::newRow("twelve emoji") << smile.repeated(12) << smile.repeated(10);
        // Nine letters plus two emoji are 11 characters, cut to 10 with the first emoji kept
        // whole.
        QTest::newRow("emoji across the limit")
            << QStringLiteral("abcdefghi") + smile + smile << QStringLiteral("abcdefghi") + smile;
        QTest::newRow("plain letters") << QStringLiteral("abcdefghijkl") << QStringLiteral("abcdefghij");
    }

    void storeCutsWholeCharacters()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);

        m_table->edit();
        m_table->setText(QStringLiteral("Key"), value);
        QCOMPARE(m_table->text(QStringLiteral("Key")), stored);
        m_table->post();
        // Finding the record by the cut value shows the key was stored cut, not in full.
        m_table->findKey(stored);
        QCOMPARE(m_table->text(QStringLiteral("Key")), stored);
    }

    void typingStartsAnEditAndPostStoresIt()
    {
        m_key->setFocus();
        m_key->end(false);
        QTest::keyClicks(m_key, QStringLiteral("X"));
        // Typing alone switches the table from browse to edit.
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
        // Moving focus away hands the text to the field without a post. The caret position was
        // never set, so only the presence of Z is checked.
        m_note->setFocus();
        QVERIFY(m_table->text(QStringLiteral("Key")).contains(QLatin1Char('Z')));
    }

    void anUnchangedMemoKeepsItsLineEndsAndAChangedOneUsesCrLf()
    {
        // An edit and post with nothing typed must leave the stored CR LF ends as they are, even
        // though the editor shows LF.
        m_table->edit();
        m_table->post();
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("line one\r\nline two\r\n"));
        m_note->setFocus();
        m_note->moveCursor(QTextCursor::End);
        QTest::keyClicks(m_note, QStringLiteral("three"));
        m_navigator->trigger(RecordNavigator::Action::Post);
        // After typing, the whole memo is stored again with CR LF ends; the typed word gets no
        // line end after it.
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("line one\r\nline two\r\nthree"));
    }

    void cancelRestoresTheEditors()
    {
        m_key->setFocus();
        QTest::keyClicks(m_key, QStringLiteral("junk"));
        // Cancel drops the typed text and shows the stored key again.
        m_navigator->trigger(RecordNavigator::Action::Cancel);
        QCOMPARE(m_key->text(), QStringLiteral("first"));
        QCOMPARE(m_table->state(), Table::State::Browse);
    }

    void typingIntoAnEmptyTableKeepsTheTypedText()
    {
        // Closed, emptied and reopened, so the table has no current record.
        m_table->close();
        m_table->emptyTable();
        m_table->open();
        m_key->setFocus();
        QTest::keyClicks(m_key, QStringLiteral("new"));
        // Typing into an empty table starts an insert rather than an edit, and the typed text is
        // kept through the switch.
        QCOMPARE(m_table->state(), Table::State::Insert);
        QCOMPARE(m_key->text(), QStringLiteral("new"));
        m_navigator->trigger(RecordNavigator::Action::Post);
        QCOMPARE(m_table->recordCount(), 1);
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("new"));
    }

    void aDetachedEditorNeitherShowsNorStores()
    {
        // With no data source, the memo clears and becomes read-only; binding it again shows the
        // current record.
        m_note->setDataSource(nullptr);
        QVERIFY(m_note->toPlainText().isEmpty());
        QVERIFY(m_note->isReadOnly());
        m_note->setDataSource(m_source);
        QCOMPARE(m_note->toPlainText(), QStringLiteral("line one\nline two\n"));
    }

    void programmaticEditorTextIsStoredByTheNextPost()
    {
        m_table->edit();
        // Text set by code, not typed, still reaches the field when the table's own post is
        // called, not only on the navigator's Post.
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
        // Answers the next message box with the queued button instead of showing it, and records
        // the box's text and buttons.
        ScriptedResponder responder;
        responder.queue(confirm ? MessageBoxes::Answer::Ok : MessageBoxes::Answer::Cancel);
        m_navigator->button(RecordNavigator::Action::Delete)->click();
        QCOMPARE(responder.texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(responder.prompts()[0].buttons, MessageBoxes::Buttons::OkCancel);
        // The table starts with two records, so only OK leaves one.
        QCOMPARE(m_table->recordCount(), confirm ? 1 : 2);
    }

    void navigatorButtonsFollowTheState()
    {
        QVERIFY(m_navigator->button(RecordNavigator::Action::Edit)->isEnabled());
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Post)->isEnabled());
        m_table->edit();
        QVERIFY(m_navigator->button(RecordNavigator::Action::Post)->isEnabled());
        QVERIFY(m_navigator->button(RecordNavigator::Action::Cancel)->isEnabled());
        // Insert is off while an edit is open.
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Insert)->isEnabled());
        m_table->cancel();
        m_table->close();
        // With the table closed, Insert stays off and the bound editor becomes read-only.
        QVERIFY(!m_navigator->button(RecordNavigator::Action::Insert)->isEnabled());
        QVERIFY(m_key->isReadOnly());
    }
};

// Uses the GUI main, since these tests need windows, focus and the clipboard.
PELLWICK_TEST_MAIN(TestDataEditors)
#include "tst_dataeditors.moc"
