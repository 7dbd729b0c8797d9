/*
 * Puts a pixel into a coarse family, testing in order: fully transparent, exactly the background,
 * near grey, clearly red, clearly green, otherwise Other.
 */
#include "support/ColourFamily.h"

#include <algorithm>

ColourFamily familyOf(const QColor &colour, const QColor &background)
{
    if (colour.alpha() == 0)
        return ColourFamily::Transparent;
    if (background.isValid() && colour == background)
        return ColourFamily::Background;
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    // A spread of at most 12 counts as grey; for example, (100, 108, 104) has a spread of 8.
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 12)
        return ColourFamily::Grey;
    if (r > g + 60 && r > b + 60)
        return ColourFamily::Red;
    if (g > r + 40 && g > b + 40)
        return ColourFamily::Green;
    return ColourFamily::Other;
}
