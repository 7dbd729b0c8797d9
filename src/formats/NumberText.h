#pragma once

#include <QString>

// A number a table or a sheet keeps as a double, as an import reads it: a whole number without a
// fraction, any other with the fifteen significant digits a double holds; nothing for an infinity
// or for a value that is not a number.
QString numberText(double value);
