#include "ParadoxWriter.h"

#include "platform/Clock.h"
#include "platform/TextCodecs.h"

#include "FieldNames.h"
#include "PagedFile.h"
#include "ParadoxLayout.h"
#include "ParadoxStreams.h"
#include "StagedFile.h"
#include "WriterText.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using Kind = FormatError::Kind;

constexpr int MaxFields = 255;
constexpr int MaxTableNameLength = 260; // a Paradox 7 header keeps 261 bytes, with the closing NUL
constexpr int MaxAlphaLength = 255;
constexpr int ShortLength = 2;
constexpr int DateLength = 4;
// A memo field holds the memo's first bytes, then a 10-byte pointer into the memo file; only a
// memo longer than those first bytes goes to the .mb file. The library packs such memos into
// shared 4 KB blocks that index at most 64 of them and have room for 235 units of 16 bytes, and
// it does not check the index: with 50 bytes kept in the record every memo that reaches the file
// takes at least 4 units, so no block is asked to hold more than 58.
constexpr int MemoFieldLength = 60;
constexpr int MemoLeader = MemoFieldLength - 10;
constexpr qint64 MemoBlock = 4096;
// The library computes offsets into the memo file in an int.
constexpr qint64 MaxMemoFileBytes = 0x7FFF0000;
// The largest data block the library writes is 16 KB, of which its head takes 6 bytes.
constexpr int MaxRecordLength = 16 * 1024 - 6;
constexpr quint32 MaxFileBlocks = 65535; // the header counts blocks in 16 bits
constexpr int CodePage = 1252;
// Paradox counts days from 1 January of year 1; the library converts to and from the serial day
// number that starts 4713 BC.
constexpr long SerialDayOfYearOne = 1721425;
// A short integer keeps its lowest value for "no value". It is a short and not a long integer
// because the library reads a long field 8 bytes wide on 64-bit systems, so that an empty long
// field comes back from every reader built on it as -2147483648.
constexpr qint64 MinShort = -32767;
constexpr qint64 MaxShort = 32767;
constexpr long MaxDays = 2147483647;

// Where the header keeps the pointers the library fills with addresses of its own stack.
constexpr int TableNamePointerAt = 0x30;
constexpr int FieldInfoPointerAt = 0x34;
constexpr int VersionAt = 0x39;
constexpr int UpdateTimeAt = 0x60; // in the data header of version 4 on: seconds since 1970
constexpr int FieldInfoAt = 0x78; // after the common header and the data header of version 4 on
constexpr int FirstVersionWithDataHeader = 5;

struct Field
{
    QString name;
    int type = pxfAlpha;
    int length = 0;
    int offset = 0; // in the record
};

// The table's name in its header: the file's name, in characters any code page holds.
QByteArray tableName(const QString &target)
{
    QByteArray name;
    for (const QChar c : QFileInfo(target).fileName())
        name += c.unicode() > 0x20 && c.unicode() < 0x7F ? char(c.unicode()) : '_';
    return name.left(MaxTableNameLength);
}

QString badCharacter(const QString &text, qsizetype at)
{
    return text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1);
}

} // namespace

struct ParadoxWriter::State
{
    TargetOptions options;
    QList<Field> fields;
    int recordLength = 0;
    quint32 records = 0;
    quint32 maxRecords = 0;
    qint64 memoBytes = MemoBlock; // the memo file's header block
    std::unique_ptr<StagedFile> table;
    std::unique_ptr<StagedFile> memos;
    std::unique_ptr<PagedFile> tableFile;
    std::unique_ptr<PagedFile> memoFile;
    pxdoc_t *doc = nullptr;
    QByteArray record;
    QString libraryMessage; // the first error the library reported
    qsizetype replacedValues = 0;

    ~State() { drop(); }

    static void onLibraryError(pxdoc_t *, int level, const char *message, void *data)
    {
        auto *state = static_cast<State *>(data);
        if (state && level < PX_Warning && state->libraryMessage.isEmpty())
            state->libraryMessage = QString::fromLocal8Bit(message).trimmed();
    }

    QString memoPath() const
    {
        return memos ? memos->targetPath() : StagedFile::companionPath(options.fileName, QStringLiteral("mb"));
    }

    bool memoFailed() const { return memoFile && memoFile->failed(); }
    bool streamsFailed() const { return (tableFile && tableFile->failed()) || memoFailed(); }

    // Why the library or a file failed: the disk's refusal, the system's error or the library's.
    QString why(int error = 0) const
    {
        if (tableFile && tableFile->failed())
            return tableFile->errorString();
        if (memoFailed())
            return memoFile->errorString();
        if (error != 0)
            return QString::fromLocal8Bit(std::strerror(error));
        return libraryMessage.isEmpty() ? QStringLiteral("the Paradox library stopped") : libraryMessage;
    }

    void releaseDocument()
    {
        if (!doc)
            return;
        // The library frees neither the stream nor the header of a memo file it was handed open,
        // nor the memo file's object itself.
        if (pxblob_t *blob = doc->px_blob) {
            doc->free(doc, blob->mb_stream);
            doc->free(doc, blob->mb_head);
            doc->free(doc, blob->mb_name);
            doc->free(doc, blob->blocklist);
            doc->free(doc, blob);
            doc->px_blob = nullptr;
        }
        PX_delete(doc);
        doc = nullptr;
    }

    // A failed export leaves nothing behind, not even until the writer goes away.
    void drop()
    {
        releaseDocument();
        tableFile.reset();
        memoFile.reset();
        table.reset();
        memos.reset();
    }
};

ParadoxWriter::ParadoxWriter() : d(std::make_unique<State>())
{ }
ParadoxWriter::~ParadoxWriter() = default;

bool ParadoxWriter::stop(FormatError::Kind kind, const QString &fileName, const QString &what)
{
    d->drop();
    return fail(kind, fileName, what);
}

bool ParadoxWriter::begin(const TargetOptions &options)
{
    d->options = options;
    const QString &target = options.fileName;
    if (options.columns.isEmpty())
        return stop(Kind::WriteFailed, target, QStringLiteral("no columns to write"));
    if (options.columns.size() > MaxFields)
        return stop(Kind::TooLarge, target, QStringLiteral("a Paradox table holds at most %1 fields").arg(MaxFields));

    QStringList titles;
    for (const ExportColumn &column : options.columns)
        titles.append(column.title.isEmpty() ? column.field : column.title);
    const QStringList names = FieldNames::make(titles, FieldNames::paradox());

    bool anyMemo = false;
    for (qsizetype i = 0; i < options.columns.size(); ++i) {
        const ExportColumn &column = options.columns.at(i);
        Field field;
        field.name = names.at(i);
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            if (column.size > MaxAlphaLength) {
                field.type = pxfMemoBLOb;
                field.length = MemoFieldLength;
            } else {
                field.length = qMax(1, column.size);
            }
            break;
        case ExportColumn::Kind::Memo:
            field.type = pxfMemoBLOb;
            field.length = MemoFieldLength;
            break;
        case ExportColumn::Kind::Integer:
            field.type = pxfShort;
            field.length = ShortLength;
            break;
        case ExportColumn::Kind::Date:
            field.type = pxfDate;
            field.length = DateLength;
            break;
        }
        anyMemo = anyMemo || field.type == pxfMemoBLOb;
        field.offset = d->recordLength;
        d->recordLength += field.length;
        d->fields.append(field);
    }
    if (d->recordLength > MaxRecordLength)
        return stop(Kind::TooLarge, target,
            QStringLiteral("the fields need %1 bytes a record, more than the %2 a Paradox table holds")
                .arg(d->recordLength)
                .arg(MaxRecordLength));
    d->record.resize(d->recordLength);
    return createTable() && (!anyMemo || createMemoFile());
}

// A staged file for `path`, opened for the library to create its file in; null, with the export
// stopped and the file named, when it cannot be made.
std::FILE *ParadoxWriter::createStaged(std::unique_ptr<StagedFile> &staged, const QString &path)
{
    staged = std::make_unique<StagedFile>(path);
    if (!staged->prepare()) {
        stop(Kind::CannotOpen, path, QStringLiteral("cannot be created in its folder (%1)").arg(staged->errorString()));
        return nullptr;
    }
    std::FILE *creating = std::fopen(QFile::encodeName(staged->stagingPath()).constData(), "w+b");
    if (!creating)
        stop(Kind::CannotOpen, path, QStringLiteral("cannot be created in its folder (%1)").arg(d->why(errno)));
    return creating;
}

bool ParadoxWriter::createTable()
{
    const QString &target = d->options.fileName;
    std::FILE *creating = createStaged(d->table, target);
    if (!creating)
        return false;

    d->doc = PX_new3(&State::onLibraryError, ParadoxStreams::zeroedAlloc, ParadoxStreams::zeroedRealloc,
        ParadoxStreams::zeroedFree, d.get());
    if (!d->doc) {
        std::fclose(creating);
        return stop(Kind::WriteFailed, target, QStringLiteral("the Paradox library could not start"));
    }
    // The library keeps the field list and frees it with the table, so it is allocated its way.
    const int count = int(d->fields.size());
    auto *fields = static_cast<pxfield_t *>(d->doc->malloc(d->doc, sizeof(pxfield_t) * size_t(count), "field list"));
    if (!fields) {
        std::fclose(creating);
        return stop(Kind::WriteFailed, target, QStringLiteral("out of memory"));
    }
    for (int i = 0; i < count; ++i) {
        const Field &field = d->fields.at(i);
        fields[i].px_fname = PX_strdup(d->doc, field.name.toLatin1().constData());
        fields[i].px_ftype = char(field.type);
        fields[i].px_flen = field.length;
        fields[i].px_fdc = 0;
    }
    errno = 0;
    const bool created = PX_create_fp(d->doc, fields, count, creating, pxfFileTypNonIndexDB) >= 0;
    int error = errno;
    if (!created && !d->doc->px_head) {
        // Until the table has its header the field list is still ours.
        for (int i = 0; i < count; ++i)
            d->doc->free(d->doc, fields[i].px_fname);
        d->doc->free(d->doc, fields);
    }
    if (!ParadoxStreams::closeCreated(creating, &error) || !created)
        return stop(Kind::WriteFailed, target, QStringLiteral("cannot be written (%1)").arg(d->why(error)));
    d->tableFile = std::make_unique<PagedFile>();
    if (!d->tableFile->open(d->table->stagingPath()))
        return stop(Kind::WriteFailed, target, QStringLiteral("cannot be written (%1)").arg(d->why()));
    ParadoxStreams::putTableBehind(d->doc, d->tableFile.get());

    // The code page names what writeRow() encodes; the library is given bytes, not text, because
    // its own conversion copies as many bytes as the value had before conversion and empties a
    // value it cannot convert without a word.
    QByteArray name = tableName(target);
    if (PX_set_value(d->doc, "codepage", float(CodePage)) < 0 || PX_set_tablename(d->doc, name.constData()) < 0
        || d->streamsFailed())
        return stop(Kind::WriteFailed, target, QStringLiteral("cannot be written (%1)").arg(d->why()));
    const int blockBytes = d->doc->px_head->px_maxtablesize * 1024 - 6;
    d->maxRecords = MaxFileBlocks * quint32(blockBytes / d->recordLength);
    return true;
}

bool ParadoxWriter::createMemoFile()
{
    const QString memoPath = d->memoPath();
    std::FILE *creating = createStaged(d->memos, memoPath);
    if (!creating)
        return false;
    errno = 0;
    pxblob_t *blob = PX_new_blob(d->doc);
    const bool created = blob && PX_create_blob_fp(blob, creating) >= 0;
    int error = errno;
    if (!ParadoxStreams::closeCreated(creating, &error) || !created)
        return stop(Kind::WriteFailed, memoPath, QStringLiteral("cannot be written (%1)").arg(d->why(error)));
    d->memoFile = std::make_unique<PagedFile>();
    if (!d->memoFile->open(d->memos->stagingPath()))
        return stop(Kind::WriteFailed, memoPath, QStringLiteral("cannot be written (%1)").arg(d->why()));
    ParadoxStreams::putMemosBehind(blob, d->memoFile.get());
    return true;
}

bool ParadoxWriter::writeRow(const QVariantList &values)
{
    const QString &target = d->options.fileName;
    if (m_error)
        return false;
    if (!d->doc)
        return stop(Kind::WriteFailed, target, QStringLiteral("the export was not started"));
    if (d->records >= d->maxRecords)
        return stop(Kind::TooLarge, target,
            QStringLiteral("a Paradox table holds at most %1 records of %2 bytes")
                .arg(d->maxRecords)
                .arg(d->recordLength));

    std::memset(d->record.data(), 0, size_t(d->record.size()));
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        const Field &field = d->fields.at(i);
        const QVariant value = i < values.size() ? values.at(i) : QVariant();
        char *slot = d->record.data() + field.offset;
        if (value.isNull())
            continue; // a field of zeros holds no value
        switch (field.type) {
        case pxfAlpha:
            if (!putText(int(i), value, slot))
                return false;
            break;
        case pxfMemoBLOb:
            if (!putMemo(int(i), value, slot))
                return false;
            break;
        case pxfShort: {
            bool isNumber = false;
            const qlonglong number = value.toLongLong(&isNumber);
            if (!isNumber || number < MinShort || number > MaxShort)
                return stop(Kind::WriteFailed, target,
                    QStringLiteral("the number %1 does not fit field %2").arg(value.toString(), field.name));
            PX_put_data_short(d->doc, slot, field.length, short(number));
            break;
        }
        case pxfDate: {
            const QDate date = value.toDate();
            if (!date.isValid())
                break;
            const long days = PX_GregorianToSdn(date.year(), date.month(), date.day()) - SerialDayOfYearOne;
            if (days < 1 || days > MaxDays)
                return stop(Kind::WriteFailed, target,
                    QStringLiteral("the date %1 of field %2 lies outside the dates a Paradox table holds")
                        .arg(date.toString(Qt::ISODate), field.name));
            PX_put_data_long(d->doc, slot, field.length, int(days));
            break;
        }
        default:
            break;
        }
    }
    errno = 0;
    if (PX_put_record(d->doc, d->record.data()) < 0 || !d->libraryMessage.isEmpty() || d->streamsFailed()) {
        const int error = errno;
        const bool memoFailed = d->memoFailed();
        return stop(Kind::WriteFailed, memoFailed ? d->memoPath() : target,
            QStringLiteral("cannot be written (%1)").arg(d->why(error)));
    }
    ++d->records;
    return true;
}

// The value as the table keeps it, in Windows-1252; empty, with the export stopped and the
// character named, when the code page cannot hold it (unless the user chose a '?' for such
// characters).
std::optional<QByteArray> ParadoxWriter::encoded(int field, const QString &text)
{
    qsizetype badAt = -1;
    std::optional<QByteArray> bytes = TextCodecs::encode(text, "windows-1252", &badAt);
    if (!bytes && d->options.replaceUnencodable) {
        bytes = TextCodecs::encodeReplacing(text, "windows-1252", nullptr);
        ++d->replacedValues;
    }
    if (!bytes)
        stop(Kind::WriteFailed, d->options.fileName,
            QStringLiteral("the value \"%1\" of field %2 holds the character \"%3\", which a Paradox table in "
                           "Windows-1252 cannot hold")
                .arg(text.left(60), d->fields.at(field).name, badCharacter(text, badAt)));
    return bytes;
}

bool ParadoxWriter::putText(int field, const QVariant &value, char *slot)
{
    const Field &f = d->fields.at(field);
    const QString &target = d->options.fileName;
    const QString text = value.toString();
    if (text.isEmpty())
        return true;
    std::optional<QByteArray> bytes = encoded(field, text);
    if (!bytes)
        return false;
    // An alpha field ends at its first NUL, so a value holding one would come back cut.
    if (bytes->contains('\0'))
        return stop(Kind::WriteFailed, target,
            QStringLiteral(
                "the value \"%1\" of field %2 holds a NUL character, which a Paradox alpha field cannot hold")
                .arg(text.left(60).remove(QChar(0)), f.name));
    if (bytes->size() > f.length)
        return stop(Kind::WriteFailed, target,
            QStringLiteral("the value \"%1\" is longer than field %2 (%3 characters)")
                .arg(text.left(60), f.name)
                .arg(f.length));
    PX_put_data_alpha(d->doc, slot, f.length, bytes->data());
    return true;
}

bool ParadoxWriter::putMemo(int field, const QVariant &value, char *slot)
{
    const Field &f = d->fields.at(field);
    const QString text = value.toString();
    if (text.isEmpty())
        return true;
    std::optional<QByteArray> bytes = encoded(field, text);
    if (!bytes)
        return false;
    if (bytes->size() > MemoLeader) {
        // At most the memo's own blocks, or a share of a block with others.
        d->memoBytes += bytes->size() + MemoBlock;
        if (d->memoBytes > MaxMemoFileBytes)
            return stop(Kind::TooLarge, d->memoPath(),
                QStringLiteral("the memos do not fit the 2 GB a Paradox memo file holds"));
    }
    if (PX_put_data_blob(d->doc, slot, f.length, bytes->data(), int(bytes->size())) < 0 || d->streamsFailed())
        return stop(Kind::WriteFailed, d->memoPath(), QStringLiteral("cannot be written (%1)").arg(d->why()));
    return true;
}

// Completes the table file after the library is done with it: the header's pointers become
// offsets from the header's start, then the file goes to the disk.
bool ParadoxWriter::finishTable()
{
    const QString &target = d->options.fileName;
    PagedFile &file = *d->tableFile;
    const int count = int(d->fields.size());
    // The library fills these with the address its header had on the stack (a value readers
    // ignore), which would make every export of the same rows differ. Written as offsets from the
    // header's start they say the same and stay the same. The time of the last update, which the
    // library takes from the system, comes from the program's clock for the same reason.
    const int pointersAt = FieldInfoAt + 2 * count;
    QByteArray head(pointersAt + 4 + 4 * count, '\0');
    if (!file.seek(0) || file.read(head.data(), head.size()) != head.size())
        return stop(Kind::WriteFailed, target, QStringLiteral("cannot be written (%1)").arg(d->why()));
    if (quint8(head.at(VersionAt)) >= FirstVersionWithDataHeader) {
        char *bytes = head.data();
        const quint32 base = qFromLittleEndian<quint32>(bytes + FieldInfoPointerAt) - FieldInfoAt;
        const auto rebase
            = [&](int at) { qToLittleEndian<quint32>(qFromLittleEndian<quint32>(bytes + at) - base, bytes + at); };
        rebase(TableNamePointerAt);
        rebase(FieldInfoPointerAt);
        for (int i = 0; i <= count; ++i)
            rebase(pointersAt + 4 * i);
        qToLittleEndian<quint32>(quint32(Clock::now().toSecsSinceEpoch()), bytes + UpdateTimeAt);
    }
    if (!file.seek(0) || file.write(head.constData(), head.size()) != head.size() || !file.close())
        return stop(Kind::WriteFailed, target, QStringLiteral("cannot be written (%1)").arg(d->why()));
    return true;
}

bool ParadoxWriter::finish()
{
    const QString &target = d->options.fileName;
    if (m_error)
        return false;
    if (!d->doc)
        return stop(Kind::WriteFailed, target, QStringLiteral("the export was not started"));
    // Every record went to the file as it came, with the header; the library holds nothing back.
    d->releaseDocument();
    if (!finishTable())
        return false;
    if (d->memoFile) {
        // The library leaves the last block of the memo file short; readers expect whole blocks.
        PagedFile &memos = *d->memoFile;
        const QByteArray padding((MemoBlock - memos.size() % MemoBlock) % MemoBlock, '\0');
        if (!memos.seek(memos.size()) || memos.write(padding.constData(), padding.size()) != padding.size()
            || !memos.close())
            return stop(Kind::WriteFailed, d->memoPath(), QStringLiteral("cannot be written (%1)").arg(d->why()));
    }
    // The table gets the checks an import gives it before it is let out.
    ParadoxLayout::Table layout;
    FormatError problem;
    if (!ParadoxLayout::checkTable(d->table->stagingPath(), layout, problem) || layout.recordCount != d->records
        || layout.codePage != CodePage)
        return stop(
            Kind::WriteFailed, target, QStringLiteral("the Paradox library wrote a table that does not hold together"));
    if (d->memos && !d->memos->commit())
        return stop(Kind::WriteFailed, d->memoPath(), d->memos->errorString());
    if (!d->table->commit())
        return stop(Kind::WriteFailed, target, d->table->errorString());
    m_notice = WriterText::replacedNotice(d->replacedValues);
    return true;
}
