/*
 * Builds and drives the modal window that the import run reports to: four count labels, a bar and
 * Cancel. runStarted shows the window, rowsImported updates the counts, and runEnded fills the bar
 * and hides it. Each of these pumps the event queue, so the window repaints and Cancel clicks
 * arrive while the run holds the thread. Cancel only sets the flag that the run reads through
 * cancelRequested.
 */
#include "app/transfer/ImportProgress.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel *countLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for seven digits, so the form does not shift as the counts grow.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    return label;
}
} // namespace

ImportProgress::ImportProgress(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importing..."));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_processed = countLabel(this, QStringLiteral("processed"));
    m_added = countLabel(this, QStringLiteral("added"));
    m_updated = countLabel(this, QStringLiteral("updated"));
    m_failed = countLabel(this, QStringLiteral("failed"));
    auto *counts = new QFormLayout;
    counts->addRow(QStringLiteral("Rows processed:"), m_processed);
    counts->addRow(QStringLiteral("Records added:"), m_added);
    counts->addRow(QStringLiteral("Records updated:"), m_updated);
    counts->addRow(QStringLiteral("Rows failed:"), m_failed);

    // Until the number of rows is known the bar only shows that the run is alive.
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(260);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &ImportProgress::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    // The dialog keeps its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ImportProgress::setTotal(int rows)
{
    // A zero-row source would give the range (0, 0), which is the busy look again, so the maximum
    // is at least 1.
    m_bar->setRange(0, std::max(rows, 1));
    m_bar->setValue(0);
}

void ImportProgress::setCounts(const ImportCounts &counts)
{
    // While the range is still (0, 0) the value is left alone, which keeps the busy bar. A
    // processed count above the announced total is capped at the maximum.
    if (m_bar->maximum() > 0)
        m_bar->setValue(std::min(counts.processed, m_bar->maximum()));
    m_processed->setText(QString::number(counts.processed));
    m_added->setText(QString::number(counts.added));
    m_updated->setText(QString::number(counts.updated));
    m_failed->setText(QString::number(counts.failed));
}

QString ImportProgress::countText(const QString &which) const
{
    // Looks a count up by the object name countLabel gave it: "processed", "added", "updated" or
    // "failed". Any other name gives an empty string.
    for (QLabel *label : {m_processed, m_added, m_updated, m_failed}) {
        if (label->objectName() == which)
            return label->text();
    }
    return {};
}

void ImportProgress::finish()
{
    // A bar still in busy mode gets the range (0, 1), so it can show as full.
    m_bar->setRange(0, std::max(m_bar->maximum(), 1));
    m_bar->setValue(m_bar->maximum());
    m_cancel->setEnabled(false);
}

void ImportProgress::reject()
{
    // The window stays until the run has stopped; the run closes it.
    m_cancelled = true;
    m_cancel->setEnabled(false);
}

void ImportProgress::runStarted(const ImportCounts &counts)
{
    setCounts(counts);
    show();
    // Lets the window appear and paint before the first row is read.
    QCoreApplication::processEvents();
}

void ImportProgress::rowsImported(const ImportCounts &counts)
{
    setCounts(counts);
    QCoreApplication::processEvents();
}

void ImportProgress::runEnded(const ImportCounts &counts)
{
    setCounts(counts);
    finish();
    QCoreApplication::processEvents();
    // The final counts have been painted before the window hides.
    hide();
}
