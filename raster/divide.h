// Truncating 32-bit division by a small divisor through a table of
// reciprocals, giving exactly what div32 gives. Polygon edges divide twice by
// their height, which is nearly always small, so the filler builds one
// gx_divisor per edge and divides both numerators by it.
//
// For a divisor magnitude d and a numerator magnitude n < 2^32, with
// M = floor((2^32 - 1) / d) we have M * d = 2^32 - e, 1 <= e <= d, so
//   n * M / 2^32 = n / d - n * e / (d * 2^32),
// and the subtracted term lies in [0, 1). The estimate floor(n * M / 2^32) is
// therefore floor(n / d) or one less; one comparison of the remainder with d
// corrects it. Signs are taken off before and put back after, which is the
// truncation toward zero of the plain division (INT32_MIN / -1 wraps to
// INT32_MIN, as div32 has it).
#pragma once
#include <array>
#include <cstdint>

#include "raster/wrap.h"

// Divisors of magnitude up to this go through the table; larger ones (and 0)
// use the plain division.
constexpr uint32_t GX_RECIPROCAL_LIMIT = 1024;

constexpr std::array<uint32_t, GX_RECIPROCAL_LIMIT + 1> gx_build_reciprocals()
{
    std::array<uint32_t, GX_RECIPROCAL_LIMIT + 1> table{};
    for (uint32_t d = 1; d <= GX_RECIPROCAL_LIMIT; ++d) table[d] = UINT32_MAX / d;
    return table;
}

// UINT32_MAX / d for d = 1 .. GX_RECIPROCAL_LIMIT; entry 0 is 0.
inline constexpr std::array<uint32_t, GX_RECIPROCAL_LIMIT + 1> gx_reciprocals = gx_build_reciprocals();

struct gx_divisor {
    int32_t value;        // the divisor itself
    uint32_t magnitude;   // |value|
    uint32_t reciprocal;  // gx_reciprocals[magnitude], 0 when out of the table
    bool negative;
};

inline gx_divisor gx_make_divisor(int32_t d)
{
    const bool negative = d < 0;
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    const uint32_t reciprocal = magnitude <= GX_RECIPROCAL_LIMIT ? gx_reciprocals[magnitude] : 0u;
    return {d, magnitude, reciprocal, negative};
}

// n / d truncated toward zero, equal to div32(n, d.value).
inline int32_t gx_divide(int32_t n, const gx_divisor& d)
{
    if (d.reciprocal == 0) return div32(n, d.value);
    const bool negative = n < 0;
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * d.reciprocal) >> 32);
    q += (magnitude - q * d.magnitude) >= d.magnitude ? 1u : 0u;
    return static_cast<int32_t>(negative != d.negative ? 0u - q : q);
}
