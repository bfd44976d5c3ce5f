#pragma once
// Decimal digits of a number, rounded for display: the shared step of the
// float and money text routines.
#include "platform/core/SysUtils.h"
#include "platform/core/Types.h"
#include <cstdint>

struct DecimalDigits {
    enum Special : uint8_t { Finite, NaN, PosInf, NegInf };
    Special special = Finite;
    bool negative = false;
    char digits[24] = {}; // significant digits, no trailing zeros; empty for zero
    int count = 0;
    int exponent = 0; // the value is 0.d1d2d3... times 10^exponent

    bool IsZero() const { return special == Finite && count == 0; }
    // Keeps at most `precision` significant digits and `decimals` digits
    // after the point, rounding halves away from zero.
    void Round(int precision, int decimals);

    static DecimalDigits FromDouble(double v);
    static DecimalDigits FromCurrency(Currency c);
};

// Format's float conversions.
QString FloatArgText(long double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs);
QString CurrencyArgText(Currency value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs);
