#pragma once

#include <QString>

namespace DefaultStrings {

// The default Minimum Required that Set Defaults saved in `workDir` ("short.txt"); a null string
// when none was saved, the file cannot be read or its first line is empty.
QString savedMinimumRequired(const QString &workDir);

} // namespace DefaultStrings
