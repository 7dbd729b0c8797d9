#pragma once

#include "formats/TransferFormat.h"

#include <QWizardPage>

class ExportWizard;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class SavedSettingsBox;
struct TargetOptions;

// The pages of the export wizard. Each shows the wizard's working choices and writes every
// change straight back into them, so that a set of settings loaded on the last page, or the
// choices of the previous export, show on every page alike.

class ExportFormatPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ExportFormatPage(ExportWizard *wizard);
    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }

    QListWidget *formatList() const { return m_list; }
    QLabel *note() const { return m_note; }
    // What the page says under the list about `format`: why it cannot be chosen, or what it writes.
    QString noteFor(TransferFormat format) const;

private:
    void formatPicked();

    ExportWizard *m_wizard;
    QListWidget *m_list;
    QLabel *m_note;
};

class ExportTargetPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ExportTargetPage(ExportWizard *wizard);
    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;

    QLineEdit *fileEdit() const { return m_file; }
    QPushButton *browseButton() const { return m_browse; }

private:
    void browse();

    ExportWizard *m_wizard;
    QLabel *m_fileLabel;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QLabel *m_clipboardNote;
    QString m_confirmed; // a file the save dialog already asked to replace
};

class ExportColumnsPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ExportColumnsPage(ExportWizard *wizard);
    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }

    QListWidget *columnList() const { return m_list; }
    QCheckBox *qualityBox() const { return m_quality; }
    // Moves the current column one place up (-1) or down (+1).
    void moveCurrent(int step);
    void checkAll(bool checked);

private:
    void storeColumns();

    ExportWizard *m_wizard;
    QListWidget *m_list;
    QPushButton *m_up;
    QPushButton *m_down;
    QCheckBox *m_quality;
    bool m_filling = false;
};

class ExportOptionsPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ExportOptionsPage(ExportWizard *wizard);
    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }

    QCheckBox *titleRow() const { return m_title; }
    QGroupBox *textGroup() const { return m_textGroup; }
    QRadioButton *delimitedButton() const { return m_delimited; }
    QRadioButton *fixedWidthButton() const { return m_fixed; }
    QComboBox *delimiterBox() const { return m_delimiter; }
    QComboBox *qualifierBox() const { return m_qualifier; }
    QComboBox *separatorBox() const { return m_separator; }
    QCheckBox *formulaBox() const { return m_formulas; }
    QGroupBox *encodingGroup() const { return m_encodingGroup; }
    QComboBox *encodingBox() const { return m_encoding; }
    QCheckBox *replaceBox() const { return m_replace; }
    QGroupBox *ldifGroup() const { return m_ldifGroup; }
    QLineEdit *baseDnEdit() const { return m_baseDn; }
    QGroupBox *sqlGroup() const { return m_sqlGroup; }
    QLineEdit *sqlTableEdit() const { return m_sqlTable; }
    QGroupBox *pdfGroup() const { return m_pdfGroup; }
    QComboBox *pdfPageSizeBox() const { return m_pdfPageSize; }
    QComboBox *pdfOrientationBox() const { return m_pdfOrientation; }

private:
    void store();
    void showFor(TransferFormat format);
    // The PDF's paper and orientation, in a group of their own.
    QGroupBox *makePdfGroup();
    void showPdfPage(const TargetOptions &options);
    void storePdfPage(TargetOptions &options) const;

    ExportWizard *m_wizard;
    bool m_filling = false;
    QCheckBox *m_title;
    QGroupBox *m_textGroup;
    QRadioButton *m_delimited;
    QRadioButton *m_fixed;
    QComboBox *m_delimiter;
    QComboBox *m_qualifier;
    QComboBox *m_separator;
    QCheckBox *m_formulas;
    QGroupBox *m_encodingGroup;
    QComboBox *m_encoding;
    QCheckBox *m_replace;
    QGroupBox *m_ldifGroup;
    QLineEdit *m_baseDn;
    QGroupBox *m_sqlGroup;
    QLineEdit *m_sqlTable;
    QGroupBox *m_pdfGroup;
    QComboBox *m_pdfPageSize;
    QComboBox *m_pdfOrientation;
};

class ExportSummaryPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ExportSummaryPage(ExportWizard *wizard);
    void initializePage() override;

    QLabel *summary() const { return m_summary; }
    SavedSettingsBox *savedSettings() const { return m_saved; }
    // The choices in words, as the page shows them.
    QString summaryText() const;

private:
    ExportWizard *m_wizard;
    QLabel *m_summary;
    SavedSettingsBox *m_saved;
};
