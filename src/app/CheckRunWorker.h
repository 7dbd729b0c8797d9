#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CheckRun;
class CloseGuard;
class MainWindow;
struct CheckedSite;

// The window's side of one check run. The run itself (the fetches, the judging, the writes to the
// register, Abort) is a CheckRun; this thread settles the window before it, starts it with the
// sites selected in the list, in list order, and brings the window back afterwards. Meanwhile the
// list's pictures, the progress bar and the tool tips' addresses follow the run's reports.
//
// The run's fetches happen on this thread. Every step that reads or changes the register, the
// site list or a control runs on the main thread while this thread waits for it, so the window's
// objects are only ever used from the main thread.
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

    // Main thread. Passes Abort on to the run, once there is one.
    void abort();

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
    void startRun();
    void showStoredSite(const CheckedSite &site);
    void rememberSelection();
    void restoreSelection();
    void showHighlightedSite();
    bool settlePendingEdit();
    void enterRunningState();
    void setRunningState(bool running);
    void freezeRecordPanel(bool frozen);
    void showProgress(int processed, int total);
    void endBeforeStart(const std::optional<QString> &failure);
    void finishRun(const std::optional<QString> &failure);
    void reportFailure(const std::optional<QString> &failure);
    void releaseWindowLocks();

    // Runs one step on the main thread while the worker waits.
    void onMain(const std::function<void()> &step);

    MainWindow *const m_window;
    QPointer<MainWindow> m_windowAlive; // read on the main thread only
    QThread::Priority m_startPriority = QThread::InheritPriority;

    // The run, made on the main thread once the window is in its running state.
    std::unique_ptr<CheckRun> m_run;
    // The list item of each of the run's sites, by its place in the run.
    QList<int> m_runItems;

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
};
