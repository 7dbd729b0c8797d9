#include "app/CheckRunWorker.h"
#include "app/MainWindow.h"
#include "widgets/ColumnListBox.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// One run at a time: from the moment a run command makes a worker until that worker's run has
// ended, neither command makes another. A worker whose run has ended is only returning from its
// thread; it needs nothing from the main thread any more, so waiting for it costs next to nothing.
bool claimRun(MainWindow *window)
{
    if (window->checkWorker()) {
        if (!window->checkWorker()->hasEnded())
            return false;
        window->checkWorker()->wait();
    }
    return true;
}

} // namespace

// Run All: every site of the list, at a priority below the window's.
void MainWindow::runAll()
{
    if (!claimRun(this))
        return;
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false); // the last run's count; the worker shows this one's
    m_siteList->selectAll();
    m_abortButton->setEnabled(true);
    auto *worker = new CheckRunWorker(this, true);
    m_checkWorker = worker;
    worker->setStartPriority(QThread::LowPriority);
    worker->resume();
}

// Run Selected: the sites selected in the list. The worker enables Abort itself.
void MainWindow::runSelected()
{
    if (!claimRun(this))
        return;
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_checkWorker = new CheckRunWorker(this, false);
}

// Abort: the site being checked is finished, no further one is started.
void MainWindow::abortRun()
{
    m_statusLabel->setText(QStringLiteral("Aborting..."));
    m_abortRequested = true;
    if (m_checkWorker)
        m_checkWorker->abort();
}

// The window is going away (closed by the system or by the program, or destroyed) while a run
// may be under way. The run is asked to stop after its current site, and its worker is waited
// for so that the result of that site is stored and the window restored before the register
// closes. The wait keeps serving the main thread's queued calls, since every step of the worker
// that touches the window or the register runs there; only the user's input is held back meanwhile.
void MainWindow::stopCheckRun()
{
    QPointer<CheckRunWorker> worker = m_checkWorker;
    if (!worker)
        return;
    if (!worker->isRunning() && !worker->isFinished()) {
        // Made but never started: there is no run to stop.
        m_checkWorker = nullptr;
        delete worker;
        return;
    }
    if (!worker->hasEnded())
        abortRun();
    if (!worker->prepareForClose())
        return;

    QEventLoop loop;
    QTimer poll; // covers a finish that slips in between the checks below and the loop's start
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!worker || worker->isFinished())
            loop.quit();
    });
    poll.start(20);
    if (worker && !worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker has left its last step: what is left of its thread needs nothing from this one.
    if (worker)
        worker->wait();
    if (m_checkWorker == worker)
        m_checkWorker = nullptr;
}
