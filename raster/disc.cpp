// Circles and filled discs, made of horizontal spans mirrored about the
// centre row. The half-width of the row at distance d from the centre is the
// integer square root of r*r - d*d; coordinate sums wrap in 16 bits.
#include <cmath>

#include "raster/gx.h"
#include "raster/plot.h"
#include "base/wrap.h"

namespace {

// Largest w with w*w <= r*r - d*d, for 0 <= d <= r.
inline int32_t half_width(int32_t r, int32_t d) {
    const int64_t square = static_cast<int64_t>(r) * r - static_cast<int64_t>(d) * d;
    return static_cast<int32_t>(std::sqrt(static_cast<double>(square)));
}

}  // namespace

void gx_fill_disc(int16_t cx, int16_t cy, int16_t r, int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    for (int32_t d = 0; d <= r; ++d) {
        const int32_t w = half_width(r, d);
        const int16_t left = sub16(cx, w), right = add16(cx, w);
        gx_span(pattern, left, add16(cy, d), right);
        gx_span(pattern, left, sub16(cy, d), right);
    }
}

void gx_circle(int16_t cx, int16_t cy, int16_t r, int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    int32_t prev = 0;
    for (int32_t d = r; d >= 0; --d) {
        const int32_t f = half_width(r, d);
        const int16_t below = add16(cy, d), above = sub16(cy, d);
        gx_span(pattern, add16(cx, f), below, add16(cx, prev));
        gx_span(pattern, sub16(cx, f), below, sub16(cx, prev));
        gx_span(pattern, add16(cx, f), above, add16(cx, prev));
        gx_span(pattern, sub16(cx, f), above, sub16(cx, prev));
        prev = f;
    }
}
