#pragma once

#include "core/transfer/ImportRunProgress.h"

#include <QList>
#include <QSet>
#include <QString>

class UserMessages;

// The rows of an import that the record rules (or the register) refused. Each refusal is told
// at once with the rule's own message, the row's number and its Name, unless the user asked to
// pass over further messages of that kind; all of them are listed in the summary at the end.
class ImportRefusals
{
public:
    struct FailedRow
    {
        int row = 0; // 1-based, in the order the rows were read (as the preview numbers them)
        QString name;
        QString reason;
    };

    // How many failed rows the summary lists by number; the rest are counted.
    static constexpr int ListedRows = 30;

    // "Row 3, Name "Alpha"", or "Row 3, no Name".
    static QString rowLabel(int row, const QString &name);

    // The message for one refused row, told through `messages`: the row, then the rule's
    // message as it stands.
    void tell(UserMessages &messages, int row, const QString &name, const QString &message);
    // Whether tell() would show `message` (the user has not passed over its kind).
    bool asks(const QString &message) const { return !m_skipped.contains(message); }
    // Notes a failed row for the summary.
    void add(int row, const QString &name, const QString &reason);

    const QList<FailedRow> &failedRows() const { return m_failed; }
    // What the import did, and the rows it could not import with the reason of each.
    QString summary(const ImportCounts &counts) const;

private:
    QSet<QString> m_skipped; // messages the user no longer wants to see
    QList<FailedRow> m_failed;
};
