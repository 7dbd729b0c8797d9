#pragma once

#include <QString>

// The check run's settings the user can change, kept in the user's settings file (an INI file in
// the user's configuration folder):
//
//     [CheckRun]
//     TransfersAtOnce=8
//     HistoryEntriesPerSite=365
//
// how many partner pages a run fetches at once, from 1 (one page after another) to 16; and how
// many check outcomes each site's history keeps, from 1 to 100000. A missing file, key or value
// that is not a whole number gives the default; a number out of range is brought to the nearest
// end.
namespace CheckRunSettings {

inline constexpr int DefaultTransfersAtOnce = 8;
inline constexpr int MostTransfersAtOnce = 16;

// The settings file: "settings.ini" in the program's folder under the user's configuration folder.
QString filePath();

int transfersAtOnce();

inline constexpr int DefaultHistoryEntriesPerSite = 365;
inline constexpr int MostHistoryEntriesPerSite = 100000;
int historyEntriesPerSite();

} // namespace CheckRunSettings
