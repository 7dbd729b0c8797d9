#pragma once

#include <QString>

// "a Word document", "an Excel workbook", "an XML file": the noun with the article English gives
// it when it is spoken. A first word in capitals is read letter by letter ("an SQL script",
// "a DIF file"); any other word by its first letter being a vowel.
QString withIndefiniteArticle(const QString &noun);
