#pragma once

#include "core/check/CheckRunSettings.h"
#include "core/check/LinkHistory.h"
#include "core/check/PageCheck.h"
#include "core/check/ResultPicture.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class Table;

// What a check run is told when it is made, besides its register and its sites.
struct CheckRunOptions
{
    bool removeSpaces = false; // the Remove Spaces choice, for every site of the run
    // How many pages are fetched at once (CheckRunSettings::transfersAtOnce() is the user's
    // setting); brought into 1 to CheckRunSettings::MostTransfersAtOnce.
    int transfersAtOnce = CheckRunSettings::DefaultTransfersAtOnce;
    // How many outcomes each site's history keeps (CheckRunSettings::historyEntriesPerSite()).
    int historyEntriesPerSite = LinkHistory::DefaultEntriesPerSite;
};

// One site's result, once the run has stored it.
struct CheckedSite
{
    qint64 rowId = -1;
    int position = -1; // the site's place in the run's list of sites
    ResultPicture picture = ResultPicture::NotChecked;
    QString fetchedUrl; // the address whose answer, or failure, gave the result
    QString passedOver; // the address tried before it, which could not be reached; empty if none
    LinkQuality quality; // whether the user's link counts
    bool changed = false; // the picture or the link's standing differs from the site's last outcome
};

// How a run ended.
struct CheckRunEnd
{
    bool failed = false; // an error ended the run
    QString failure; // that error's text; empty when the user has been told already
    // Abort, or the error, stopped the walk before its end: the sites after it were not reached.
    bool stoppedEarly = false;
    // The run was cut loose from its register (detach()): it touched nothing and reported nothing
    // after that.
    bool detached = false;
};

// One check run over sites of the register, without a window.
//
// The sites are given as row ids, in the order they are to be checked (the order of the site
// list). The run walks them in that order: a site whose record has gone from the register counts
// as reached but is neither fetched nor given a result; every other site's partner page is
// fetched, its two check strings are looked for and its link to the user's address is judged, and
// LastFound (when something was found), the result picture and the site's history entry
// (LinkHistory) are written in one transaction, so a crash between the writes cannot leave a site
// with a new date and its old result. The writes are posted through the table, so whatever
// rules are attached to its events run for them. A failed write takes both back and ends the run.
//
// The pages are fetched several at once, ahead of the walk (PageFetchAhead); the results are stored
// strictly in the walk's order all the same, with the same steps and values as when each page is
// fetched only when its turn comes. With one transfer at a time that is what happens: the fetching
// thread waits for each result to be stored before it asks for the next page.
//
// Threads: the run is made on the table's thread, which must keep serving events while the run
// lasts; every read and write of the register, every look at the abort request and every report
// happens there. Only the fetches, the decoding and the match run on the fetching thread: a thread
// of the run's own (start()), or the caller's (execute()).
class CheckRun : public QObject
{
    Q_OBJECT

public:
    CheckRun(Table &table, QList<qint64> rowIds, CheckRunOptions options, QObject *parent = nullptr);
    // Waits for a run begun by start() to end; one still under way is cut loose first (detach()).
    ~CheckRun() override;

    // Runs the whole run on a thread of its own, at `priority`; `finished` reports its end.
    void start(QThread::Priority priority = QThread::InheritPriority);
    // Runs the whole run, fetching on the calling thread, which must not be the table's, and
    // returns its end once the last step on the table's thread is done. Does not emit `finished`.
    CheckRunEnd execute();

    // Any thread. The site under way is finished; no further one is started, and a fetch under
    // way stops at once (its site keeps the result it had).
    void abort();
    bool isAbortRequested() const { return m_abortRequested; }

    // The table's thread. The register is going away: from the next step on, the run touches
    // neither the table nor anyone it reports to, and ends as soon as it can. Aborts as well.
    void detach();
    // The table's thread. One of the run's own steps is under way further down the stack, with the
    // fetching thread waiting for it: whoever waits for the run there would wait for ever.
    bool isInStep() const { return m_inStep; }

    // The text a run reports for the error being handled (inside a catch block): the message of a
    // platform error, empty for a refusal the user has been told about already.
    static QString failureText(const std::exception_ptr &error);

signals:
    // One site's result was stored (the transaction is committed).
    void siteStored(const CheckedSite &site);
    // `processed` of the run's `total` sites have been reached. Reported at the start (0), after
    // every stored site and after every site whose record has gone.
    void progressed(int processed, int total);
    // A run begun by start() is over and its thread has ended; the run may be deleted now.
    void finished(const CheckRunEnd &end);

private:
    void walkAndFetch();
    QList<PageCheck> plannedSites() const;
    void startWalk();
    void handBack(const QList<PageCheckOutcome> &outcomes);
    bool moveToNextSite();
    void storeOutcome(const PageCheckOutcome &outcome);
    void endOnTableThread(CheckRunEnd &end);
    // Runs one step on the table's thread while the fetching thread waits.
    void onTableThread(const std::function<void()> &step);

    Table &m_table;
    LinkHistory m_history;
    qint64 m_runId = 0; // under which the run's outcomes enter the history
    const QList<qint64> m_rowIds;
    const CheckRunOptions m_options;

    std::atomic<bool> m_abortRequested{false};
    std::atomic<bool> m_detached{false};
    bool m_inStep = false; // the table's thread only

    // The walk over the sites, on the table's thread: the site it stands on, the sites reached,
    // the error that ended it.
    int m_walkPosition = 0;
    int m_processed = 0;
    std::exception_ptr m_walkFailure;
    // Set on the table's thread when the walk is over (the last site, Abort, an error); read by
    // the fetching thread, which then fetches nothing more.
    std::atomic<bool> m_walkEnded{false};

    // A run begun by start(): its thread, and its end until `finished` reports it.
    std::unique_ptr<QThread> m_thread;
    CheckRunEnd m_end;
};

// Writes `picture` as the result of the site the table stands on, through the table's own edit
// and post, so the rules attached to its events run for it.
void storeResultImage(Table &table, ResultPicture picture);
