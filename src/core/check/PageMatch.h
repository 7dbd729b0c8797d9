#pragma once

#include "core/check/ResultPicture.h"

#include <QString>

// The outcome of looking for a site's two check strings in its partner page.
struct MatchResult
{
    bool minimumFound = false; // the Minimum Required text occurs in the page
    bool preferredFound = false; // the Preferred HTML Code occurs in the page
    // NeitherFound, BothFound, OnlyPreferredFound, OnlyMinimumFound, MinimumNotFound or MinimumFound
    ResultPicture picture = ResultPicture::NotChecked;
};

// Looks for the minimum and the preferred string in a fetched page and chooses the result picture.
//
// The record "has a preferred code" when preferredSource is not empty, whatever it holds: a code
// made only of spaces, line breaks or a tag still counts, even when nothing of it is left to look
// for after normalisation (the site then gets NeitherFound or
// OnlyMinimumFound, never MinimumNotFound or MinimumFound).
//
// All three texts are lower-cased, so the comparison ignores case; CR and LF are removed from all
// of them, so a code typed over several lines matches the same code written on one line. With
// removeSpaces, every space (code 32 only: tabs stay) and every tag is removed as well, so a
// complete link is compared by its visible text alone. A string that ends up empty is never found.
//
// Pure: touches nothing but its arguments, so the check worker calls it on its own thread. The page
// is taken over and worked on in its own memory: a caller that moves it in makes no other copy of
// a page that may be tens of megabytes.
MatchResult matchPage(QString page, const QString &minimumSource, const QString &preferredSource, bool removeSpaces);

// Removes markup from a text: every "<" up to and including the first ">" after it, and every ">"
// that stands before a "<". A ">" after the last "<" stays (a<b>c>d gives ac>d, x>y<z>w gives xyw).
// A "<" that no ">" follows takes the rest of the text with it: it opens a tag that never ends.
// Runs in one pass, in time linear in the length of the text.
QString stripTags(const QString &text);
