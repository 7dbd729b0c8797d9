#pragma once

#include <QString>
#include <QStringList>

class Table;

// What the import does to the values of each row before the row is written.
namespace ImportValues {

// A text export guards values that a spreadsheet would take for a formula with an apostrophe in
// front; coming back in, the value loses that one apostrophe again. Only an apostrophe directly
// before "=", "+", "-" or "@" at the very start is removed, and only once.
QString withoutFormulaGuard(const QString &value);

// The fields whose stored values the prefix normalisation finishes, in the order it treats them.
const QStringList &normalisedFields();

// Finishes a row on `table` as the pass after the import finishes a stored site: of the fields in
// `written` (the fields the row has just been given), Minimum Required and then the page lose
// their prefixes. Fields the row did not give keep their values for the pass, which finishes
// every site once.
void finishWrittenFields(Table &table, const QStringList &written);

} // namespace ImportValues
