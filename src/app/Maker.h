#pragma once

#include <QString>

// The maker's web site: home of the demonstration page, the logo shown under the commands and
// the footer link. Every address of the maker is made from this one value. The host lies under
// the reserved ".example" domain, so it can never lead to somebody else's site.
namespace Maker {

inline const QString WebSite = QStringLiteral("http://www.harrowby.example");

// The site's home page, the demonstration page and the logo picture.
inline QString homePage() { return WebSite + QLatin1Char('/'); }
inline QString demoPage() { return WebSite + QStringLiteral("/demoindex.htm"); }
inline QString logoPicture() { return WebSite + QStringLiteral("/images/pellwick_logo.jpg"); }

} // namespace Maker
