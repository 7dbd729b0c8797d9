/*
 * Drives every stream-format export through begin(), writeRow() and finish(). The subclass's
 * writeStart(), writeRecord() and writeEnd() append bytes with put() into m_buffer. flush() drains
 * that buffer to m_device after the start, whenever it reaches BufferLimit after a row, and at the
 * end. Without a caller's device, begin() opens a StagedFile's temporary path and finish() closes
 * it and commits it over the target. Any failure goes through stop(), which marks the writer
 * failed and drops the buffer and the staged file, so later calls return false.
 */
#include "StreamTargetWriter.h"

#include "platform/TextCodecs.h"

#include "WriterText.h"

#include <algorithm>

namespace {
// Big enough that a row rarely reaches the device on its own, small enough to stay flat in
// memory whatever the number of rows.
constexpr qsizetype BufferLimit = 64 * 1024;
} // namespace

StreamTargetWriter::StreamTargetWriter(QIODevice *device) : m_device(device)
{ }

StreamTargetWriter::~StreamTargetWriter()
{
    // An export dropped before finish() must not leave a file that looks complete.
    stop();
}

// stop() closes only the QFile this class opened; a caller's device stays open. It returns false
// so callers can write return stop().
bool StreamTargetWriter::stop()
{
    m_failed = true;
    m_started = false;
    m_buffer.clear();
    if (m_file) {
        m_file->close();
        m_file.reset();
        m_device = nullptr;
    }
    // Resetting m_staged runs StagedFile's destructor, which discards the uncommitted file.
    m_staged.reset(); // removes the staged file
    return false;
}

bool StreamTargetWriter::begin(const TargetOptions &options)
{
    // Every per-export field is reset, so one writer can begin again after a finished or failed
    // export.
    m_options = options;
    m_error = {};
    m_buffer.clear();
    m_records = 0;
    m_replacedValues = 0;
    m_notice.clear();
    m_failed = false;
    m_started = true;
    if (!m_device) {
        if (m_options.fileName.isEmpty()) {
            m_failed = true;
            return fail(FormatError::Kind::CannotOpen, {}, QStringLiteral("No target file was given."));
        }
        m_staged = std::make_unique<StagedFile>(m_options.fileName);
        if (!m_staged->prepare()) {
            m_failed = true;
            return fail(FormatError::Kind::CannotOpen, targetName(),
                QStringLiteral("cannot be created in its folder (%1)").arg(m_staged->errorString()));
        }
        m_file = std::make_unique<QFile>(m_staged->stagingPath());
        // prepare() already created the file empty, and Truncate keeps it that way.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_failed = true;
            // The reason is read before reset() destroys the QFile that holds it.
            const QString reason = m_file->errorString();
            m_file.reset();
            m_staged.reset();
            return fail(
                FormatError::Kind::CannotOpen, targetName(), QStringLiteral("cannot be written (%1)").arg(reason));
        }
        m_device = m_file.get();
    } else if (!m_device->isWritable()) {
        m_failed = true;
        return fail(FormatError::Kind::CannotOpen, targetName(), QStringLiteral("the target is not open for writing"));
    }
    // The start is flushed at once, so an unwritable target fails in begin() rather than at the
    // first row.
    if (!writeStart() || !flush())
        return stop();
    return true;
}

bool StreamTargetWriter::writeRow(const QVariantList &values)
{
    if (!m_started || m_failed)
        return false;
    if (!writeRecord(values))
        return stop();
    // The count rises only after writeRecord() succeeds, so valuePlace() during a record names
    // that record's 1-based number.
    ++m_records;
    // Example: rows of 200 bytes reach the device every 328 rows, since 328 × 200 = 65600 is the
    // first total at or above 65536.
    if (m_buffer.size() >= BufferLimit && !flush())
        return stop();
    return true;
}

bool StreamTargetWriter::finish()
{
    if (!m_started || m_failed)
        return false;
    // m_started is cleared first, so a second call to finish() returns false.
    m_started = false;
    if (!writeEnd() || !flush())
        return stop();
    // A caller's device has nothing to close or commit here.
    if (!m_file) {
        m_notice = WriterText::joinNotices(m_notice, WriterText::replacedNotice(m_replacedValues));
        return true;
    }
    // flush() hands the last bytes to the system; a full disk may only say so here.
    if (!m_file->flush()) {
        failWrite(m_file->errorString());
        return stop();
    }
    m_file->close();
    // close() can report an error that flush() did not, so it is checked separately.
    if (m_file->error() != QFileDevice::NoError) {
        failWrite(m_file->errorString());
        return stop();
    }
    // The QFile is released before commit(), so a failed commit's stop() has no file left to close
    // and only removes the staged file.
    m_file.reset();
    m_device = nullptr;
    if (!m_staged->commit()) {
        fail(FormatError::Kind::WriteFailed, targetName(),
            QStringLiteral("cannot replace the file (%1)").arg(m_staged->errorString()));
        return stop();
    }
    m_staged.reset();
    m_notice = WriterText::joinNotices(m_notice, WriterText::replacedNotice(m_replacedValues));
    return true;
}

bool StreamTargetWriter::put(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    m_buffer.append(bytes);
    return true;
}

bool StreamTargetWriter::putEncoded(const QString &text, const QString &value, const QString &where)
{
    // An empty encoding means UTF-8. The comparison ignores case and also accepts utf8, which
    // skips the codec entirely.
    const QByteArray chosen = textEncoding();
    const QByteArray codec = chosen.isEmpty() ? QByteArray("UTF-8") : chosen;
    const QByteArray lower = codec.toLower();
    if (lower == "utf-8" || lower == "utf8")
        return put(QByteArrayView(text.toUtf8()));
    qsizetype badAt = 0;
    const auto bytes = TextCodecs::encode(text, codec, &badAt);
    if (bytes)
        return put(QByteArrayView(*bytes));
    // m_replacedValues counts values, not characters: one value with three replaced characters
    // adds 1.
    if (m_options.replaceUnencodable) {
        qsizetype replaced = 0;
        if (const auto replacing = TextCodecs::encodeReplacing(text, codec, &replaced)) {
            ++m_replacedValues;
            return put(QByteArrayView(*replacing));
        }
    }
    // The clamp keeps the index inside the text; for empty text it is 0 and mid() yields an empty
    // string.
    const qsizetype at = std::clamp<qsizetype>(badAt, 0, std::max<qsizetype>(0, text.size() - 1));
    // A high surrogate is taken together with the next unit, so the message shows a whole
    // character such as an emoji.
    const QString character = text.mid(at, text.size() > at + 1 && text[at].isHighSurrogate() ? 2 : 1);
    return failValue(QStringLiteral("%1 holds \"%2\" in \"%3\", which %4 cannot hold; choose UTF-8 to keep it")
                         .arg(where, character, value, QString::fromLatin1(codec)));
}

QString StreamTargetWriter::valuePlace(qsizetype column) const
{
    // Example: with two records written, column index 0 titled Name gives "record 3, column 1
    // (Name)". A column past the list gets an empty title.
    const QString title = column < m_options.columns.size() ? m_options.columns[column].title : QString();
    return QStringLiteral("record %1, column %2 (%3)").arg(m_records + 1).arg(column + 1).arg(title);
}

QIODevice *StreamTargetWriter::target()
{
    // Buffered bytes are flushed first, so what a library writes follows everything put() so far.
    return flush() ? m_device : nullptr;
}

bool StreamTargetWriter::failWrite(const QString &reason)
{
    m_failed = true;
    // An empty reason leaves the parentheses out of the message.
    return fail(FormatError::Kind::WriteFailed, targetName(),
        reason.isEmpty() ? QStringLiteral("writing stopped before the end")
                         : QStringLiteral("writing stopped before the end (%1)").arg(reason));
}

bool StreamTargetWriter::flush()
{
    if (m_failed)
        return false;
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        // A short write loops for the rest; a write that returns 0 or less counts as a refusal.
        const qint64 written = m_device->write(m_buffer.constData() + done, m_buffer.size() - done);
        if (written <= 0)
            return failWrite(m_device->errorString());
        done += written;
    }
    // The buffer is cleared only after every byte has gone out; after a failure, stop() clears it.
    m_buffer.clear();
    return true;
}
