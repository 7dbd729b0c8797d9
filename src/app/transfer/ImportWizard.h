#pragma once

#include "app/transfer/ImportProgress.h"
#include "formats/SourceReader.h"
#include "formats/TransferFormat.h"

#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWizard>

#include <functional>
#include <memory>

class MainWindow;
class ImportSourcePage;
class ImportTextPage;
class ImportConnectionPage;
class ImportTablePage;
class ImportPreviewPage;
class ImportModePage;
class ImportMappingPage;
struct ImportMapping;

// The wizard "Import Pellwick Records": the user picks the kind of source and the source, sets
// how a text file is laid out or how a database is reached, looks at the first rows and
// finishes; the wizard then brings the rows into the register (ImportRun) before execute() returns.
//
// What the program fixes and the user does not see: the fields filled (the window's field list),
// which column feeds which field (by title: name or caption, letter case ignored), the mode (a
// row updates the site with the same Name, otherwise it is added), no formats for dates or
// numbers and no conditions on rows. Everything the user chose stays for the next execute() while
// the program runs, and can be kept under a name (without a password).
class ImportWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId { SourcePage, TextPage, ConnectionPage, TablePage, PreviewPage, ModePage, MappingPage };
    enum Result { Finished = 1, Cancelled = 2, Failed = 3 };

    using ReaderFactory = std::function<std::unique_ptr<SourceReader>(TransferFormat, const QString &)>;
    using FieldListHandler = std::function<void(QStringList &)>;

    explicit ImportWizard(MainWindow *mainWindow);
    ~ImportWizard() override;

    // Shows the wizard modally and, when the user finishes it, imports before returning:
    // Finished (also when the import was cancelled or rows failed), Cancelled, or Failed (the
    // source or the register could not be started on).
    int execute();
    // What the last execute() returned; 0 before the first.
    int lastResult() const { return m_lastResult; }

    // Asked for the fields the import may fill, each time the columns are matched to them.
    FieldListHandler fieldListProvider;

    // Where readers come from; tests give their own. A format whose reader is null is shown as
    // not available.
    void setReaderFactory(ReaderFactory factory) { m_readerFactory = std::move(factory); }
    std::unique_ptr<SourceReader> makeReader() const;
    bool isAvailable(TransferFormat format) const;

    // --- what the user chose ---
    TransferFormat format() const;
    void setFormat(TransferFormat format);
    SourceOptions options() const;
    // The choices as saved under a name (never the password) and taken back from one.
    QVariantMap settings() const;
    void applySettings(const QVariantMap &settings);

    // Why the chosen source must not be read, empty when it may: the register's own files (the
    // database, its log and its lock files) are opened by SQLite alone, since any other open and
    // close of them in this process would release SQLite's locks on them.
    QString refusalOfSource() const;
    // Opens a reader on the current choices; on failure tells the user (naming the source and
    // the reason) and gives null.
    std::unique_ptr<SourceReader> openSource(bool tellUser);
    // The tables of the source, as the last successful openSource found them.
    QStringList sourceTables() const { return m_tables; }
    // Rows counted by the last full read before the finish; -1 when not counted.
    int rowsCounted() const { return m_rowsCounted; }
    // Reads the whole source once, so that a file that cannot be read to its end is reported
    // before anything is imported.
    bool checkWholeSource();

    // What the last import did.
    ImportCounts lastCounts() const { return m_lastCounts; }
    // The mapping the last import used (the field list with the source columns filled in).
    QStringList lastMapping() const { return m_lastMapping; }
    // The sites the last import wrote (by Name), and the fields it finished on each as it wrote
    // it; the pass after the import leaves those alone.
    const QSet<QString> &lastWrittenNames() const { return m_lastWritten; }
    QStringList lastFinishedFields() const { return m_lastFinished; }

    ImportSourcePage *sourcePage() const { return m_source; }
    ImportTextPage *textPage() const { return m_text; }
    ImportConnectionPage *connectionPage() const { return m_connection; }
    ImportTablePage *tablePage() const { return m_table; }
    ImportPreviewPage *previewPage() const { return m_preview; }
    ImportModePage *modePage() const { return m_mode; }
    ImportMappingPage *mappingPage() const { return m_mapping; }
    MainWindow *mainWindow() const { return m_mainWindow; }

    // The fields the import may fill, as the window lists them ("Name=", ...), and the caption each
    // has on the register's table.
    QStringList fieldList() const;
    QString fieldCaption(const QString &field) const;
    // Which column of `reader`'s source feeds each field, by titles alone.
    ImportMapping automaticMapping(const SourceReader &reader) const;

    // Tells the user why the source cannot be used.
    static void tellSourceError(const QString &message);

private:
    int runImport();

    MainWindow *m_mainWindow;
    ReaderFactory m_readerFactory;
    QStringList m_tables;
    int m_rowsCounted = -1;
    int m_lastResult = 0;
    QStringList m_lastMapping;
    ImportCounts m_lastCounts;
    QSet<QString> m_lastWritten;
    QStringList m_lastFinished;

    ImportSourcePage *m_source = nullptr;
    ImportTextPage *m_text = nullptr;
    ImportConnectionPage *m_connection = nullptr;
    ImportTablePage *m_table = nullptr;
    ImportPreviewPage *m_preview = nullptr;
    ImportModePage *m_mode = nullptr;
    ImportMappingPage *m_mapping = nullptr;
};
