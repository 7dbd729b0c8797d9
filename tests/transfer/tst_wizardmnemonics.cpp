/*
 * Checks that every page of the import and export wizards gives each Alt-reachable control a
 * distinct letter. mnemonic finds the letter in a text. problemsOnPage collects the letters of the
 * visible buttons, buddied labels and group boxes on the current page, and of the wizard's own
 * visible buttons, and reports missing letters and clashes. importPages sends ImportWizard through
 * the page list for each format, using a reader factory that gives a database source two tables.
 * exportPages steps ExportWizard forward with next(). Both record the pages they reached, so a
 * wizard that stops early fails the test rather than passing unchecked.
 */
#include "app/MainWindow.h"
#include "app/transfer/ExportWizard.h"
#include "app/transfer/ImportWizard.h"
#include "app/transfer/ImportWizardPages.h"
#include "harness/TestMain.h"
#include "support/ImportDriver.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

// On every page of both wizards, each control that Alt and a letter reaches has a letter of its
// own, the wizard's buttons included, and every button with a text has one.

namespace {

// The letter Alt reaches `text` with ("&Next >": 'n'), or a null character.
QChar mnemonic(const QString &text)
{
    // Stopping at size - 1 means a trailing '&' has no letter, as in "Odd&".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            // "&&" is a literal ampersand, so both are skipped. In "Save && &Close" the pair at 5
            // and 6 is skipped, and the '&' at 8 gives 'c'.
            ++i;
            continue;
        }
        // The letter is lowered so that upper and lower case count as the same key.
        return text.at(i + 1).toLower();
    }
    return QChar();
}

// Every control on show on the wizard's current page, and the wizard's own buttons on show, by
// their text.
QStringList problemsOnPage(QWizard *wizard)
{
    QList<QPair<QString, QChar>> reached; // text, letter
    QStringList problems;
    auto take = [&](const QString &text, bool mustHaveOne) {
        const QChar letter = mnemonic(text);
        if (letter.isNull()) {
            if (mustHaveOne)
                problems << QStringLiteral("no letter: \"%1\"").arg(text);
            return;
        }
        // Each earlier control with the same letter is reported, so three controls sharing a
        // letter give three problems.
        for (const auto &[otherText, otherLetter] : std::as_const(reached)) {
            if (otherLetter == letter)
                problems << QStringLiteral("Alt+%1 is both \"%2\" and \"%3\"").arg(letter.toUpper(), otherText, text);
        }
        reached.append({text, letter});
    };
    for (QWidget *widget : wizard->currentPage()->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // Only enabled buttons must have a letter; disabled ones are still checked for
            // clashes.
            if (!button->text().isEmpty())
                take(button->text(), button->isEnabled());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A label is counted only when it has a buddy, which its letter then reaches.
            if (label->buddy())
                take(label->text(), false);
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            take(group->title(), false);
        }
    }
    // The wizard's buttons are not children of the page, so they are listed here, and each visible
    // one must have a letter.
    for (QWizard::WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton,
             QWizard::FinishButton, QWizard::CancelButton, QWizard::HelpButton}) {
        QAbstractButton *button = wizard->button(which);
        if (button && button->isVisible())
            take(button->text(), true);
    }
    return problems;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestWizardMnemonics : public QObject
{
    Q_OBJECT

private slots:
    void lettersAreFound_data();
    void lettersAreFound();
    void importPages_data();
    void importPages();
    void exportPages();
};

void TestWizardMnemonics::lettersAreFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("letter");
    QTest::newRow("first letter") << "&Next >"
                                  << "n";
    QTest::newRow("inside") << "B&rowse..."
                            << "r";
    QTest::newRow("doubled ampersand is text") << "Save && &Close"
                                               << "c";
    QTest::newRow("none") << "Cancel"
                          << "";
    QTest::newRow("trailing ampersand") << "Odd&"
                                        << "";
}

void TestWizardMnemonics::lettersAreFound()
{
    QFETCH(QString, text);
    QFETCH(QString, letter);
    const QChar found = mnemonic(text);
    QCOMPARE(found.isNull() ? QString() : QString(found), letter);
}

void TestWizardMnemonics::importPages_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<int>>("pages");
    using W = ImportWizard;
    // A text file passes through the text and preview pages, and a database through the connection
    // and table pages.
    QTest::newRow("text file") << int(TransferFormat::Text)
                               << QList<int>{W::SourcePage, W::TextPage, W::PreviewPage, W::ModePage};
    QTest::newRow("database") << int(TransferFormat::Database)
                              << QList<int>{W::SourcePage, W::ConnectionPage, W::TablePage};
}

void TestWizardMnemonics::importPages()
{
    QFETCH(int, format);
    QFETCH(QList<int>, pages);
    WindowFixture fixture;
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    writeFile(csv, "Name,URL\r\nalpha,alpha.example\r\n");
    ImportWizard *wizard = fixture.mainWindow()->ensureImportWizard();
    const ImportWizard::ReaderFactory rows = ImportDriver::rows({"Name", "URL"}, {{"alpha", "alpha.example"}});
    // A database source with two tables, so that the table page shows.
    wizard->setReaderFactory([rows](TransferFormat f, const QString &file) -> std::unique_ptr<SourceReader> {
        auto reader = rows(f, file);
        // Other formats, and calls with a null file, get the plain one-table reader.
        if (f != TransferFormat::Database || file.isNull())
            return reader;
        struct TwoTables : RowsReader
        {
            TwoTables() : RowsReader({"Name", "URL"}, {{"alpha", "alpha.example"}}) { }
            QStringList tableNames() const override { return {"Partners", "Links"}; }
        };
        return std::make_unique<TwoTables>();
    });
    QStringList problems;
    QList<int> visited;
    ImportDriver::clickImport(fixture, [&](ImportWizard *shown) {
        shown->setFormat(TransferFormat(format));
        shown->sourcePage()->fileName->setText(csv);
        // Both the file and the database are filled in, so either format's path can go on past its
        // pages.
        shown->connectionPage()->database->setText(QStringLiteral("partners.sqlite"));
        for (int page : pages) {
            ImportDriver::goTo(shown, page);
            // The page actually reached is recorded, and the comparison below catches a goTo that
            // stopped short.
            visited << shown->currentId();
            for (const QString &problem : problemsOnPage(shown))
                problems << QStringLiteral("page %1: %2").arg(shown->currentPage()->title(), problem);
        }
        // Rejecting closes the wizard once all pages are checked.
        shown->reject();
    });
    QCOMPARE(visited, pages);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestWizardMnemonics::exportPages()
{
    WindowFixture fixture;
    ExportWizard wizard(fixture.table(), fixture.mainWindow());
    QStringList problems;
    QList<int> visited;
    // The zero timer runs inside execute()'s loop, while the wizard is on show.
    QTimer::singleShot(0, &wizard, [&] {
        // Text shows every option the options page has for a file.
        wizard.working().format = TransferFormat::Text;
        wizard.working().options.fileName = fixture.filePath(QStringLiteral("partners.txt"));
        // restart() goes back to the first page with the format and file name just set.
        wizard.restart();
        for (int page : {ExportWizard::FormatPageId, ExportWizard::TargetPageId, ExportWizard::ColumnsPageId,
                 ExportWizard::OptionsPageId, ExportWizard::SummaryPageId}) {
            while (wizard.currentId() != page) {
                const int before = wizard.currentId();
                wizard.next();
                // If next() cannot move on, the loop stops instead of spinning forever; the wrong
                // page is then recorded and fails the comparison below.
                if (wizard.currentId() == before)
                    break;
            }
            visited << wizard.currentId();
            for (const QString &problem : problemsOnPage(&wizard))
                problems << QStringLiteral("page %1: %2").arg(wizard.currentPage()->title(), problem);
        }
        wizard.reject();
    });
    wizard.execute();
    QCOMPARE(visited,
        (QList<int>{ExportWizard::FormatPageId, ExportWizard::TargetPageId, ExportWizard::ColumnsPageId,
            ExportWizard::OptionsPageId, ExportWizard::SummaryPageId}));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

PELLWICK_TEST_MAIN(TestWizardMnemonics)
#include "tst_wizardmnemonics.moc"
