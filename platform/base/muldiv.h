// The platform's rounding MulDiv: 32-bit product, quotient rounded to nearest with
// halves away from zero; -1 on overflow of the result or a zero divisor.
#pragma once

#include "platform/base/windef.h"

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);
