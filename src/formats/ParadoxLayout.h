#pragma once

#include "FormatError.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The checks a Paradox table (.db) and its memo file (.mb) get before the Paradox library is
// let near them. The library trusts every size, count and pointer it finds; these checks make
// sure that each one lies inside the file, so that a damaged or foreign file is refused with a
// message instead of being followed out of bounds.
namespace ParadoxLayout {

struct Field
{
    QByteArray name;
    int type = 0;
    int length = 0;
};

struct Table
{
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    quint32 recordCount = 0;
    int codePage = 0; // 0 when the table does not name one
    QList<Field> fields;
};

// False with `error` set when the table's header and block chain do not hold together.
bool checkTable(const QString &fileName, Table &table, FormatError &error);

// Where one memo's bytes lie in the .mb file, found from the 10-byte pointer at the end of the
// record's memo field. The memo file is read here, not by the library, which overruns a stack
// buffer while reading a memo file's header and reads a shared block's entries as signed bytes.
struct MemoPlace
{
    qint64 offset = 0;
    qint64 size = 0;
};

class MemoFile
{
public:
    // False with problem() set when the file is missing or its header is not a memo file's.
    bool open(const QString &path);
    QString path() const { return m_file.fileName(); }
    QString problem() const { return m_problem; }
    // Checks the pointer of a memo too long for its record against the block it names. False
    // with problem() set when anything disagrees.
    bool locate(const char *pointer, MemoPlace &place);
    // The bytes at a place that locate() gave.
    QByteArray read(const MemoPlace &place);

private:
    bool failWith(const QString &problem);
    QFile m_file;
    qint64 m_size = 0;
    QString m_problem;
};

} // namespace ParadoxLayout
