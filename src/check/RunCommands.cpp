#include "app/PellwickForm.h"
#include "check/PellwickThread.h"
#include "platform/widgets/ColumnListBox.h"
#include "register/SiteSchema.h"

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
bool claimRun(TPellwickForm *form)
{
    if (form->CheckThread) {
        if (!form->CheckThread->hasEnded())
            return false;
        form->CheckThread->wait();
    }
    return true;
}

} // namespace

// Run All: every site of the list, at a priority below the window's.
void TPellwickForm::JvXPButton1Click()
{
    if (!claimRun(this))
        return;
    JvXPProgressBar1->setValue(0);
    JvXPProgressBar1->setTextVisible(false); // the last run's count; the worker shows this one's
    ColumnListBox1->selectAll();
    JvXPButton4->setEnabled(true);
    auto *worker = new PellwickThread(true);
    CheckThread = worker;
    worker->setStartPriority(QThread::LowPriority);
    worker->Resume();
}

// Run Selected: the sites selected in the list. The worker enables Abort itself.
void TPellwickForm::JvXPButton2Click()
{
    if (!claimRun(this))
        return;
    JvXPProgressBar1->setValue(0);
    JvXPProgressBar1->setTextVisible(false);
    CheckThread = new PellwickThread(false);
}

// Abort: the site being checked is finished, no further one is started.
void TPellwickForm::JvXPButton4Click()
{
    Label14->setText(QStringLiteral("Aborting..."));
    AbortRequested = true;
}

// The hand-back of one site's result, run on the main thread while the worker waits. The run's
// flags are set, so the record rules only normalise and the list is not rebuilt.
void TPellwickForm::StoreResultImage()
{
    const int shown = ColumnListBox1->imageValue(CurrentItem);
    ColumnListBox1->setImageValue(CurrentItem, PendingImage);
    try {
        LinkCheckTable->edit();
        LinkCheckTable->setInteger(SiteSchema::ImageIndex, PendingImage);
        LinkCheckTable->post();
    } catch (...) {
        // The list shows what the register holds: a result that could not be stored is not shown.
        ColumnListBox1->setImageValue(CurrentItem, shown);
        throw;
    }
}

// The window is going away (closed by the system or by the program, or destroyed) while a run
// may be under way. The run is asked to stop after its current site, and its worker is waited
// for so that the result of that site is stored and the window restored before the register
// closes. The wait keeps serving the main thread's queued calls, since every step of the worker
// that touches the window runs there; only the user's input is held back meanwhile.
void TPellwickForm::StopCheckRun()
{
    QPointer<PellwickThread> worker = CheckThread;
    if (!worker)
        return;
    if (!worker->isRunning() && !worker->isFinished()) {
        // Made but never started: there is no run to stop.
        CheckThread = nullptr;
        delete worker;
        return;
    }
    if (!worker->hasEnded())
        JvXPButton4Click();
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
    if (CheckThread == worker)
        CheckThread = nullptr;
}
