#pragma once

#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

class CloseGuard;
class MainWindow;
struct PageCheck;
struct PageCheckOutcome;

// The worker of one check run. It walks the site list in list order and, for every selected
// item, fetches the site's partner page, looks for the site's two check strings in it and hands
// the result image back to the window, which stores it with the site. Pages are fetched several
// at once, ahead of the walk; the results are handed back in list order all the same. Around the
// walk it puts the window into its running state and brings it back afterwards.
//
// Only the fetches, the decoding and the match run on the worker's own thread. Every step that reads or changes
// the register, the site list or a control runs on the main thread while the worker waits for it,
// so the window's objects are only ever used from the main thread.
//
// The worker frees itself when its run is over; nothing else deletes it. Made on the main thread
// while `window` exists.
class CheckRunWorker final : public QThread
{
    Q_OBJECT

public:
    // Suspended: the run starts at resume(). Otherwise it starts at once, at normal priority.
    CheckRunWorker(MainWindow *window, bool createSuspended);
    ~CheckRunWorker() override;

    // The priority the run starts with at resume().
    void setStartPriority(QThread::Priority startPriority) { m_startPriority = startPriority; }
    void resume();

    // Main thread. The run's last step is done: the worker will not touch the window again and is
    // about to finish.
    bool hasEnded() const { return m_ended; }

    // Main thread, when the window is going away. Returns whether the caller may wait for the
    // worker: not when one of the run's own steps (a message box) is still open further down the
    // main thread's stack, as that step cannot end while the caller waits. In that case the worker
    // is cut loose instead: after its current step it ends without touching the window again, and
    // the busy cursor, the locked Close and the frozen record panel are undone at once.
    bool prepareForClose();

protected:
    // The thread's body: the whole run.
    void run() override;

private:
    void runChecks();
    void checkSites();
    QList<PageCheck> plannedSites();
    void startWalk();
    void handBack(const QList<PageCheckOutcome> &outcomes);
    bool moveToNextSite(int &i, int &processed);
    void finishSite(const PageCheckOutcome &outcome, int processed);
    void rememberSelection();
    void restoreSelection();
    void showHighlightedSite();
    bool settlePendingEdit();
    void enterRunningState();
    void setRunningState(bool running);
    void freezeRecordPanel(bool frozen);
    void showProgress(int processed);
    void endBeforeStart(const std::optional<QString> &failure);
    void finishRun(const std::optional<QString> &failure);
    void reportFailure(const std::optional<QString> &failure);
    void releaseWindowLocks();

    // Runs one step on the main thread while the worker waits.
    void onMain(const std::function<void()> &step);

    MainWindow *const m_window;
    QPointer<MainWindow> m_windowAlive; // read on the main thread only
    std::atomic<bool> *const m_abortRequested;
    QThread::Priority m_startPriority = QThread::InheritPriority;

    // The list indexes, as decimal text in ascending order, selected when the run started.
    QStringList m_startSelection;

    // Main thread only.
    bool m_ended = false;
    bool m_inStep = false;
    bool m_cursorBusy = false;
    bool m_panelFrozen = false;
    QPointer<CloseGuard> m_closeGuard;

    // Set on the main thread when the window went away under the run; read by the worker.
    std::atomic<bool> m_windowGone{false};

    // The walk over the list, main thread only: the item it stands on, the selected items reached,
    // the error that ended it.
    int m_walkItem = 0;
    int m_walkProcessed = 0;
    std::exception_ptr m_walkFailure;
    // Set on the main thread when the walk is over (the list's end, Abort, an error); read by the
    // worker, which then fetches nothing more.
    std::atomic<bool> m_walkEnded{false};
};
