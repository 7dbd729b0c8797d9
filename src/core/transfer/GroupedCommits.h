#pragma once

#include <QElapsedTimer>

#include <functional>

class SiteRegister;
class Table;

// An import writes its rows in groups, each group one transaction: committing a row costs far more
// than writing it, so a row per transaction made a large import crawl. A group is committed once
// it holds MaxRows rows or has been open MaxMilliseconds, whichever comes first, and whenever its
// owner says so: at the end, on Cancel, on an error, and before any message box, which may wait
// for the user for minutes while another program wants to write the register.
//
// A crash loses at most the open group. The import matches its rows by Name, so running it again
// brings the lost rows in.
class GroupedCommits
{
public:
    static constexpr int MaxRows = 1000;
    static constexpr qint64 MaxMilliseconds = 200;

    // `lost` hears that a group's commit failed and its writes were undone.
    explicit GroupedCommits(SiteRegister &siteRegister, std::function<void()> lost = {});
    // Commits what is still open. A failure can no longer be told from here: the group is undone
    // and the error that ended the work is told instead.
    ~GroupedCommits();
    GroupedCommits(const GroupedCommits &) = delete;
    GroupedCommits &operator=(const GroupedCommits &) = delete;

    // Before a row's reads and writes: opens a group when none is open.
    void rowStarting();
    // After a row (written or refused): commits the group once it is full or has been open long
    // enough.
    void rowDone();
    // Commits the open group now, if one is open. Should the commit fail, the group's writes are
    // undone, the register reads its Names again at the next need, `lost` is told, and the
    // PlatformError goes on to the caller.
    void commit();
    bool isOpen() const { return m_open; }

private:
    SiteRegister &m_register;
    Table *m_table;
    std::function<void()> m_lost;
    bool m_open = false;
    int m_rows = 0;
    QElapsedTimer m_opened;
};
