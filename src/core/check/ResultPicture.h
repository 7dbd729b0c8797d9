#pragma once

// The result of a site's check, as the register stores it in ImageIndex and the site list shows it:
// two squares, the left one for the Minimum Required text and the right one for the Preferred HTML
// Code (green found, red not found, grey not looked for), or the words "Bad URL". The numbers are
// the stored values, which other programs read from the register: they never change.
enum class ResultPicture : int {
    NotChecked = 0, // grey, grey: no result yet, or the results were cleared
    NeitherFound = 1, // red, red
    BothFound = 2, // green, green
    OnlyPreferredFound = 3, // red, green
    OnlyMinimumFound = 4, // green, red
    BadUrl = 5, // "Bad URL": the answer was too short to be a page
    // The site has no Preferred HTML Code, so its right square stays grey. A page that could not be
    // fetched at all shows MinimumNotFound as well.
    MinimumNotFound = 6, // red, grey
    MinimumFound = 7, // green, grey
};

inline constexpr int ResultPictureCount = 8;

// The value stored in ImageIndex for `picture`.
constexpr int storedValue(ResultPicture picture)
{
    return static_cast<int>(picture);
}
