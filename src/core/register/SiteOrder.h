#pragma once

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class Table;

// The order in which the sites are listed, checked one after another and exported: by Name as
// the user's language sorts words, letter case ignored, an accented letter beside its base letter
// (or where the language puts it: Danish Ø after Z, Polish Ł after L), digits compared as numbers
// ("Site 2" before "Site 10"), sites whose Names sort alike by row id.
//
// The store's own index orders by A to Z folding alone (other programs read and write the file
// through it, so it stays as it is); this order is what people read, and everything that shows or
// walks the sites one after another follows it.
//
// Sorting compares precomputed sort keys, so that a hundred thousand Names sort in a fraction of a
// second.
class SiteOrder
{
public:
    // The collation of `locale`. A locale without a language (C, POSIX: a service's or a
    // container's environment) sorts by the Unicode collation's root order, which every language
    // starts from, rather than by character codes, which would put every accented Name after Z.
    explicit SiteOrder(const QLocale &locale = QLocale().collation());

    QLocale locale() const { return m_collator.locale(); }

    // A site's place: its Name's sort key, then its row id.
    class Place
    {
    public:
        Place(QCollatorSortKey name, qint64 rowId) : m_name(std::move(name)), m_rowId(rowId) { }
        qint64 rowId() const { return m_rowId; }
        friend bool operator<(const Place &a, const Place &b)
        {
            const int byName = a.m_name.compare(b.m_name);
            return byName != 0 ? byName < 0 : a.m_rowId < b.m_rowId;
        }

    private:
        QCollatorSortKey m_name;
        qint64 m_rowId;
    };

    Place place(const QString &name, qint64 rowId) const { return Place(m_collator.sortKey(name), rowId); }

    // The positions in `names` (each with the row id at the same position of `rowIds`) in site
    // order. A null Name sorts as an empty one.
    QList<qsizetype> sortedPositions(const QList<QVariant> &names, const QList<qint64> &rowIds) const;

    // Every site of the register's table in site order: its row ids, and its Names beside them
    // when asked. One read of the Names.
    QList<qint64> sortedRowIds(const Table &table, QStringList *names = nullptr) const;

private:
    QCollator m_collator;
};
