#pragma once

#include "core/check/ResultPicture.h"

#include <QImage>
#include <QList>
#include <QPixmap>

// The pictures of the site list's image column, one per stored result value (ResultPicture).
//
// Each is 40 x 16 pixels on a transparent background. All but one show two shaded squares of
// 15 x 14 pixels: the left one (columns 1 to 15, rows 1 to 14) for the minimum string, the right
// one (columns 23 to 37, rows 1 to 14) for the preferred code; green means found, red not found,
// grey no result. BadUrl (5) shows the words "Bad URL" in red pixel letters instead.
//
//   value  left   right          value  left   right
//   0      grey   grey           4      green  red
//   1      red    red            5      "Bad URL"
//   2      green  green          6      red    grey
//   3      red    green          7      green  grey
//
// The pictures are drawn here rather than loaded, so they look the same on every system and need
// no installed font.

constexpr int ResultPictureWidth = 40;
constexpr int ResultPictureHeight = 16;

// The picture of one stored result value; a value that is no ResultPicture (a register written by
// another program may hold one) gives a fully transparent picture.
QImage makeResultImage(int resultImage);

// All eight pictures, indexed by result image value, ready for ColumnListBox::setImages().
QList<QPixmap> makeResultPictures();

// The marks beside each picture for whether the site's link counts with search engines, one per
// LinkStanding value: 12 x 12 pixels on a transparent background, a shaded round dot with a darker
// outline. Counts is green with a white tick, DoesNotCount amber with a white bar across (as a
// no-entry sign), NotJudged grey and plain, so that the three tell apart by shape as well as by
// colour.
constexpr int StandingMarkSize = 12;

// The mark of one LinkStanding value; any other value gives a fully transparent picture.
QImage makeStandingImage(int standing);

// All three marks, indexed by LinkStanding value, ready for ColumnListBox::setMarks().
QList<QPixmap> makeStandingMarks();
