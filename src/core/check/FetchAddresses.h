#pragma once

#include <QString>

// The addresses a check asks for a partner page stored in the register, in the order tried.
//
// The register keeps a page without a leading "http://www.", "http://" or "www." (the prefix
// normalisation), so a stored page without a scheme is fetched as "http://www." followed by it,
// as always. Many hosts have no "www." form, though: when that name does not resolve or no
// connection can be made to it, the page is fetched once more as "http://" followed by it, and
// that answer is the result. No other failure (an error status, a time-out, a broken answer)
// leads to the second address.
//
// A stored page that starts with a scheme of its own ("https://partner.example/links") is fetched
// exactly as written, and nothing else is tried.
struct FetchAddresses
{
    QString first;
    QString fallback; // empty: nothing is tried after the first
};

// Whether the address starts with a scheme: letters, digits, "+", "-" or "." after a first
// letter, then "://". "partner.example:8080/links" has none.
bool startsWithScheme(const QString &address);

FetchAddresses fetchAddressesFor(const QString &storedPage);
