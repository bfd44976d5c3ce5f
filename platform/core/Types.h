#pragma once
// Scalar types shared by values, dates and formatting.
#include <cstdint>

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;
using Extended = long double;

// Fixed-point money: the value times 10000 in a 64-bit integer.
struct Currency {
    int64_t Scaled = 0;

    static constexpr int64_t Scale = 10000;
    static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
    // Rounds to the nearest ten-thousandth, halves to even; raises EOverflow
    // when the value does not fit.
    static Currency FromDouble(double value);
    double ToDouble() const { return double(Scaled) / double(Scale); }

    friend constexpr bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
    friend constexpr bool operator<(Currency a, Currency b) { return a.Scaled < b.Scaled; }
};
