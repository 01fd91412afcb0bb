#pragma once
// Integer shares and percentages. Doubles go wrong at the edges (55/100*100 is 55.000...01, so
// a ceiling gives 56), so every share and percentage shown or used for a count goes through here.
// A zero (or negative) denominator gives 0.
#include <QtGlobal>

namespace Ratio {

enum class Rounding { Nearest, Up, Down };

// part * scale / whole, rounded as asked; halves round up (23 of 40 as a percentage is 58).
inline qint64 share(qint64 part, qint64 whole, qint64 scale, Rounding mode = Rounding::Nearest)
{
    if (whole <= 0)
        return 0;
    const qint64 num = part * scale;
    qint64 q = num / whole;
    qint64 r = num % whole;
    if (r < 0) { // floor division for negative parts
        q -= 1;
        r += whole;
    }
    switch (mode) {
    case Rounding::Down:
        return q;
    case Rounding::Up:
        return r ? q + 1 : q;
    case Rounding::Nearest:
        return 2 * r >= whole ? q + 1 : q;
    }
    return q;
}

// The percentage part/whole, rounded to the nearest whole number.
inline qint64 percent(qint64 part, qint64 whole, Rounding mode = Rounding::Nearest)
{
    return share(part, whole, 100, mode);
}

// part/whole in hundredths of a percent (33.33 % is 3333), rounded to nearest; for texts with two decimals.
inline qint64 basisPoints(qint64 part, qint64 whole) { return share(part, whole, 10000); }

} // namespace Ratio
