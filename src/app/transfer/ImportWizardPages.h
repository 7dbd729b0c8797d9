#pragma once

#include <QStringList>
#include <QWizardPage>

class FixedWidthRuler;
class ImportWizard;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;
class SavedSettingsBox;

// The pages of the import wizard. Their controls are public so that the wizard can save and load
// them as a whole and tests can work them as a user does.

// The kind of source and the file.
class ImportSourcePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ImportSourcePage(ImportWizard *wizard);

    bool isComplete() const override;
    bool validatePage() override;
    int nextId() const override;
    void initializePage() override;

    void browse();
    void updateAvailability();
    // Chooses the format the file's name points to (its extension), when it is not the chosen one.
    void followFileName();

    QListWidget *formats = nullptr;
    QLineEdit *fileName = nullptr;
    QPushButton *browseButton = nullptr;
    QLabel *fileLabel = nullptr;
    QLabel *availability = nullptr;
    SavedSettingsBox *saved = nullptr;

private:
    ImportWizard *m_wizard;
};

// How a text file is laid out, over a view of its first lines.
class ImportTextPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ImportTextPage(ImportWizard *wizard);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    bool isComplete() const override;

    // Re-reads the start of the file and shows it in the character set chosen.
    void loadSample();
    void updateLayoutControls();
    // The character set the file is read in: the one chosen, or the one detected.
    QByteArray effectiveEncoding() const;
    QByteArray detectedEncoding() const { return m_detected; }
    // The layout on the page belongs to `fileName` (a saved set was loaded): entering the page
    // for that file keeps it instead of detecting the delimiter afresh.
    void keepLayoutFor(const QString &fileName);

    QRadioButton *delimited = nullptr;
    QRadioButton *fixedWidth = nullptr;
    QComboBox *delimiter = nullptr;
    QLineEdit *otherDelimiter = nullptr;
    QComboBox *qualifier = nullptr;
    QComboBox *recordSeparator = nullptr;
    QCheckBox *titleRow = nullptr;
    QSpinBox *firstRow = nullptr;
    QSpinBox *lastRow = nullptr;
    QComboBox *encoding = nullptr;
    FixedWidthRuler *ruler = nullptr;
    QLabel *rulerHint = nullptr;

private:
    void createKindChoice();
    void createSeparatorChoices();
    void createRowChoices();
    QScrollArea *createRuler();
    void arrangeControls(QScrollArea *scroll);

    ImportWizard *m_wizard;
    QByteArray m_sample;
    QByteArray m_detected;
    QString m_laidOutFile; // the file the choices on the page were made for
};

// How a database is reached, and what to read from it.
class ImportConnectionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ImportConnectionPage(ImportWizard *wizard);

    bool isComplete() const override;
    bool validatePage() override;
    int nextId() const override;

    void browseDatabase();

    QComboBox *driver = nullptr;
    QLineEdit *host = nullptr;
    QSpinBox *port = nullptr;
    QLineEdit *database = nullptr;
    QPushButton *browseButton = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QPlainTextEdit *query = nullptr;

private:
    ImportWizard *m_wizard;
};

// The table, sheet or table of a page to read, when the source holds several.
class ImportTablePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ImportTablePage(ImportWizard *wizard);

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;
    int nextId() const override;

    QString chosenTable() const;
    void setChosenTable(const QString &table);

    QListWidget *tables = nullptr;

private:
    ImportWizard *m_wizard;
    QString m_remembered;
};

// The first rows as they will be read.
class ImportPreviewPage : public QWizardPage
{
    Q_OBJECT

public:
    static constexpr int PreviewRows = 50;

    explicit ImportPreviewPage(ImportWizard *wizard);

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

    QTableWidget *rows = nullptr;
    QLabel *status = nullptr;
    // The character set of a dBase table, for a table that names none or names it wrongly;
    // the first entry keeps what the table says (or what was detected).
    QComboBox *tableEncoding = nullptr;
    // The user chooses which column fills each field (the mapping page comes next).
    QCheckBox *chooseColumns = nullptr;

private:
    ImportWizard *m_wizard;
    bool m_readable = false;
    QList<QWidget *> m_encodingRow;
};

// The mode, fixed: shown, but none of it can be changed. Finish starts the import.
class ImportModePage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ImportModePage(ImportWizard *wizard);

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }

    QList<QRadioButton *> modes;
    SavedSettingsBox *saved = nullptr;

private:
    ImportWizard *m_wizard;
};
