// Straight lines and the outlines built from them. A sloped line steps one
// pixel at a time along its major axis and computes the other coordinate from
// an 8.8 slope and intercept (the minor coordinate at major coordinate 0),
// both truncated, with no error term.
#include <cstdlib>

#include "raster/gx.h"
#include "raster/plot.h"
#include "base/wrap.h"

namespace {

// minor = (major * slope + intercept) >> 8, cut to 16 bits.
inline int16_t minor_at(int32_t major, int32_t slope, int32_t intercept) {
    return low16(add32(mul32(major, slope), intercept) >> 8);
}

void sloped_line(const uint8_t* pattern, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int32_t dx = sub16(x2, x1);
    const int32_t dy = sub16(y2, y1);
    const int32_t c = mul32(sub32(mul32(x2, y1), mul32(x1, y2)), 256);
    if (std::abs(dy) < std::abs(dx)) {
        const int32_t slope = div32(mul32(dy, 256), dx);
        const int32_t intercept = div32(c, dx);
        const int32_t from = x1 < x2 ? x1 : x2;
        const int32_t to = x1 < x2 ? x2 : x1;
        for (int32_t x = from; x <= to; ++x) gx_plot(pattern, x, minor_at(x, slope, intercept));
    } else {
        const int32_t slope = div32(mul32(dx, 256), dy);
        const int32_t intercept = div32(c, sub16(y1, y2));
        const int32_t from = y1 < y2 ? y1 : y2;
        const int32_t to = y1 < y2 ? y2 : y1;
        for (int32_t y = from; y <= to; ++y) gx_plot(pattern, minor_at(y, slope, intercept), y);
    }
}

}  // namespace

void gx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    if (x1 == x2) {
        const int32_t from = y1 < y2 ? y1 : y2;
        const int32_t to = y1 < y2 ? y2 : y1;
        for (int32_t y = from; y <= to; ++y) gx_plot(pattern, x1, y);
    } else if (y1 == y2) {
        gx_span(pattern, x1, y1, x2);
    } else {
        sloped_line(pattern, x1, y1, x2, y2);
    }
}

void gx_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t shade) {
    gx_line(x1, y1, x2, y2, shade);
    gx_line(x3, y3, x2, y2, shade);
    gx_line(x1, y1, x3, y3, shade);
}

void gx_quad_lines(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
                   int16_t shade) {
    gx_line(x1, y1, x2, y2, shade);
    gx_line(x3, y3, x2, y2, shade);
    gx_line(x1, y1, x3, y3, shade);
    gx_line(x4, y4, x3, y3, shade);
    gx_line(x4, y4, x2, y2, shade);
    gx_line(x4, y4, x1, y1, shade);
}
