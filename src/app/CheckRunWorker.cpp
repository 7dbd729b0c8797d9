#include "app/CheckRunWorker.h"

#include "app/MainWindow.h"
#include "core/check/CheckRunSettings.h"
#include "core/check/FetchAddresses.h"
#include "core/check/PageClient.h"
#include "core/check/PageFetchAhead.h"
#include "platform/Clock.h"
#include "platform/ScreenCursor.h"
#include "platform/Synchronise.h"
#include "widgets/CloseGuard.h"
#include "widgets/ColumnListBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/RecordNavigator.h"
#include "core/register/SiteSchema.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <exception>
#include <memory>

namespace {

// Thrown into the worker when the window was closed under a run that could not be waited for:
// the worker leaves at once and touches nothing of the window again.
struct WindowGone
{
};

const QString PendingEditText = QStringLiteral(
    "You are currently in Edit or Append mode.  Click \"OK\" to post and run, or \"Cancel\" to cancel the change "
    "and run.");

// The most sites whose results one call to the main thread hands back, when their pages are
// there already. Enough to spare most hand-overs between the threads; few enough that the window
// answers an Abort click within a few milliseconds.
constexpr int MostSitesPerHandBack = 32;

} // namespace

CheckRunWorker::CheckRunWorker(MainWindow *window, bool createSuspended)
    : m_window(window), m_windowAlive(window), m_abortRequested(&window->abortRequested)
{
    // The worker frees itself: once its thread has finished, the main thread forgets it and
    // deletes it, whoever started it.
    connect(this, &QThread::finished, this, [this] {
        m_ended = true;
        if (m_windowAlive && m_windowAlive->checkWorker == this)
            m_windowAlive->checkWorker = nullptr;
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
    if (!m_inStep)
        return true;
    m_windowGone = true;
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

// The whole run: start, the walk over the list, end. Any error outside a fetch ends the run
// early, but always through the same end steps, so the window never stays in its running state.
void CheckRunWorker::runChecks()
{
    bool started = false;   // the window has been put into its running state
    bool refused = false;   // the pending change was refused: no run at all
    std::optional<QString> failure; // the error that ended the run; empty text: already shown
    try {
        onMain([this] { rememberSelection(); });
        onMain([&] { refused = !settlePendingEdit(); });
        if (!refused) {
            onMain([&] {
                started = true;
                enterRunningState();
            });
            onMain([this] { m_window->siteList->beginUpdate(); });
            checkSites();
        }
    } catch (const WindowGone &) {
        return;
    } catch (const PlatformError &error) {
        failure = error.message();
    } catch (const SilentAbort &) {
        failure = QString();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("An unexpected error occurred.");
    }

    try {
        if (!started) {
            onMain([&] { endBeforeStart(failure); });
            return;
        }
        onMain([&] {
            if (failure && m_window->siteTable->isEditing())
                m_window->siteTable->cancel(); // the write that failed is not half-kept
            // A run that went through ends full. One stopped early (by Abort, or by an error, which
            // stops it the same way) keeps the bar and its count where they stopped, so the user
            // sees how far it got.
            if (!m_window->abortRequested)
                m_window->progressBar->setValue(100);
            m_window->abortRequested = false;
            m_window->running = false;
            // The list is redrawn once, now, with every result of the run.
            if (m_window->siteList->isUpdating())
                m_window->siteList->endUpdate();
        });
        onMain([&] { finishRun(failure); });
    } catch (...) {
        // The window went away meanwhile: there is nothing left to restore.
    }
}

// The walk over the list in list order. Before each item the abort request is looked at; a
// selected item's site is fetched and matched; after every item, selected or not, the bar shows
// the share of the selected items reached so far.
//
// The worker fetches the pages ahead of the walk (PageFetchAhead), several at once, and hands
// each result to the main thread as soon as it and every result before it are in; the main thread
// walks on with it (handBack) while the worker goes on fetching. So the results are stored strictly
// in list order, with the same steps and values as when each page is fetched only when its turn
// comes. With one transfer at a time that is what happens: the worker waits for each hand-back
// before it asks for the next page.
//
// The walk itself, and with it every look at the abort request, runs on the main thread, which
// handles an Abort click only between two hand-backs: reading the flag there sees every click that
// reading it on the worker's thread would. Abort also ends the fetches under way at once, and the
// sites they were for keep the results they had.
//
// Each item finds its site's record by the row id it was listed with, never by its text: a Name
// written by another program (bytes that are not text, or null) would not be found by a key
// search, and another record would be checked in its place. An item whose record has gone from
// the register since the list was filled counts as reached but is neither fetched nor given a
// result.
void CheckRunWorker::checkSites()
{
    QList<PageCheck> sites;
    int transfersAtOnce = 1;
    onMain([&] {
        sites = plannedSites();
        transfersAtOnce = CheckRunSettings::transfersAtOnce();
        startWalk();
    });
    // The flag is the window's, which outlives every fetch: closing the window raises it and waits
    // for the run. A hand-back never waits for anything, so the window never cuts a fetching run
    // loose.
    PageFetchAhead pages(std::move(sites), PageClient::settings(), transfersAtOnce, m_abortRequested);
    const bool waitForEachHandBack = transfersAtOnce == 1;
    while (!m_walkEnded && pages.upcoming()) {
        // Empty when Abort stopped the fetch: the site keeps the result it had, and the walk ends
        // at its next look at the abort request.
        const std::optional<PageCheckOutcome> next = pages.takeNext();
        if (!next)
            break;
        QList<PageCheckOutcome> ready{*next};
        while (ready.size() < MostSitesPerHandBack) {
            const std::optional<PageCheckOutcome> more = pages.takeReady();
            if (!more)
                break;
            ready << *more;
        }
        if (waitForEachHandBack) {
            onMain([&] { handBack(ready); });
        } else {
            if (m_windowGone)
                throw WindowGone();
            QMetaObject::invokeMethod(this, [this, ready] { handBack(ready); }, Qt::QueuedConnection);
        }
    }
    // The main thread runs the queued hand-backs before this step, which reports the error that
    // ended the walk, if one did.
    onMain([this] {
        if (m_walkFailure)
            std::rethrow_exception(std::exchange(m_walkFailure, nullptr));
    });
}

// Main thread. The walk stands on the first site, or is over before it began.
void CheckRunWorker::startWalk()
{
    showProgress(0);
    m_walkItem = 0;
    m_walkProcessed = 0;
    m_walkFailure = nullptr;
    m_walkEnded = !moveToNextSite(m_walkItem, m_walkProcessed);
}

// Main thread. Stores the results of the sites the walk stands on and those after it, one after
// another, and walks on past each. A failure ends the walk, stops the fetching and waits for the
// worker to report it.
void CheckRunWorker::handBack(const QList<PageCheckOutcome> &outcomes)
{
    if (m_windowGone || !m_windowAlive)
        return;
    try {
        for (const PageCheckOutcome &outcome : outcomes) {
            if (m_walkEnded)
                return;
            // The walk meets the sites in the order they were planned in, as nothing could change
            // the list or the register meanwhile.
            if (outcome.item != m_walkItem)
                throw PlatformError(QStringLiteral("The site list changed during the run."));
            finishSite(outcome, m_walkProcessed);
            ++m_walkItem;
            m_walkEnded = !moveToNextSite(m_walkItem, m_walkProcessed);
        }
    } catch (...) {
        m_walkFailure = std::current_exception();
        m_walkEnded = true;
        *m_abortRequested = true;
    }
}

// Main thread. Walks from item i to the next selected item whose record is in the register, counts
// the selected items reached and shows them on the bar; the table then stands on that record.
// False at the end of the list, or when Abort was clicked.
bool CheckRunWorker::moveToNextSite(int &i, int &processed)
{
    ColumnListBox *const list = m_window->siteList;
    Table *const table = m_window->siteTable;
    for (;; ++i) {
        if (i >= list->count() || *m_abortRequested)
            return false;
        if (list->isSelected(i)) {
            ++processed;
            if (table->findRow(list->key(i)))
                return true;
        }
        showProgress(processed);
    }
}

// Main thread, as the run starts. The sites the walk will meet, in its order: every selected item
// whose record is in the register, with what its check needs from the record and the window. One
// read of the register serves them all; the table stays on its record.
QList<PageCheck> CheckRunWorker::plannedSites()
{
    const ColumnListBox *const list = m_window->siteList;
    const bool removeSpaces = m_window->removeSpacesCheckBox->isChecked();
    QHash<qint64, PageCheck> byRow;
    m_window->siteTable->readRecordsWithRowIds(
        {SiteSchema::URL, SiteSchema::ShortCheck, SiteSchema::LongCheck},
        [&](qint64 rowId, const QList<QVariant> &values) {
            PageCheck site;
            // The register keeps addresses without their "http://www."; see FetchAddresses.
            const FetchAddresses addresses = fetchAddressesFor(values.at(0).toString());
            site.url = addresses.first;
            site.fallbackUrl = addresses.fallback;
            site.shortCheck = values.at(1).toString();
            site.longCheck = values.at(2).toString();
            site.removeSpaces = removeSpaces;
            byRow.insert(rowId, std::move(site));
            return true;
        });
    QList<PageCheck> sites;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->isSelected(i))
            continue;
        const auto found = byRow.find(list->key(i));
        if (found == byRow.end())
            continue;
        found->item = i;
        sites << *found;
    }
    return sites;
}

// The main thread's part of one site after its fetch: LastFound when something was found, the
// hand-back of the result, the move to the next record when no page was compared, and the bar.
//
// LastFound and the result are written in one transaction: a crash between the two writes must
// not leave a site with a new date and its old result. A failed write takes both back, and the
// list item shows again what it showed before.
void CheckRunWorker::finishSite(const PageCheckOutcome &outcome, int processed)
{
    MainWindow *const form = m_window;
    Table *const table = form->siteTable;
    ColumnListBox *const list = form->siteList;
    const int shown = list->imageValue(outcome.item);
    table->beginTransaction();
    try {
        if (outcome.stampLastFound) {
            table->edit();
            table->setDate(SiteSchema::LastFound, Clock::today());
            table->post();
        }
        form->pendingImage = outcome.image;
        form->currentItem = outcome.item;
        form->storeResultImage();
        table->commitTransaction();
        form->fetchedAddresses.insert(list->key(outcome.item), {outcome.fetchedUrl, outcome.passedOver});
    } catch (...) {
        table->rollbackTransaction();
        list->setImageValue(outcome.item, shown);
        throw;
    }
    if (outcome.moveOn)
        table->next(); // on the last record it stays there
    showProgress(processed);
}

void CheckRunWorker::rememberSelection()
{
    m_startSelection.clear();
    const ColumnListBox *list = m_window->siteList;
    for (int i = 0; i < list->count(); ++i) {
        if (list->isSelected(i))
            m_startSelection << QString::number(i);
    }
}

// Rebuilding the list at the end of the run dropped every selection; the run's start comes back.
void CheckRunWorker::restoreSelection()
{
    for (const QString &index : std::as_const(m_startSelection))
        m_window->siteList->setSelected(index.toInt(), true);
    m_startSelection.clear();
}

// A record change not yet posted is settled before the run starts writing. Returns false when
// the user chose to post it and the post was refused: the run does not start.
bool CheckRunWorker::settlePendingEdit()
{
    Table *table = m_window->siteTable;
    if (!table->isEditing())
        return true;
    const MessageBoxes::Answer answer =
        MessageBoxes::show(PendingEditText, QStringLiteral("Error"), MessageBoxes::Buttons::OkCancel);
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

// The busy cursor, Close greyed, the dates kept, "Running", the controls locked, the record panel
// frozen and the run flags set, in that order.
void CheckRunWorker::enterRunningState()
{
    ScreenCursor::set(Qt::WaitCursor);
    m_cursorBusy = true;
    m_closeGuard = new CloseGuard(m_window);
    m_window->keepAddedDate = true;
    m_window->statusLabel->setText(QStringLiteral("Running"));
    setRunningState(true);
    freezeRecordPanel(true);
    m_window->pendingImage = 0;
    m_window->running = true;
}

// While the run lasts nothing that could change the register or the list is usable; Abort is.
void CheckRunWorker::setRunningState(bool running)
{
    MainWindow *form = m_window;
    const QList<QWidget *> lockedDuringRun{form->recordPanel,       form->siteList, form->runAllButton,
                                           form->setDefaultsButton,  form->useDefaultButton,    form->importButton,
                                           form->exportButton,  form->deleteAllButton,    form->showLastResultsButton,
                                           form->clearResultsButton, form->removeSpacesCheckBox,  form->recordNavigator};
    for (QWidget *control : lockedDuringRun)
        control->setEnabled(!running);
    // Run Selected waits for the next click in the list, after the run as during it.
    form->runSelectedButton->setEnabled(false);
    form->abortButton->setEnabled(running);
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
    Table *table = m_window->siteTable;
    table->blockSignals(frozen);
    if (!frozen) {
        emit table->stateChanged();
        emit table->recordChanged();
    }
}

// The share of the selected items reached so far, and on the bar their count ("3 of 40").
// Unselected items do not move the bar, and with nothing selected it stays where it is, without
// a count.
void CheckRunWorker::showProgress(int processed)
{
    QProgressBar *const bar = m_window->progressBar;
    const int selected = m_window->siteList->selectedCount();
    bar->setTextVisible(selected > 0);
    if (selected <= 0)
        return;
    bar->setFormat(QStringLiteral("%L1 of %L2").arg(processed).arg(selected));
    bar->setValue(int(double(processed) / double(selected) * 100.0));
}

// The window back from its running state: the controls unlocked, Added stamped again by later
// posts, "Done", Close and the cursor back, the selection of the run's start restored; then the
// report of an error that ended the run.
void CheckRunWorker::finishRun(const std::optional<QString> &failure)
{
    setRunningState(false);
    freezeRecordPanel(false);
    m_window->keepAddedDate = false;
    m_window->statusLabel->setText(QStringLiteral("Done"));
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
    ColumnListBox *const list = m_window->siteList;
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
        m_window->siteTable->findRow(list->key(item));
    } catch (const PlatformError &) {
        // The panel goes on showing the record the run ended on; the run's own report follows.
    }
}

// The pending change was refused (or the start failed): the window never entered its running
// state. Abort, enabled by Run All in advance, has nothing to stop.
void CheckRunWorker::endBeforeStart(const std::optional<QString> &failure)
{
    m_window->abortButton->setEnabled(false);
    m_window->abortRequested = false;
    m_startSelection.clear();
    m_ended = true;
    reportFailure(failure);
}

void CheckRunWorker::reportFailure(const std::optional<QString> &failure)
{
    if (failure && !failure->isEmpty())
        MessageBoxes::showError(QStringLiteral("The check run stopped early because of an error:\n%1").arg(*failure));
}
