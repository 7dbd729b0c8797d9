#pragma once

#include <QString>

// A partner page and the Minimum Required string are kept without a leading "http://www.",
// "http://" or "www.": a check puts "http://www." in front of the stored page itself, and the
// Minimum Required string is looked for anywhere in the page, where a scheme would only get in
// the way.
//
// The three prefixes are tried in that order, each ignoring letter case and each removed at most
// once, only at the very start of the value; each sees what the one before it left. So
// "http://www.www.example.com" loses "http://www." and then "www.", while "www.www.example.com"
// only loses one "www.". The rest of the value keeps its case. "https://" is not removed.
QString normalisePrefix(const QString &value);
