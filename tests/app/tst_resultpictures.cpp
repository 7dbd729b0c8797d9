/*
 * Checks, pixel by pixel, the pictures that makeResultImage and makeStandingImage draw. It sorts
 * each pixel with familyOf into a colour family such as Red, Green, Grey or Transparent. A result
 * picture is 40 by 16, with two shaded squares whose colours follow the value; value 5 draws red
 * letters instead. A standing mark is a 12 by 12 dot, told apart by its hue and by the shape of a
 * white sign. Both makers return a fully transparent picture for values outside their range.
 * makeResultPictures and makeStandingMarks must return pixmaps identical to the images, one per
 * value, in value order.
 */
#include "app/ResultPictures.h"
#include "core/check/LinkQuality.h"
#include "harness/TestMain.h"
#include "support/ColourFamily.h"

#include <QColor>
#include <QtAlgorithms>
#include <QTest>

#include <cstdlib>

using Family = ColourFamily;

namespace {

// The square areas of a picture: columns 1-15 and 23-37, rows 1-14.
constexpr int SquareTop = 1;
// SquareBottom is inclusive, so each square has 14 rows (1 to 14), leaving row 0 and row 15 as a
// transparent frame.
constexpr int SquareBottom = 14;
constexpr int LeftSquare = 1;
constexpr int RightSquare = 23;
constexpr int SquareWidth = 15;

// Columns are end-exclusive: the left square covers 1 to 15 and the right covers 23 to 37. For
// example, (16, 7) lies in the gap and returns false, (37, 7) returns true, and (38, 7) returns
// false.
bool insideSquare(int x, int y)
{
    const bool inRows = y >= SquareTop && y <= SquareBottom;
    const bool inLeft = x >= LeftSquare && x < LeftSquare + SquareWidth;
    const bool inRight = x >= RightSquare && x < RightSquare + SquareWidth;
    return inRows && (inLeft || inRight);
}

} // namespace

class TestResultPictures : public QObject
{
    Q_OBJECT

private slots:
    void squares_data();
    void squares();
    void badUrlIsRedTextWithoutSquares();
    void valuesOutsideTheRangeAreBlank();
    void pixmapsMatchImages();
    void standingMarks_data();
    void standingMarks();
    void standingMarksTellApartByShape();
    void standingValuesOutsideTheRangeAreBlank();
};

// Each row gives a value and the families expected for its left and right squares. Value 5 is left
// out because it draws letters, not squares; badUrlIsRedTextWithoutSquares checks it.
void TestResultPictures::squares_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<Family>("left");
    QTest::addColumn<Family>("right");

    QTest::newRow("0 no result") << 0 << Family::Grey << Family::Grey;
    QTest::newRow("1 neither found") << 1 << Family::Red << Family::Red;
    QTest::newRow("2 both found") << 2 << Family::Green << Family::Green;
    QTest::newRow("3 preferred only") << 3 << Family::Red << Family::Green;
    QTest::newRow("4 minimum only") << 4 << Family::Green << Family::Red;
    QTest::newRow("6 minimum missing, no preferred") << 6 << Family::Red << Family::Grey;
    QTest::newRow("7 minimum found, no preferred") << 7 << Family::Green << Family::Grey;
}

void TestResultPictures::squares()
{
    QFETCH(int, value);
    QFETCH(Family, left);
    QFETCH(Family, right);

    const QImage image = makeResultImage(value);
    QCOMPARE(image.size(), QSize(40, 16));
    QVERIFY(image.hasAlphaChannel());

    // The middle of each square has its colour.
    QCOMPARE(familyOf(image.pixelColor(8, 7)), left);
    QCOMPARE(familyOf(image.pixelColor(30, 7)), right);

    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Family family = familyOf(image.pixelColor(x, y));
            // Outside the squares means the one-pixel frame and the gap columns 16 to 22, and all
            // of it must be fully transparent.
            if (!insideSquare(x, y)) {
                QVERIFY2(
                    family == Family::Transparent, qPrintable(QString("pixel %1,%2 is not transparent").arg(x).arg(y)));
            } else if (family != Family::Transparent) {
                // Every painted pixel of a square, shading and outline included, stays in its colour.
                QVERIFY2(family == (x < 20 ? left : right), qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    // Nearly all of each square is painted (at most the four corner pixels are left out).
    for (int squareLeft : {LeftSquare, RightSquare}) {
        int painted = 0;
        for (int y = SquareTop; y <= SquareBottom; ++y) {
            for (int x = squareLeft; x < squareLeft + SquareWidth; ++x)
                painted += image.pixelColor(x, y).alpha() == 255 ? 1 : 0;
        }
        // A square has 15 * 14 = 210 pixels. Only fully opaque pixels are counted, so a rounded
        // corner may leave up to four pixels short, down to 206.
        QVERIFY2(painted >= 15 * 14 - 4, qPrintable(QString::number(painted)));
    }

    // Shaded from light at the top left to dark at the bottom right.
    for (int squareLeft : {LeftSquare, RightSquare}) {
        // The light sample is two pixels in from the top left and the dark one three in from the
        // bottom right, both clear of the outline. QColor lightness runs from 0 to 255.
        const QColor light = image.pixelColor(squareLeft + 2, SquareTop + 2);
        const QColor dark = image.pixelColor(squareLeft + SquareWidth - 3, SquareBottom - 2);
        QVERIFY(light.lightness() > dark.lightness() + 40);
    }
}

void TestResultPictures::badUrlIsRedTextWithoutSquares()
{
    // Value 5 is the only one in 0 to 7 that draws text.
    const QImage image = makeResultImage(5);
    QCOMPARE(image.size(), QSize(40, 16));

    int red = 0;
    int redLeft = 0;
    int redBetweenSquares = 0;
    int redRight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Family family = familyOf(image.pixelColor(x, y));
            if (family == Family::Transparent)
                continue;
            QVERIFY2(family == Family::Red, qPrintable(QString("pixel %1,%2 is not red").arg(x).arg(y)));
            ++red;
            redLeft += x < 10 ? 1 : 0;
            // Columns 16 to 22 form the gap between the squares, so red pixels there can only come
            // from letters.
            redBetweenSquares += (x > 15 && x < 23) ? 1 : 0;
            redRight += x >= 30 ? 1 : 0;
        }
    }
    // Letters run across the whole picture, also where squares would leave a gap; the squares'
    // places are mostly empty.
    QVERIFY(redLeft > 5);
    QVERIFY(redBetweenSquares > 5);
    QVERIFY(redRight > 5);
    QVERIFY(red > 40);
    // There must be fewer than 210 red pixels, the size of one full square, so the letters cannot
    // hide a painted square.
    QVERIFY(red < 15 * 14);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(39, 15).alpha(), 0);
}

void TestResultPictures::valuesOutsideTheRangeAreBlank()
{
    // -1 sits just below the range, 8 just past the last valid value 7, and 100 far outside.
    for (int value : {-1, 8, 100}) {
        const QImage image = makeResultImage(value);
        QCOMPARE(image.size(), QSize(40, 16));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
    }
}

void TestResultPictures::pixmapsMatchImages()
{
    const QList<QPixmap> pictures = makeResultPictures();
    // There is one pixmap per result value, so each index doubles as the value passed to
    // makeResultImage.
    QCOMPARE(pictures.size(), 8);
    for (int value = 0; value < pictures.size(); ++value) {
        QCOMPARE(pictures.at(value).size(), QSize(40, 16));
        // Both sides are converted to ARGB32 so the comparison looks at pixel data, not at the
        // pixmap's native format.
        QCOMPARE(pictures.at(value).toImage().convertToFormat(QImage::Format_ARGB32),
            makeResultImage(value).convertToFormat(QImage::Format_ARGB32));
    }
    // The pictures differ from one another.
    for (int a = 0; a < pictures.size(); ++a) {
        // Every pair is compared once, which for 8 pictures makes 28 comparisons.
        for (int b = a + 1; b < pictures.size(); ++b)
            QVERIFY(pictures.at(a).toImage() != pictures.at(b).toImage());
    }
}

void TestResultPictures::standingMarks_data()
{
    QTest::addColumn<int>("standing");
    // The hue bounds are in QColor's 0 to 359 degrees.
    QTest::addColumn<int>("lowestHue"); // -1: grey, without a hue
    QTest::addColumn<int>("highestHue");

    QTest::newRow("counts: green") << int(LinkStanding::Counts) << 90 << 150;
    QTest::newRow("does not count: amber") << int(LinkStanding::DoesNotCount) << 25 << 50;
    QTest::newRow("not judged: grey") << int(LinkStanding::NotJudged) << -1 << -1;
}

// A round dot on a transparent ground, in its colour throughout (the white sign aside), with an
// outline darker than its inside.
void TestResultPictures::standingMarks()
{
    QFETCH(int, standing);
    QFETCH(int, lowestHue);
    QFETCH(int, highestHue);

    // Standing values 0 to 2 are valid; standingValuesOutsideTheRangeAreBlank shows that 3 already
    // draws nothing.
    const QImage image = makeStandingImage(standing);
    QCOMPARE(image.size(), QSize(12, 12));
    QVERIFY(image.hasAlphaChannel());
    // Four transparent corners show that the mark is round rather than a filled square.
    for (const QPoint corner : {QPoint(0, 0), QPoint(11, 0), QPoint(0, 11), QPoint(11, 11)})
        QCOMPARE(image.pixelColor(corner).alpha(), 0);

    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Saturation is on QColor's 0 to 255 scale, so below 60 counts as washed out.
            if (pixel.alpha() < 255 || pixel.hslSaturation() < 60)
                continue; // smoothing at the rim, the white sign, or grey
            ++coloured;
            const int hue = pixel.hslHue();
            // For the grey row lowestHue is -1, so any opaque pixel with saturation of 60 or more
            // fails. A grey dot must therefore contain no strongly coloured pixel at all.
            QVERIFY2(lowestHue >= 0 && hue >= lowestHue && hue <= highestHue,
                qPrintable(QString("pixel %1,%2 has hue %3").arg(x).arg(y).arg(hue)));
        }
    }
    // For green and amber, at least 40 of the 144 pixels must be strongly coloured. The grey row
    // skips this count.
    QVERIFY2(lowestHue < 0 || coloured >= 40, qPrintable(QString::number(coloured)));

    // Outline darker than the dot inside it, left and right.
    QVERIFY(image.pixelColor(0, 6).lightness() + 40 < image.pixelColor(2, 6).lightness());
    QVERIFY(image.pixelColor(11, 6).lightness() < 120);
}

// Green and amber are hard to tell apart for many: the two signs differ in shape, and the grey
// dot carries none.
void TestResultPictures::standingMarksTellApartByShape()
{
    // The lambda collects opaque, near-white pixels: each channel above 240 and lightness above
    // 245. This keeps pale rim smoothing out of the sign.
    const auto whitePixels = [](int standing) {
        const QImage image = makeStandingImage(standing);
        QList<QPoint> white;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255 && pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240
                    && pixel.lightness() > 245)
                    white << QPoint(x, y);
            }
        }
        return white;
    };
    const QList<QPoint> tick = whitePixels(int(LinkStanding::Counts));
    const QList<QPoint> bar = whitePixels(int(LinkStanding::DoesNotCount));
    QVERIFY(tick.size() >= 5);
    QVERIFY(bar.size() >= 4);
    QVERIFY(tick != bar);
    // The bar is level; the tick is not.
    for (const QPoint &point : bar)
        QVERIFY(std::abs(point.y() - 6) <= 1);
    int tickRows = 0;
    for (const QPoint &point : tick)
        tickRows |= 1 << point.y();
    QVERIFY(qPopulationCount(quint32(tickRows)) >= 4);

    const QList<QPixmap> marks = makeStandingMarks();
    // There are three marks, one per standing value 0 to 2, each equal to makeStandingImage for
    // that value.
    QCOMPARE(marks.size(), 3);
    for (int value = 0; value < marks.size(); ++value)
        QCOMPARE(marks.at(value).toImage().convertToFormat(QImage::Format_ARGB32),
            makeStandingImage(value).convertToFormat(QImage::Format_ARGB32));
}

void TestResultPictures::standingValuesOutsideTheRangeAreBlank()
{
    // 3 is the first value past the three standings.
    for (int value : {-1, 3, 100}) {
        const QImage image = makeStandingImage(value);
        QCOMPARE(image.size(), QSize(12, 12));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
    }
}

PELLWICK_TEST_MAIN(TestResultPictures)
#include "tst_resultpictures.moc"
