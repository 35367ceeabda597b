// The filled shapes exactly as their rules describe them: edges of slope and
// intercept in 8.8 fixed point, x computed afresh on every row from the full
// product, bands of rows between named edges, spans set pixel by pixel.
#include "tests/support/reference_raster.h"

#include <cstddef>
#include <utility>

#include "base/wrap.h"

// Draws filled triangles and quadrilaterals into its own copy of a surface, slowly and directly,
// as a yardstick for other results. Both fills sort the corners by y, describe the sides as edges
// and pass one span per row to span, which clips it and sets pixels through pixel. The bytes build
// up from call to call, and so does quad_order.
reference_raster::reference_raster(const uint8_t* pixels, uint16_t stride_bytes, uint16_t row_count)
    : bytes(pixels, pixels + static_cast<size_t>(stride_bytes) * row_count),
      stride(stride_bytes),
      rows(row_count),
      width(static_cast<uint16_t>(stride_bytes * 4u)) {}

void reference_raster::pixel(int32_t x, int32_t y, const uint8_t* pattern) {
    if (x < 0 || x >= width || y < 0 || y >= rows) return;
    const int shift = 2 * (x % 4);
    // The pattern has one byte per row, repeating every four rows and packed like the surface. The
    // bounds test above keeps both remainders from being negative.
    const int value = (pattern[y % 4] >> shift) & 3;
    uint8_t& byte = bytes[static_cast<size_t>(y) * stride + x / 4];
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (value << shift));
}

void reference_raster::span(int32_t x1, int32_t y, int32_t x2, const uint8_t* pattern) {
    if (y < 0 || y >= rows || width == 0) return;
    int32_t a = x1 < x2 ? x1 : x2, b = x1 < x2 ? x2 : x1;
    // Ends are clamped, not rejected: a span from -5 to -2 becomes 0 to 0 and still sets the first
    // column.
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    if (a > width - 1) a = width - 1;
    if (b > width - 1) b = width - 1;
    for (int32_t x = a; x <= b; ++x) pixel(x, y, pattern);
}

namespace {

struct edge {
    int32_t slope = 0, intercept = 0;
};

// Edge of a triangle, P to Q: differences in 16 bits, then widened.
edge triangle_edge(int16_t xp, int16_t yp, int16_t xq, int16_t yq) {
    const int32_t dy = sub16(yp, yq);
    return {div32(mul32(sub16(xp, xq), 256), dy), div32(mul32(sub32(mul32(xq, yp), mul32(xp, yq)), 256), dy)};
}

// Edge of a quadrilateral, corner i to corner j: corners and differences in
// 32 bits; no slope for corners on one row.
edge quad_edge(const int32_t* xs, const int32_t* ys, int i, int j) {
    const int32_t dy = sub32(ys[i], ys[j]);
    // This zero edge never reaches a span, because the bands that would use it have no rows.
    if (dy == 0) return {};
    return {div32(mul32(sub32(xs[i], xs[j]), 256), dy),
            div32(mul32(sub32(mul32(xs[j], ys[i]), mul32(xs[i], ys[j])), 256), dy)};
}

int32_t x_wide(const edge& e, int32_t y) { return add32(mul32(y, e.slope), e.intercept) >> 8; }
int32_t x_on(const edge& e, int32_t y) { return low16(x_wide(e, y)); }

}  // namespace

void reference_raster::fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                                     const uint8_t* pattern) {
    int16_t xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
    auto exchange = [&](int i, int j) {
        if (ys[i] > ys[j]) {
            std::swap(xs[i], xs[j]);
            std::swap(ys[i], ys[j]);
        }
    };
    exchange(0, 1);
    exchange(1, 2);
    exchange(0, 1);
    if (ys[0] == ys[2]) {
        // With all corners on one row, two spans meeting at xs[1] cover the full width in any
        // order of x.
        span(xs[0], ys[0], xs[1], pattern);
        span(xs[2], ys[0], xs[1], pattern);
        return;
    }
    const edge ac = triangle_edge(xs[0], ys[0], xs[2], ys[2]);
    if (ys[0] != ys[1]) {
        const edge ab = triangle_edge(xs[0], ys[0], xs[1], ys[1]);
        for (int32_t y = ys[0]; y < ys[1]; ++y) span(x_on(ab, y), y, x_on(ac, y), pattern);
    }
    if (ys[1] != ys[2]) {
        const edge bc = triangle_edge(xs[1], ys[1], xs[2], ys[2]);
        // This part includes its last row, the upper one does not. A triangle with a flat bottom
        // therefore ends one row above ys[1].
        for (int32_t y = ys[1]; y <= ys[2]; ++y) span(x_on(bc, y), y, x_on(ac, y), pattern);
    }
}

void reference_raster::fill_quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                                 int16_t y3, const uint8_t* pattern) {
    const int32_t xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3};
    // Sorting starts from the order the previous quadrilateral left, so corners on equal rows can
    // come out differently depending on earlier calls.
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < 3 - pass; ++k) {
            if (ys[quad_order[k] & 3] > ys[quad_order[k + 1] & 3]) std::swap(quad_order[k], quad_order[k + 1]);
        }
    }
    const int a = quad_order[0] & 3, b = quad_order[1] & 3, c = quad_order[2] & 3, d = quad_order[3] & 3;
    const edge ab = quad_edge(xs, ys, a, b), cd = quad_edge(xs, ys, c, d), ad = quad_edge(xs, ys, a, d);
    const bool b_left = x_wide(ad, ys[b]) > xs[b];
    const bool c_right = x_wide(ad, ys[c]) < xs[c];
    edge first[3], second[3];
    // True when b and c lie on the same side of the line from a to d: that line then bounds every
    // band, opposite the chain a-b-c-d. Otherwise the sides cross over from ab and ac to bd and
    // cd.
    if (b_left != c_right) {
        const edge bc = quad_edge(xs, ys, b, c);
        first[0] = first[1] = first[2] = ad;
        second[0] = ab;
        second[1] = bc;
        second[2] = cd;
    } else {
        const edge ac = quad_edge(xs, ys, a, c), bd = quad_edge(xs, ys, b, d);
        first[0] = ab;
        second[0] = ac;
        first[1] = ac;
        second[1] = bd;
        first[2] = bd;
        second[2] = cd;
    }
    for (int32_t y = ys[a]; y < ys[b]; ++y) span(x_on(first[0], y), y, x_on(second[0], y), pattern);
    for (int32_t y = ys[b]; y < ys[c]; ++y) span(x_on(first[1], y), y, x_on(second[1], y), pattern);
    if (ys[c] != ys[d]) {
        for (int32_t y = ys[c]; y <= ys[d]; ++y) span(x_on(first[2], y), y, x_on(second[2], y), pattern);
    }
}
