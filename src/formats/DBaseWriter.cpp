/*
 * Writes exported rows as a dBase table, with a companion dbt memo file when any column becomes a
 * memo. begin() derives one field per column and writes the header with a record count of zero.
 * writeRow() appends fixed-width records and memo blocks. finish() writes the end byte and patches
 * the header's date and count and the memo file's next free block, then commits. Both files go to
 * staging paths through StagedFile and are committed only in finish(); every failure goes through
 * stop(), which drops them.
 */
#include "DBaseWriter.h"

#include "platform/Clock.h"
#include "platform/TextCodecs.h"

#include "FieldNames.h"
#include "StagedFile.h"
#include "WriterText.h"

#include <QDate>
#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

// Character fields hold at most this many bytes; a longer text column becomes a memo.
constexpr int MaxCharacterField = 254;
// Integers are right-aligned in this many characters; a longer number fails the export.
constexpr int NumberWidth = 11;
// Memo block size: each memo takes whole blocks, and the record stores the number of its first
// block.
constexpr int MemoBlock = 512;
constexpr char LanguageWindows1252 = 0x03;
constexpr char VersionPlain = 0x03;
constexpr char VersionWithMemo = char(0x83);

// One dBase field: its name (at most ten bytes of it are written), its type letter and its width
// in bytes.
struct Field
{
    QString name;
    char type = 'C';
    int length = 0;
};

void putLe16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}
void putLe32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

} // namespace

struct DBaseWriter::State
{
    TargetOptions options;
    QList<Field> fields;
    // Starts at 1 for the deletion-flag byte at the front of each record, which writeRow leaves as
    // a space.
    int recordLength = 1;
    quint32 records = 0;
    std::unique_ptr<StagedFile> table;
    std::unique_ptr<StagedFile> memos;
    QFile tableFile;
    QFile memoFile;
    // Block 0 is the memo file's header, so the first memo goes into block 1.
    quint32 nextBlock = 1;
    // Counts the values written with replacement characters, for the notice that finish() sets.
    qsizetype replacedValues = 0;

    // A failed export leaves nothing behind, not even until the writer goes away.
    void drop()
    {
        tableFile.close();
        memoFile.close();
        table.reset();
        memos.reset();
    }
};

DBaseWriter::DBaseWriter() : d(std::make_unique<State>())
{ }
DBaseWriter::~DBaseWriter() = default;

// Drops the staged files before reporting the error, so no failure path leaves anything to commit.
bool DBaseWriter::stop(FormatError::Kind kind, const QString &fileName, const QString &what)
{
    d->drop();
    return fail(kind, fileName, what);
}

bool DBaseWriter::begin(const TargetOptions &options)
{
    d->options = options;
    const QString &target = options.fileName;

    QStringList titles;
    for (const ExportColumn &column : options.columns)
        titles.append(column.title.isEmpty() ? column.field : column.title);
    // Column titles, falling back to field names, are the source of the dBase names, taken one per
    // column in order.
    const QStringList names = FieldNames::make(titles, FieldNames::dBase());

    bool anyMemo = false;
    for (qsizetype i = 0; i < options.columns.size(); ++i) {
        const ExportColumn &column = options.columns.at(i);
        Field field;
        field.name = names.at(i);
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            // A text column of size 300 becomes a 10-byte memo reference; a size of 0 gives a
            // 1-byte character field.
            if (column.size > MaxCharacterField) {
                field.type = 'M';
                field.length = 10;
            } else {
                field.length = qMax(1, column.size);
            }
            break;
        case ExportColumn::Kind::Memo:
            field.type = 'M';
            field.length = 10;
            break;
        case ExportColumn::Kind::Integer:
            field.type = 'N';
            field.length = NumberWidth;
            break;
        case ExportColumn::Kind::Date:
            field.type = 'D';
            field.length = 8;
            break;
        }
        anyMemo = anyMemo || field.type == 'M';
        d->recordLength += field.length;
        d->fields.append(field);
    }
    if (d->fields.isEmpty())
        return stop(FormatError::Kind::WriteFailed, target, QStringLiteral("no columns to write"));
    if (d->fields.size() > 128)
        return stop(FormatError::Kind::TooLarge, target, QStringLiteral("a dBase table holds at most 128 fields"));

    d->table = std::make_unique<StagedFile>(target);
    if (!d->table->prepare())
        return stop(FormatError::Kind::CannotOpen, target,
            QStringLiteral("cannot be created: %1").arg(d->table->errorString()));
    d->tableFile.setFileName(d->table->stagingPath());
    if (!d->tableFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return stop(FormatError::Kind::CannotOpen, target,
            QStringLiteral("cannot be created: %1").arg(d->tableFile.errorString()));

    // The memo file is created only when some field is a memo, and it is staged beside the table
    // under the dbt suffix.
    if (anyMemo) {
        const QString memoPath = StagedFile::companionPath(target, QStringLiteral("dbt"));
        d->memos = std::make_unique<StagedFile>(memoPath);
        if (!d->memos->prepare())
            return stop(FormatError::Kind::CannotOpen, memoPath,
                QStringLiteral("cannot be created: %1").arg(d->memos->errorString()));
        d->memoFile.setFileName(d->memos->stagingPath());
        if (!d->memoFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return stop(FormatError::Kind::CannotOpen, memoPath,
                QStringLiteral("cannot be created: %1").arg(d->memoFile.errorString()));
        // Block 0 holds the number of the next free block, filled in at the end.
        if (!StagedFile::writeFully(d->memoFile, QByteArray(MemoBlock, '\0')))
            return stop(FormatError::Kind::WriteFailed, memoPath, d->memoFile.errorString());
    }

    // The header is written now with a record count of 0 and completed by finish().
    const int headerLength = 32 + 32 * int(d->fields.size()) + 1;
    // Example: three fields give 32 + 96 + 1 = 129 header bytes, the last of them being 0x0D.
    QByteArray header(headerLength, '\0');
    header[0] = anyMemo ? VersionWithMemo : VersionPlain;
    putLe16(header.data() + 8, quint16(headerLength));
    putLe16(header.data() + 10, quint16(d->recordLength));
    header[29] = LanguageWindows1252;
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        const Field &field = d->fields.at(i);
        char *descriptor = header.data() + 32 + 32 * i;
        const QByteArray name = field.name.toLatin1();
        // Names longer than ten bytes are cut; the rest of the descriptor stays zero, which also
        // ends a shorter name.
        memcpy(descriptor, name.constData(), size_t(qMin<qsizetype>(name.size(), 10)));
        descriptor[11] = field.type;
        // The width is stored in one byte. Character fields never exceed 254 here and the other
        // types are 8, 10 or 11, so it always fits.
        descriptor[16] = char(quint8(field.length));
        descriptor[17] = 0;
    }
    header[headerLength - 1] = 0x0D;
    if (!StagedFile::writeFully(d->tableFile, header))
        return stop(FormatError::Kind::WriteFailed, target, d->tableFile.errorString());
    return true;
}

bool DBaseWriter::writeRow(const QVariantList &values)
{
    const QString &target = d->options.fileName;
    // A record starts as spaces, so a null or missing value leaves its slot blank. Values beyond
    // the last field are ignored.
    QByteArray record(d->recordLength, ' ');
    int at = 1;
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        const Field &field = d->fields.at(i);
        const QVariant value = i < values.size() ? values.at(i) : QVariant();
        char *slot = record.data() + at;
        at += field.length;
        if (value.isNull())
            continue;
        switch (field.type) {
        case 'N': {
            // Example: 12345 becomes "12345", right-aligned after six spaces in 11 characters; a
            // 12-digit number fails.
            const QByteArray digits = QByteArray::number(value.toLongLong());
            if (digits.size() > field.length)
                return stop(FormatError::Kind::WriteFailed, target,
                    QStringLiteral("the number %1 does not fit field %2").arg(QString::fromLatin1(digits), field.name));
            memcpy(slot + field.length - digits.size(), digits.constData(), size_t(digits.size()));
            break;
        }
        case 'D': {
            const QDate date = value.toDate();
            if (date.isValid()) {
                const QByteArray text = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
                memcpy(slot, text.constData(), 8);
            }
            break;
        }
        default: {
            const QString text = value.toString();
            if (text.isEmpty())
                break;
            qsizetype badAt = -1;
            std::optional<QByteArray> bytes = TextCodecs::encode(text, "windows-1252", &badAt);
            // Without replacement, the first character Windows-1252 cannot hold stops the export.
            // With it, the value is encoded with replacements and counted.
            if (!bytes && d->options.replaceUnencodable) {
                bytes = TextCodecs::encodeReplacing(text, "windows-1252", nullptr);
                ++d->replacedValues;
            }
            if (!bytes) {
                // A surrogate pair at badAt is quoted whole, so the message shows the full
                // character.
                return stop(FormatError::Kind::WriteFailed, target,
                    QStringLiteral("the value \"%1\" of field %2 holds the character \"%3\", which a dBase table in "
                                   "Windows-1252 cannot hold")
                        .arg(text.left(60), field.name, text.mid(badAt, text.at(badAt).isHighSurrogate() ? 2 : 1)));
            }
            if (field.type == 'C') {
                if (bytes->size() > field.length)
                    return stop(FormatError::Kind::WriteFailed, target,
                        QStringLiteral("the value \"%1\" is longer than field %2 (%3 characters)")
                            .arg(text.left(60), field.name)
                            .arg(field.length));
                memcpy(slot, bytes->constData(), size_t(bytes->size()));
                break;
            }
            // A memo ends at its first end-of-text byte, so the text itself must not hold one.
            QByteArray memo = *bytes;
            memo.replace('\x1A', ' ');
            memo.append("\x1A\x1A");
            // Example: a 1000-byte memo plus its two end bytes spans 2 blocks, padded to 1024
            // bytes. Its starting block number is right-aligned in the 10-byte slot, and nextBlock
            // then grows by 2.
            const QByteArray block = QByteArray::number(d->nextBlock);
            memcpy(slot + field.length - block.size(), block.constData(), size_t(block.size()));
            const qsizetype blocks = (memo.size() + MemoBlock - 1) / MemoBlock;
            memo.append(QByteArray(blocks * MemoBlock - memo.size(), '\0'));
            if (!StagedFile::writeFully(d->memoFile, memo))
                return stop(FormatError::Kind::WriteFailed, d->memos->targetPath(), d->memoFile.errorString());
            d->nextBlock += quint32(blocks);
            break;
        }
        }
    }
    // A record is appended only once all its fields are filled, and the count then grows by one.
    if (!StagedFile::writeFully(d->tableFile, record))
        return stop(FormatError::Kind::WriteFailed, target, d->tableFile.errorString());
    ++d->records;
    return true;
}

bool DBaseWriter::finish()
{
    const QString &target = d->options.fileName;
    if (!d->table)
        return stop(FormatError::Kind::WriteFailed, target, QStringLiteral("the export was not started"));
    // The day of the last update, from the program's clock, so that two exports of the same
    // records are the same file.
    const QDate today = Clock::today();
    // Header bytes 1 to 7 hold the year minus 1900, the month and the day, then the record count
    // in four little-endian bytes.
    char stamp[7];
    stamp[0] = char(today.year() - 1900);
    stamp[1] = char(today.month());
    stamp[2] = char(today.day());
    putLe32(stamp + 3, d->records);
    // The 0x1A byte follows the last record. The header is patched only after a flush, by seeking
    // back to byte 1.
    if (!StagedFile::writeFully(d->tableFile, "\x1A") || !StagedFile::flushFully(d->tableFile) || !d->tableFile.seek(1)
        || !StagedFile::writeFully(d->tableFile, QByteArrayView(stamp, 7)) || !StagedFile::flushFully(d->tableFile))
        return stop(FormatError::Kind::WriteFailed, target, d->tableFile.errorString());
    d->tableFile.close();
    if (d->memos) {
        char next[4];
        putLe32(next, d->nextBlock);
        // The memo header's first four bytes get nextBlock, which is one past the last block
        // written.
        if (!StagedFile::flushFully(d->memoFile) || !d->memoFile.seek(0)
            || !StagedFile::writeFully(d->memoFile, QByteArrayView(next, 4)) || !StagedFile::flushFully(d->memoFile))
            return stop(FormatError::Kind::WriteFailed, d->memos->targetPath(), d->memoFile.errorString());
        d->memoFile.close();
        // The memo file is committed before the table, and the notice is set only after both
        // commits succeed.
        if (!d->memos->commit())
            return stop(FormatError::Kind::WriteFailed, d->memos->targetPath(), d->memos->errorString());
    }
    if (!d->table->commit())
        return stop(FormatError::Kind::WriteFailed, target, d->table->errorString());
    m_notice = WriterText::replacedNotice(d->replacedValues);
    return true;
}
