#include "app/CheckRunWorker.h"

#include "app/MainWindow.h"
#include "core/check/CheckRun.h"
#include "core/check/CheckRunSettings.h"
#include "platform/ScreenCursor.h"
#include "platform/Synchronise.h"
#include "widgets/CloseGuard.h"
#include "widgets/ColumnListBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/RecordNavigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <exception>

namespace {

// Thrown into the worker when the window was closed under a run that could not be waited for:
// the worker leaves at once and touches nothing of the window again.
struct WindowGone
{ };

const QString PendingEditText = QStringLiteral(
    "You are currently in Edit or Append mode.  Click \"OK\" to post and run, or \"Cancel\" to cancel the change "
    "and run.");

} // namespace

CheckRunWorker::CheckRunWorker(MainWindow *window, bool createSuspended) : m_window(window), m_windowAlive(window)
{
    // The worker frees itself: once its thread has finished, the main thread forgets it and
    // deletes it, whoever started it.
    connect(this, &QThread::finished, this, [this] {
        m_ended = true;
        if (m_windowAlive && m_windowAlive->m_checkWorker == this)
            m_windowAlive->m_checkWorker = nullptr;
        deleteLater();
    });
    if (!createSuspended)
        start(QThread::NormalPriority);
}

CheckRunWorker::~CheckRunWorker() = default;

void CheckRunWorker::resume()
{
    if (!isRunning() && !isFinished())
        start(m_startPriority);
}

void CheckRunWorker::abort()
{
    if (m_run)
        m_run->abort();
}

void CheckRunWorker::run()
{
    runChecks();
}

void CheckRunWorker::onMain(const std::function<void()> &step)
{
    if (m_windowGone)
        throw WindowGone();
    synchronise(this, [this, &step] {
        if (m_windowGone || !m_windowAlive)
            throw WindowGone();
        m_inStep = true;
        const auto leave = qScopeGuard([this] { m_inStep = false; });
        step();
    });
}

bool CheckRunWorker::prepareForClose()
{
    if (!m_inStep && !(m_run && m_run->isInStep()))
        return true;
    m_windowGone = true;
    if (m_run)
        m_run->detach();
    releaseWindowLocks();
    return false;
}

void CheckRunWorker::releaseWindowLocks()
{
    freezeRecordPanel(false);
    delete m_closeGuard;
    if (m_cursorBusy) {
        ScreenCursor::set(Qt::ArrowCursor);
        m_cursorBusy = false;
    }
}

// The whole run: the window's start, the run over the selected sites, the window's end. Any error
// ends the run early, but always through the same end steps, so the window never stays in its
// running state.
void CheckRunWorker::runChecks()
{
    bool started = false; // the window has been put into its running state
    bool refused = false; // the pending change was refused: no run at all
    std::optional<QString> failure; // the error that ended the run; empty text: already shown
    bool stoppedEarly = false; // the run's walk was stopped before its end
    try {
        onMain([this] { rememberSelection(); });
        onMain([&] { refused = !settlePendingEdit(); });
        if (!refused) {
            onMain([&] {
                started = true;
                enterRunningState();
            });
            onMain([this] { m_window->siteList()->beginUpdate(); });
            onMain([this] { startRun(); });
            const CheckRunEnd end = m_run->execute();
            if (end.detached)
                return; // the window went away: the run was cut loose from it
            if (end.failed)
                failure = end.failure;
            stoppedEarly = end.stoppedEarly;
        }
    } catch (const WindowGone &) {
        return;
    } catch (...) {
        failure = CheckRun::failureText(std::current_exception());
    }

    try {
        if (!started) {
            onMain([&] { endBeforeStart(failure); });
            return;
        }
        onMain([&] {
            if (failure && m_window->siteTable()->isEditing())
                m_window->siteTable()->cancel(); // the write that failed is not half-kept
            // A run that went through ends full. One stopped early (by Abort, or by an error, which
            // stops it the same way) keeps the bar and its count where they stopped, so the user
            // sees how far it got.
            if (!m_window->m_abortRequested && !stoppedEarly)
                m_window->progressBar()->setValue(100);
            m_window->m_abortRequested = false;
            // The record rules treat the register's writes as the user's again.
            m_window->siteRegister()->setCheckRunWriting(false);
            m_window->siteRegister()->setAddedDateKept(false);
            // The list is redrawn once, now, with every result of the run.
            if (m_window->siteList()->isUpdating())
                m_window->siteList()->endUpdate();
        });
        onMain([&] { finishRun(failure); });
    } catch (...) {
        // The window went away meanwhile: there is nothing left to restore.
    }
}

// Main thread, once the window is in its running state. The run over every selected item, in list
// order, with the Remove Spaces choice and the user's transfers setting; its reports go to the
// list and the bar. An Abort clicked before the run existed stops it at once.
void CheckRunWorker::startRun()
{
    const ColumnListBox *const list = m_window->siteList();
    QList<qint64> rowIds;
    m_runItems.clear();
    for (int i = 0; i < list->count(); ++i) {
        if (list->isSelected(i)) {
            rowIds << list->key(i);
            m_runItems << i;
        }
    }
    CheckRunOptions options;
    options.removeSpaces = m_window->removeSpacesCheckBox()->isChecked();
    options.transfersAtOnce = CheckRunSettings::transfersAtOnce();
    options.historyEntriesPerSite = CheckRunSettings::historyEntriesPerSite();
    m_run = std::make_unique<CheckRun>(*m_window->siteTable(), std::move(rowIds), options);
    connect(m_run.get(), &CheckRun::siteStored, this, [this](const CheckedSite &site) { showStoredSite(site); });
    connect(
        m_run.get(), &CheckRun::progressed, this, [this](int processed, int total) { showProgress(processed, total); });
    if (m_window->m_abortRequested)
        m_run->abort();
}

// A site's result is in the register: its list item shows it, with the link quality mark, and its
// tool tip the address the check fetched. Until the run ends the list is not redrawn.
void CheckRunWorker::showStoredSite(const CheckedSite &site)
{
    const int item = m_runItems.at(site.position);
    m_window->siteList()->setImageValue(item, storedValue(site.picture));
    m_window->m_fetchedAddresses.insert(site.rowId, {site.fetchedUrl, site.passedOver});
    m_window->followCheckedSite(item, site.rowId, site.quality.standing);
}

void CheckRunWorker::rememberSelection()
{
    m_startSelection.clear();
    const ColumnListBox *list = m_window->siteList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->isSelected(i))
            m_startSelection << QString::number(i);
    }
}

// Rebuilding the list at the end of the run dropped every selection; the run's start comes back.
void CheckRunWorker::restoreSelection()
{
    for (const QString &index : std::as_const(m_startSelection))
        m_window->siteList()->setSelected(index.toInt(), true);
    m_startSelection.clear();
}

// A record change not yet posted is settled before the run starts writing. Returns false when
// the user chose to post it and the post was refused: the run does not start.
bool CheckRunWorker::settlePendingEdit()
{
    Table *table = m_window->siteTable();
    if (!table->isEditing())
        return true;
    const MessageBoxes::Answer answer
        = MessageBoxes::show(PendingEditText, QStringLiteral("Error"), MessageBoxes::Buttons::OkCancel);
    if (m_windowGone)
        throw WindowGone();
    if (answer != MessageBoxes::Answer::Ok) {
        table->cancel();
        return true;
    }
    try {
        table->post(); // no run flag is set yet: the record rules apply in full
    } catch (const SilentAbort &) {
        return false; // the rule that refused has told the user why
    } catch (const PlatformError &error) {
        MessageBoxes::showError(error.message());
        return false;
    }
    return true;
}

// The busy cursor, Close greyed, "Running", the controls locked, the record panel frozen and the
// run flags set, in that order.
void CheckRunWorker::enterRunningState()
{
    ScreenCursor::set(Qt::WaitCursor);
    m_cursorBusy = true;
    m_closeGuard = new CloseGuard(m_window);
    m_window->statusLabel()->setText(QStringLiteral("Running"));
    setRunningState(true);
    freezeRecordPanel(true);
    // The record rules only normalise the run's writes, keep their Added date and leave the list
    // to the run.
    m_window->siteRegister()->setCheckRunWriting(true);
    m_window->siteRegister()->setAddedDateKept(true);
}

// While the run lasts nothing that could change the register or the list is usable; Abort is.
void CheckRunWorker::setRunningState(bool running)
{
    MainWindow *window = m_window;
    const QList<QWidget *> lockedDuringRun{window->recordPanel(), window->siteList(), window->runAllButton(),
        window->setDefaultsButton(), window->useDefaultButton(), window->importButton(), window->exportButton(),
        window->deleteAllButton(), window->showLastResultsButton(), window->clearResultsButton(),
        window->siteListFilterBox(), window->removeSpacesCheckBox(), window->recordNavigator()};
    for (QWidget *control : lockedDuringRun)
        control->setEnabled(!running);
    // Run Selected waits for the next click in the list, after the run as during it.
    window->runSelectedButton()->setEnabled(false);
    window->abortButton()->setEnabled(running);
}

// The record panel is disabled while the run lasts; like the list, its editors and navigator stop
// following the table until the run is over and then show the record the table stands on. The
// run's thousands of positionings and writes would otherwise redraw every field of the panel each
// time, at a cost several times that of the fetch. Only these display controls listen to the
// table's signals; the record rules are its events and keep running.
void CheckRunWorker::freezeRecordPanel(bool frozen)
{
    if (frozen == m_panelFrozen)
        return;
    m_panelFrozen = frozen;
    Table *table = m_window->siteTable();
    table->blockSignals(frozen);
    if (!frozen) {
        emit table->stateChanged();
        emit table->recordChanged();
    }
}

// The share of the run's sites reached so far, and on the bar their count ("3 of 40"). Items that
// are not selected do not move the bar, and with nothing selected it stays where it is, without a
// count.
void CheckRunWorker::showProgress(int processed, int total)
{
    QProgressBar *const bar = m_window->progressBar();
    bar->setTextVisible(total > 0);
    if (total <= 0)
        return;
    bar->setFormat(QStringLiteral("%L1 of %L2").arg(processed).arg(total));
    bar->setValue(int(double(processed) / double(total) * 100.0));
}

// The window back from its running state: the controls unlocked, "Done", Close and the cursor
// back, the selection of the run's start restored; then the report of an error that ended the run.
void CheckRunWorker::finishRun(const std::optional<QString> &failure)
{
    setRunningState(false);
    freezeRecordPanel(false);
    m_window->statusLabel()->setText(QStringLiteral("Done"));
    releaseWindowLocks();
    restoreSelection();
    showHighlightedSite();
    m_ended = true;
    reportFailure(failure);
}

// The record panel shows a site that the list highlights, so that an edit after the run goes to
// the site the user sees chosen (the run itself leaves the table on the last site it checked, or
// on the one after it): the site with the list's focus when it is highlighted, else the first
// highlighted one, which then takes the focus. With nothing highlighted the table stays.
void CheckRunWorker::showHighlightedSite()
{
    ColumnListBox *const list = m_window->siteList();
    if (list->selectedCount() == 0)
        return;
    int item = list->itemIndex();
    if (item < 0 || item >= list->count() || !list->isSelected(item)) {
        item = 0;
        while (item < list->count() && !list->isSelected(item))
            ++item;
        list->setItemIndex(item);
    }
    try {
        m_window->siteTable()->findRow(list->key(item));
    } catch (const PlatformError &) {
        // The panel goes on showing the record the run ended on; the run's own report follows.
    }
}

// The pending change was refused (or the start failed): the window never entered its running
// state. Abort, enabled by Run All in advance, has nothing to stop.
void CheckRunWorker::endBeforeStart(const std::optional<QString> &failure)
{
    m_window->abortButton()->setEnabled(false);
    m_window->m_abortRequested = false;
    m_startSelection.clear();
    m_ended = true;
    reportFailure(failure);
}

void CheckRunWorker::reportFailure(const std::optional<QString> &failure)
{
    if (failure && !failure->isEmpty())
        MessageBoxes::showError(QStringLiteral("The check run stopped early because of an error:\n%1").arg(*failure));
}
