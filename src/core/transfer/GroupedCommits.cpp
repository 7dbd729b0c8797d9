/*
 * Groups a register's writes into transactions: rowStarting opens one when none is open, rowDone
 * commits it after MaxRows rows or MaxMilliseconds, and commit ends it, or on failure forgets the
 * register's Names, tells `lost` and rethrows.
 */
#include "core/transfer/GroupedCommits.h"

#include "core/register/SiteRegister.h"

GroupedCommits::GroupedCommits(SiteRegister &siteRegister, std::function<void()> lost) :
    m_register(siteRegister),
    m_table(siteRegister.table()),
    m_lost(std::move(lost))
{ }

GroupedCommits::~GroupedCommits()
{
    try {
        commit();
    } catch (...) { }
}

void GroupedCommits::rowStarting()
{
    if (m_open)
        return;
    m_table->beginTransaction();
    m_open = true;
    m_rows = 0;
    m_opened.start();
}

void GroupedCommits::rowDone()
{
    if (!m_open)
        return;
    if (++m_rows >= MaxRows || m_opened.elapsed() >= MaxMilliseconds)
        commit();
}

void GroupedCommits::commit()
{
    if (!m_open)
        return;
    // Cleared before committing, so a failed commit leaves no group open and the destructor's
    // later commit does nothing.
    m_open = false;
    try {
        m_table->commitTransaction();
    } catch (const PlatformError &) {
        // The table has rolled the group back: Names it added to the caseless set are gone again.
        m_register.forgetNames();
        if (m_lost)
            m_lost();
        throw;
    }
}
