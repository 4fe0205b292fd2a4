/*
 * Multiplies in 64 bits, where two 32-bit factors cannot overflow, then divides magnitudes and
 * puts the sign back.
 */
#include "platform/base/muldiv.h"

#include <cstdlib>

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const int64_t magnitude = std::llabs(product);
    const int64_t divisor = std::llabs(static_cast<int64_t>(denominator));
    // Half the divisor is added before dividing: 5 * 1 / 2 becomes (5 + 1) / 2 = 3, and -5 gives
    // -3.
    int64_t quotient = (magnitude + divisor / 2) / divisor;
    if ((product < 0) != (denominator < 0))
        quotient = -quotient;
    if (quotient > INT32_MAX || quotient < INT32_MIN)
        return -1;
    return static_cast<int32_t>(quotient);
}
