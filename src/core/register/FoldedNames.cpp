#include "core/register/FoldedNames.h"

// Qt folds letter by letter (one character to one); upper-casing applies the full mappings that
// grow a letter into several (ß to SS, ﬁ to FI), and folding that again gives the full caseless
// form. Case folding is only defined on decomposed text for accented capitals to meet their small
// letters; composing at the end keeps the keys short.
QString FoldedNames::folded(const QString &name)
{
    // Most Names are plain ASCII, whose caseless form is their small letters: the foldings and
    // normalisations below give the same at many times the cost.
    bool ascii = true;
    bool capitals = false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        capitals = capitals || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }
    if (ascii && !capitals)
        return name;
    if (ascii) {
        QString small = name;
        for (QChar &c : small) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + ('a' - 'A'));
        }
        return small;
    }
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    return decomposed.toCaseFolded().toUpper().toCaseFolded().normalized(QString::NormalizationForm_C);
}

void FoldedNameSet::add(const QString &name)
{
    ++m_counts[FoldedNames::folded(name)];
}

void FoldedNameSet::remove(const QString &name)
{
    const auto found = m_counts.find(FoldedNames::folded(name));
    if (found == m_counts.end())
        return;
    if (--found.value() <= 0)
        m_counts.erase(found);
}

int FoldedNameSet::count(const QString &name) const
{
    return m_counts.value(FoldedNames::folded(name), 0);
}

bool FoldedNameSet::heldByAnother(const QString &name, const QVariant &ownName) const
{
    const QString key = FoldedNames::folded(name);
    int holders = m_counts.value(key, 0);
    if (!ownName.isNull() && FoldedNames::folded(ownName.toString()) == key)
        --holders;
    return holders > 0;
}
