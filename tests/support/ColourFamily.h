#pragma once

#include <QColor>
#include <QMetaType>

// The colour families the result pictures are drawn in, told apart loosely enough that shading,
// outlines and smoothing keep a pixel in its family.
enum class ColourFamily { Transparent, Background, Grey, Red, Green, Other };

// The family of one pixel. `background`, when given, is the colour of the surface the picture is
// drawn on: a pixel of exactly that colour is Background.
ColourFamily familyOf(const QColor &colour, const QColor &background = QColor());

Q_DECLARE_METATYPE(ColourFamily)
