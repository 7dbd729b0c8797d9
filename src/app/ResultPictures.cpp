/*
 * Paints the list's result pictures and standing marks into transparent ARGB32 images.
 * makeResultImage looks up, per stored value, a pair of Marks in a fixed table, and drawSquare
 * shades each square pixel by pixel with a diagonal gradient; BadUrl is instead spelt by drawText
 * from the built-in glyphs, centred in the picture. makeStandingImage uses an antialiasing
 * QPainter for a radially lit dot with a tick or a bar. The list builders call these once per
 * value in order, so a picture's position in its list is the value it shows.
 */
#include "app/ResultPictures.h"

#include "core/check/LinkQuality.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The colour a square takes: NoResult grey, NotFound red, Found green, as shadeOf picks.
enum class Mark { NoResult, NotFound, Found };

// light and dark are the two ends of the square's gradient, edge its outline colour.
struct Shade
{
    QColor light;
    QColor dark;
    QColor edge;
};

Shade shadeOf(Mark mark)
{
    switch (mark) {
    case Mark::Found:
        return {QColor(190, 255, 170), QColor(20, 130, 20), QColor(0, 85, 0)};
    case Mark::NotFound:
        return {QColor(255, 185, 175), QColor(190, 20, 10), QColor(120, 0, 0)};
    case Mark::NoResult:
        break;
    }
    return {QColor(245, 245, 245), QColor(150, 150, 150), QColor(105, 105, 105)};
}

// Linear blend per channel, rounded to nearest, for t from 0 to 1; from 190 to 20 at t 0.5 gives
// int(190 - 85 + 0.5) = 105. Alpha stays opaque.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The left square covers x 1 to 15 and the right x 23 to 37, both y 1 to 14, inside the 40 x 16
// picture.
constexpr int SquareWidth = 15;
constexpr int SquareHeight = 14;
constexpr int SquareTop = 1;
constexpr int LeftSquareX = 1;
constexpr int RightSquareX = 23;

// A square lit from its top-left corner: light there, dark at the bottom-right, with a darker
// outline whose corners are left off so that the square looks slightly rounded.
void drawSquare(QImage &image, int left, Mark mark)
{
    const Shade shade = shadeOf(mark);
    // span is the largest dx + dy, 14 + 13 = 27, so t would run from 0 at the top-left to 1 at the
    // bottom-right; those corners stay transparent, so the filled interior goes from 2/27 to
    // 25/27.
    const double span = (SquareWidth - 1) + (SquareHeight - 1);
    for (int dy = 0; dy < SquareHeight; ++dy) {
        for (int dx = 0; dx < SquareWidth; ++dx) {
            const bool onEdgeX = dx == 0 || dx == SquareWidth - 1;
            const bool onEdgeY = dy == 0 || dy == SquareHeight - 1;
            if (onEdgeX && onEdgeY)
                continue; // the rounded corner stays transparent
            const QColor colour = (onEdgeX || onEdgeY) ? shade.edge : mix(shade.light, shade.dark, (dx + dy) / span);
            image.setPixelColor(left + dx, SquareTop + dy, colour);
        }
    }
}

// A small pixel font with just the letters of "Bad URL": 7 rows high, '#' marks a pixel. Drawn
// from our own glyphs so that the picture does not depend on the fonts of the system.
struct Glyph
{
    char letter;
    std::array<std::string_view, 7> rows;
};

// Every glyph has seven rows, and drawText takes the height from the first glyph; a glyph's width
// is the length of its rows, 4 or 5 here.
constexpr std::array<Glyph, 6> Glyphs{{
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'a', {"....", "....", ".##.", "...#", ".###", "#..#", ".###"}},
    {'d', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'L', {"#...", "#...", "#...", "#...", "#...", "#...", "####"}},
}};

constexpr int LetterGap = 1;
constexpr int SpaceWidth = 3;

const Glyph *glyphFor(char letter)
{
    const auto found
        = std::find_if(Glyphs.begin(), Glyphs.end(), [letter](const Glyph &g) { return g.letter == letter; });
    return found == Glyphs.end() ? nullptr : &*found;
}

// Glyph widths plus a one-pixel gap between two adjacent known letters; any other character is a
// 3-pixel space with no gap beside it. "Bad URL": 5+1+4+1+4 = 15, space 3, 5+1+5+1+4 = 16, total
// 34.
int textWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph *glyph = glyphFor(text[i]);
        width += glyph ? int(glyph->rows[0].size()) : SpaceWidth;
        if (i + 1 < text.size() && glyph && glyphFor(text[i + 1]))
            width += LetterGap;
    }
    return width;
}

void drawText(QImage &image, std::string_view text, const QColor &colour)
{
    const int glyphHeight = int(Glyphs[0].rows.size());
    // Centred with integer division: for "Bad URL" x starts at (40 - 34) / 2 = 3 and the top at
    // (16 - 7) / 2 = 4, so the letters fill rows 4 to 10.
    int x = (image.width() - textWidth(text)) / 2;
    const int top = (image.height() - glyphHeight) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph *glyph = glyphFor(text[i]);
        if (!glyph) {
            x += SpaceWidth;
            continue;
        }
        for (int row = 0; row < glyphHeight; ++row) {
            const std::string_view pixels = glyph->rows[std::size_t(row)];
            for (std::size_t column = 0; column < pixels.size(); ++column) {
                if (pixels[column] == '#')
                    image.setPixelColor(x + int(column), top + row, colour);
            }
        }
        x += int(glyph->rows[0].size());
        // Must follow the same gap rule as textWidth, or the centring computed above is off.
        if (i + 1 < text.size() && glyphFor(text[i + 1]))
            x += LetterGap;
    }
}

struct Pair
{
    Mark minimum;
    Mark preferred;
};

} // namespace

QImage makeResultImage(int resultImage)
{
    QImage image(ResultPictureWidth, ResultPictureHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);

    // One entry per stored value, in value order; minimum is drawn as the left square, preferred
    // as the right.
    constexpr std::array<Pair, ResultPictureCount> squares{{
        {Mark::NoResult, Mark::NoResult}, // NotChecked
        {Mark::NotFound, Mark::NotFound}, // NeitherFound
        {Mark::Found, Mark::Found}, // BothFound
        {Mark::NotFound, Mark::Found}, // OnlyPreferredFound
        {Mark::Found, Mark::NotFound}, // OnlyMinimumFound
        {Mark::NoResult, Mark::NoResult}, // BadUrl: drawn as text below
        {Mark::NotFound, Mark::NoResult}, // MinimumNotFound
        {Mark::Found, Mark::NoResult}, // MinimumFound
    }};

    // BadUrl is tested first because its table row is only a placeholder; a value outside 0 to
    // ResultPictureCount - 1 gets no drawing and stays transparent.
    if (resultImage == storedValue(ResultPicture::BadUrl)) {
        drawText(image, "Bad URL", QColor(215, 0, 0));
    } else if (resultImage >= 0 && resultImage < ResultPictureCount) {
        const Pair &pair = squares[std::size_t(resultImage)];
        drawSquare(image, LeftSquareX, pair.minimum);
        drawSquare(image, RightSquareX, pair.preferred);
    }
    return image;
}

QList<QPixmap> makeResultPictures()
{
    QList<QPixmap> pictures;
    pictures.reserve(ResultPictureCount);
    // Value i lands at index i, which is how the list finds a picture for a stored value.
    for (int value = 0; value < ResultPictureCount; ++value)
        pictures.append(QPixmap::fromImage(makeResultImage(value)));
    return pictures;
}

QImage makeStandingImage(int standing)
{
    QImage image(StandingMarkSize, StandingMarkSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    Shade shade;
    switch (standing) {
    case int(LinkStanding::Counts):
        shade = shadeOf(Mark::Found);
        break;
    case int(LinkStanding::DoesNotCount):
        // DoesNotCount has no Mark of its own, so its amber shade is written here.
        shade = {QColor(255, 225, 140), QColor(225, 135, 0), QColor(130, 70, 0)};
        break;
    case int(LinkStanding::NotJudged):
        shade = shadeOf(Mark::NoResult);
        break;
    // Any other value returns the transparent image before a painter is opened.
    default:
        return image;
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lit from the top left, like the squares.
    QRadialGradient light(QPointF(4.0, 3.5), 9.0);
    light.setColorAt(0, shade.light);
    light.setColorAt(1, shade.dark);
    painter.setBrush(light);
    painter.setPen(QPen(shade.edge, 1.0));
    // Inset by half a pixel so the one-pixel outline lies inside the 12 x 12 image instead of
    // being clipped at its edges.
    painter.drawEllipse(QRectF(0.5, 0.5, StandingMarkSize - 1.0, StandingMarkSize - 1.0));

    QPen sign(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(sign);
    painter.setBrush(Qt::NoBrush);
    if (standing == int(LinkStanding::Counts)) {
        QPainterPath tick;
        tick.moveTo(3.3, 6.2);
        tick.lineTo(5.2, 8.2);
        tick.lineTo(8.8, 3.9);
        painter.drawPath(tick);
    } else if (standing == int(LinkStanding::DoesNotCount)) {
        // Two whole rows of pixels, sharp in the middle of the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(3.0, 5.0, 6.0, 2.0));
    }
    return image;
}

QList<QPixmap> makeStandingMarks()
{
    QList<QPixmap> marks;
    // Marks are appended in this order, so each mark's index in the list is its position here.
    for (const LinkStanding standing : {LinkStanding::NotJudged, LinkStanding::Counts, LinkStanding::DoesNotCount})
        marks.append(QPixmap::fromImage(makeStandingImage(int(standing))));
    return marks;
}
