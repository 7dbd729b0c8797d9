#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// What an import has done so far.
struct ImportCounts
{
    int processed = 0;
    int added = 0;
    int updated = 0;
    int failed = 0;
};

// The window "Importing..." shown while rows are imported: how many rows were processed, added,
// updated and failed, a moving bar while the run lasts, and Cancel, which stops the run after the
// row in hand. It is modal: the user cannot touch the main window meanwhile.
class ImportProgress : public QDialog
{
    Q_OBJECT

public:
    explicit ImportProgress(QWidget *parent = nullptr);

    // The number of rows the source holds, when known: the bar then shows the share processed.
    void setTotal(int rows);
    void setCounts(const ImportCounts &counts);
    bool cancelRequested() const { return m_cancelled; }
    // The run is over: the bar stops at its end.
    void finish();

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
