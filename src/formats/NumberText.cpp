/*
 * 2.0 becomes "2" through qint64, 0.1 stays "0.1", and NaN becomes empty.
 */
#include "NumberText.h"

#include <cmath>

QString numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}
