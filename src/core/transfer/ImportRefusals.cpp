/*
 * Tells and collects an import's refused rows: tell shows each rule's message under its row label
 * unless the user chose to skip that message, add keeps the row for summary, which lists at most
 * ListedRows of them after the counts and only counts the rest.
 */
#include "core/transfer/ImportRefusals.h"

#include "core/register/UserMessages.h"

#include <QStringList>

QString ImportRefusals::rowLabel(int row, const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Row %1, no Name").arg(row)
                          : QStringLiteral("Row %1, Name \"%2\"").arg(row).arg(name);
}

void ImportRefusals::tell(UserMessages &messages, int row, const QString &name, const QString &message)
{
    if (!asks(message))
        return;
    const UserMessage::Answer answer = messages.show({rowLabel(row, name) + QStringLiteral(":\n") + message,
        QStringLiteral("Error"), UserMessage::Buttons::OkOfferSkip});
    // Skipping is keyed by the exact message text, so only refusals with the very same message
    // stop being shown.
    if (answer == UserMessage::Answer::OkSkipFurther)
        m_skipped.insert(message);
}

void ImportRefusals::add(int row, const QString &name, const QString &reason)
{
    m_failed.append({row, name, reason});
}

QString ImportRefusals::summary(const ImportCounts &counts) const
{
    QStringList lines{QStringLiteral("Import finished: %L1 added, %L2 updated, %L3 failed.")
                          .arg(counts.added)
                          .arg(counts.updated)
                          .arg(counts.failed)};
    if (!m_failed.isEmpty()) {
        lines << QString() << QStringLiteral("Rows not imported:");
        for (qsizetype i = 0; i < m_failed.size() && i < ListedRows; ++i) {
            const FailedRow &failed = m_failed.at(i);
            lines << rowLabel(failed.row, failed.name) + QStringLiteral(": ") + failed.reason;
        }
        // With 45 failed rows, 30 are listed and the last line reads "... and 15 more."
        if (m_failed.size() > ListedRows)
            lines << QStringLiteral("... and %L1 more.").arg(m_failed.size() - ListedRows);
    }
    return lines.join(QLatin1Char('\n'));
}
