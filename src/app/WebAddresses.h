#pragma once

#include <QString>

// The web addresses the window may use besides the partner pages, read from the user's settings
// file (CheckRunSettings::filePath(), "settings.ini" in the user's configuration folder):
//
//     [Web]
//     LogoAddress=https://intranet.example/pellwick/logo.png
//     DemoPage=https://intranet.example/pellwick/tour.html
//     HomePage=https://intranet.example/pellwick/
//
// None is set unless the user sets it: the window then shows its own logo and nothing is
// downloaded at start, and "D" and the footer link open the installed help. Only http and https
// addresses are taken; anything else counts as not set. Read at each call.
namespace WebAddresses {

QString logo();
QString demoPage();
QString homePage();

} // namespace WebAddresses
