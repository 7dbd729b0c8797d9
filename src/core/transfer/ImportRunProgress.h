#pragma once

// What an import has done so far.
struct ImportCounts
{
    int processed = 0;
    int added = 0;
    int updated = 0;
    int failed = 0;
};

// Where an import run reports how far it has come, and learns whether the user wants it stopped.
// The window shows the counts in a progress window with Cancel; another front may print them.
// Each report is also the moment to keep a front responsive (the run goes on in the same thread).
class ImportRunProgress
{
public:
    virtual ~ImportRunProgress() = default;
    // The run begins, with nothing done yet.
    virtual void runStarted(const ImportCounts &counts) = 0;
    // Rows went in since the last report (a few times a second at most).
    virtual void rowsImported(const ImportCounts &counts) = 0;
    // Looked at before every row: true stops the run after the row in hand.
    virtual bool cancelRequested() const = 0;
    // The run is over, whatever ended it.
    virtual void runEnded(const ImportCounts &counts) = 0;
};
