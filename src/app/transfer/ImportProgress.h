#pragma once

#include "core/transfer/ImportRunProgress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The window "Importing..." shown while rows are imported: how many rows were processed, added,
// updated and failed, a moving bar while the run lasts, and Cancel, which stops the run after the
// row in hand. It is modal: the user cannot touch the main window meanwhile. The run reports to
// it as it goes, and the window is redrawn at each report.
class ImportProgress : public QDialog, public ImportRunProgress
{
    Q_OBJECT

public:
    explicit ImportProgress(QWidget *parent = nullptr);

    // The number of rows the source holds, when known: the bar then shows the share processed.
    void setTotal(int rows);
    void setCounts(const ImportCounts &counts);
    bool cancelRequested() const override { return m_cancelled; }
    // The run is over: the bar stops at its end.
    void finish();

    // What the run reports: shown at its start, the counts as they grow, hidden at its end.
    void runStarted(const ImportCounts &counts) override;
    void rowsImported(const ImportCounts &counts) override;
    void runEnded(const ImportCounts &counts) override;

    QPushButton *cancelButton() const { return m_cancel; }
    QString countText(const QString &which) const;

protected:
    void reject() override; // Escape and the window's close box cancel too

private:
    QLabel *m_processed = nullptr;
    QLabel *m_added = nullptr;
    QLabel *m_updated = nullptr;
    QLabel *m_failed = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};
