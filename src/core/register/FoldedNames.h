#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Site Names are unique whatever their letter case, in every script: "ÉTAT ZÉRO" and "état zéro"
// are one name, and so are "STRASSE" and "Straße". The store's own index folds only A to Z (other
// programs read and write the file through that index, so it stays as it is); this set folds the
// rest, so that a post can be checked before it reaches the store.
//
// folded() is the caseless form of a name: full case folding (ß becomes ss, final sigma σ),
// applied to the canonically decomposed text and composed again, so that an accented letter
// typed as one character or as a letter and a combining mark is the same letter.
namespace FoldedNames {
QString folded(const QString &name);
}

// How many names of the register fold to each caseless form. Adding, removing and looking up a
// name cost one hash operation each.
class FoldedNameSet
{
public:
    void clear() { m_counts.clear(); }
    void add(const QString &name);
    void remove(const QString &name);
    // How many of the names fold as `name` does.
    int count(const QString &name) const;
    // True when a name other than the record's own stored Name folds as `name` does. `ownName` is
    // the Name the record held before this change; null for a new record.
    bool heldByAnother(const QString &name, const QVariant &ownName) const;

private:
    QHash<QString, int> m_counts;
};
