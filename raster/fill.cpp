// Filled triangles and quadrilaterals: one span per row between two edges,
// each edge followed in 8.8 fixed point with x computed afresh on every row.
// The quadrilateral filler sorts its corners by row through gx_quad_order,
// which keeps the order of corners on one row from one call to the next.
#include <bit>
#include <cstddef>

#include "raster/gx.h"
#include "raster/plot.h"
#include "base/wrap.h"

uint16_t gx_quad_order[4] = {0, 1, 2, 3};

namespace {

struct edge {
    int32_t slope;
    int32_t intercept;
};

// x of an edge on row y, as the whole 32-bit result of the shift; spans take
// its low 16 bits.
inline int32_t edge_x_wide(const edge& e, int32_t y) { return add32(mul32(y, e.slope), e.intercept) >> 8; }

// Whether any of the rows from..to lies inside the surface; rows outside it
// would draw nothing, so their edges need not be computed.
inline bool rows_visible(int32_t from, int32_t to) { return from <= to && to >= 0 && from <= gx_current.rows - 1; }

// Whether the edge stays inside pixels 0..last on every row from..to without
// its 32-bit sum wrapping: the exact value of y * slope + intercept is linear
// in y, so when both ends of the band lie inside, every row between does, the
// sum carried from row to row never wraps, x needs no clamping and its low 16
// bits are x itself.
inline bool band_inside(const edge& e, int32_t from, int32_t to, int32_t last) {
    const int64_t top = int64_t{from} * e.slope + e.intercept;
    const int64_t bottom = int64_t{to} * e.slope + e.intercept;
    const int64_t lowest = int64_t{0}, highest = (int64_t{last} << 8) | 255;
    return top >= lowest && top <= highest && bottom >= lowest && bottom <= highest;
}

// The dither pattern of one shape: its four row bytes, and each of them
// repeated through a 64-bit word for the rows that are written a word at a
// time. Worked out once per shape, for all its bands.
struct paint {
    const uint8_t* pattern;
    uint64_t words[4];
};

inline paint paint_of(int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    constexpr uint64_t every_byte = 0x0101010101010101;
    return {pattern,
            {pattern[0] * every_byte, pattern[1] * every_byte, pattern[2] * every_byte, pattern[3] * every_byte}};
}

// Rows from..to of a band whose edges are known to stay inside pixels
// 0..last of rows inside the surface, on a surface whose rows are whole
// 64-bit words: no row or end needs clamping, and each row is written a word
// of the row's grid at a time.
[[gnu::always_inline]] inline void fill_band_inside(const paint& paint, const edge& left, const edge& right,
                                                    int32_t from, int32_t to) {
    const size_t stride = gx_current.stride;
    uint8_t* row = gx_row_address(from);
    const int32_t left_slope = left.slope, right_slope = right.slope;
    int32_t at_left = add32(mul32(from, left_slope), left.intercept);
    int32_t at_right = add32(mul32(from, right_slope), right.intercept);
    const uint64_t* words = paint.words;
    for (int32_t y = from; y <= to; ++y, row += stride) {
        const int32_t xl = at_left >> 8, xr = at_right >> 8;
        gx_span_words(row, words[y & 3], xl < xr ? xl : xr, xl < xr ? xr : xl);
        at_left = add32(at_left, left_slope);
        at_right = add32(at_right, right_slope);
    }
}

// Spans between two edges for rows from..to inclusive; rows outside the
// surface would draw nothing and are not visited. y * slope + intercept is
// carried from row to row by adding the slope, which wraps to the same 32
// bits as the product for each row does.
[[gnu::always_inline]] inline void fill_band(const paint& paint, const edge& left, const edge& right, int32_t from,
                                             int32_t to) {
    const uint8_t* pattern = paint.pattern;
    // Kept in locals: the row stores could alias gx_current otherwise.
    const size_t stride = gx_current.stride;
    const int32_t bottom = gx_current.rows - 1;
    if (from < 0) from = 0;
    if (to > bottom) to = bottom;
    const int32_t last = gx_clip_width() - 1;
    if (from > to || last < 0) return;
    if (std::endian::native == std::endian::little && (last & 31) == 31 && band_inside(left, from, to, last) &&
        band_inside(right, from, to, last)) {
        fill_band_inside(paint, left, right, from, to);
        return;
    }
    uint8_t* row = gx_row_address(from);
    const int32_t left_slope = left.slope, right_slope = right.slope;
    int32_t at_left = add32(mul32(from, left_slope), left.intercept);
    int32_t at_right = add32(mul32(from, right_slope), right.intercept);
    for (int32_t y = from; y <= to; ++y, row += stride) {
        gx_span_in_row(row, pattern[y & 3], low16(at_left >> 8), low16(at_right >> 8), last);
        at_left = add32(at_left, left_slope);
        at_right = add32(at_right, right_slope);
    }
}

// Whether the shape of these corners can be drawn with fill_band_inside. An
// edge's slope and intercept are each truncated by less than 1, so on a row
// y of one of its ends (0 <= y < 255) y * slope + intercept lies within
// y + 1 < 256 of 256 times that end's x: x on that row is the end's x or one
// less. With every corner at 1 <= x <= last and on a row inside the surface
// below 255, every band's edges therefore start and end inside 0..last, and
// between its ends an edge is linear and stays inside too, with no sum
// wrapping. The words need rows of whole 64-bit words.
struct inside_test {
    uint32_t last;  // pixels 1..last; 0 when no shape is drawn this way
    uint32_t rows;  // rows 0..rows - 1
};

inline inside_test inside_of_surface() {
    const int32_t last = gx_clip_width() - 1;
    const int32_t rows = gx_current.rows < 255 ? gx_current.rows : 255;
    const bool words = std::endian::native == std::endian::little && last >= 31 && (last & 31) == 31 && rows > 0;
    return {words ? static_cast<uint32_t>(last) : 0u, words ? static_cast<uint32_t>(rows) : 0u};
}

inline bool corner_inside(const inside_test& t, int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) - 1u < t.last && static_cast<uint32_t>(y) < t.rows;
}

// Triangle edge from P to Q (yP != yQ), with differences taken in 16 bits.
edge triangle_edge(int16_t xp, int16_t yp, int16_t xq, int16_t yq) {
    const int32_t height = sub16(yp, yq);
    const int32_t cross = mul32(sub32(mul32(xq, yp), mul32(xp, yq)), 256);
    return {div32(mul32(sub16(xp, xq), 256), height), div32(cross, height)};
}

struct corner {
    int16_t x;
    int16_t y;
};

// Exchanges the two when the first lies on a lower row, without a branch: the
// corners of the faces of a frame come in every order, so a branch on them
// is mispredicted about every other time.
inline void order_pair(corner& first, corner& second) {
    const bool exchange = first.y > second.y;
    const corner upper = exchange ? second : first;
    const corner lower = exchange ? first : second;
    first = upper;
    second = lower;
}

}  // namespace

void gx_fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t shade) {
    corner a{x1, y1}, b{x2, y2}, c{x3, y3};
    order_pair(a, b);
    order_pair(b, c);
    order_pair(a, b);
    if (a.y == c.y) {
        const uint8_t* pattern = gx_pattern_row(shade);
        gx_span(pattern, a.x, a.y, b.x);
        gx_span(pattern, c.x, a.y, b.x);
        return;
    }
    const inside_test t = inside_of_surface();
    if (corner_inside(t, a.x, a.y) && corner_inside(t, b.x, b.y) && corner_inside(t, c.x, c.y)) {
        const paint shape_paint = paint_of(shade);
        const edge ac = triangle_edge(a.x, a.y, c.x, c.y);
        if (a.y != b.y) fill_band_inside(shape_paint, triangle_edge(a.x, a.y, b.x, b.y), ac, a.y, b.y - 1);
        if (b.y != c.y) fill_band_inside(shape_paint, triangle_edge(b.x, b.y, c.x, c.y), ac, b.y, c.y);
        return;
    }
    // Upper half from row yA while y < yB, lower half from yB to yC.
    const bool upper = a.y != b.y && rows_visible(a.y, b.y - 1);
    const bool lower = b.y != c.y && rows_visible(b.y, c.y);
    if (!upper && !lower) return;
    const paint shape_paint = paint_of(shade);
    const edge ac = triangle_edge(a.x, a.y, c.x, c.y);
    if (upper) fill_band(shape_paint, triangle_edge(a.x, a.y, b.x, b.y), ac, a.y, b.y - 1);
    if (lower) fill_band(shape_paint, triangle_edge(b.x, b.y, c.x, c.y), ac, b.y, c.y);
}

void gx_edge(int32_t* slope, int32_t* intercept, const int32_t* xs, const int32_t* ys, uint16_t i, uint16_t j) {
    i &= 3;
    j &= 3;
    const int32_t height = sub32(ys[i], ys[j]);
    if (height == 0) {
        *slope = 0;
        *intercept = 0;
        return;
    }
    *slope = div32(mul32(sub32(xs[i], xs[j]), 256), height);
    *intercept = div32(mul32(sub32(mul32(xs[j], ys[i]), mul32(xs[i], ys[j])), 256), height);
}

namespace {

// The corners of the quadrilateral being filled, by argument number, kept in
// locals of the filler so that they stay in registers.
struct quad_corners {
    int32_t x[4];
    int32_t y[4];
};

edge quad_edge(const quad_corners& q, uint16_t i, uint16_t j) {
    edge e;
    gx_edge(&e.slope, &e.intercept, q.x, q.y, i, j);
    return e;
}

// Bubble sort of three passes of the corner order kept in state; corners on
// one row keep their previous order. The exchanges are taken without
// branches, as in order_pair.
inline void sort_quad_order(const quad_corners& q, uint16_t* state) {
    uint16_t order[4] = {state[0], state[1], state[2], state[3]};
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < 3 - pass; ++k) {
            const uint16_t here = order[k], next = order[k + 1];
            const bool exchange = q.y[here & 3] > q.y[next & 3];
            order[k] = exchange ? next : here;
            order[k + 1] = exchange ? here : next;
        }
    }
    for (int k = 0; k < 4; ++k) state[k] = order[k];
}

// The quadrilateral of corners A, B, C, D (sorted by row) when every corner
// passes corner_inside: the same edges and bands as fill_quad draws, without
// clamping.
inline void fill_quad_inside(const quad_corners& q, uint16_t a, uint16_t b, uint16_t c, uint16_t d, int16_t shade) {
    const int32_t ya = q.y[a], yb = q.y[b], yc = q.y[c], yd = q.y[d];
    if (ya == yd) return;
    const paint shape_paint = paint_of(shade);
    const edge ad = quad_edge(q, a, d);
    const bool b_left = edge_x_wide(ad, yb) > q.x[b];
    const bool c_right = edge_x_wide(ad, yc) < q.x[c];
    if (b_left != c_right) {
        if (ya != yb) fill_band_inside(shape_paint, ad, quad_edge(q, a, b), ya, yb - 1);
        if (yb != yc) fill_band_inside(shape_paint, ad, quad_edge(q, b, c), yb, yc - 1);
        if (yc != yd) fill_band_inside(shape_paint, ad, quad_edge(q, c, d), yc, yd);
    } else {
        const edge ac = quad_edge(q, a, c);
        const edge bd = quad_edge(q, b, d);
        if (ya != yb) fill_band_inside(shape_paint, quad_edge(q, a, b), ac, ya, yb - 1);
        if (yb != yc) fill_band_inside(shape_paint, ac, bd, yb, yc - 1);
        if (yc != yd) fill_band_inside(shape_paint, bd, quad_edge(q, c, d), yc, yd);
    }
}

// The quadrilateral once its corners are sorted by row into A, B, C, D.
[[gnu::always_inline]] inline void fill_quad_sorted(const quad_corners& q, uint16_t a, uint16_t b, uint16_t c,
                                                    uint16_t d, int16_t shade) {
    const int32_t ya = q.y[a], yb = q.y[b], yc = q.y[c], yd = q.y[d];
    const inside_test t = inside_of_surface();
    if (corner_inside(t, q.x[0], q.y[0]) && corner_inside(t, q.x[1], q.y[1]) && corner_inside(t, q.x[2], q.y[2]) &&
        corner_inside(t, q.x[3], q.y[3])) {
        fill_quad_inside(q, a, b, c, d, shade);
        return;
    }
    // Band 1: rows yA <= y < yB; band 2: yB <= y < yC; band 3: yC <= y <= yD,
    // left out when yC = yD.
    const bool band1 = rows_visible(ya, yb - 1);
    const bool band2 = rows_visible(yb, yc - 1);
    const bool band3 = yc != yd && rows_visible(yc, yd);
    if (!band1 && !band2 && !band3) return;
    const paint shape_paint = paint_of(shade);

    const edge ad = quad_edge(q, a, d);
    const bool b_left = edge_x_wide(ad, yb) > q.x[b];
    const bool c_right = edge_x_wide(ad, yc) < q.x[c];
    if (b_left != c_right) {
        // AD is one side, A-B-C-D the other.
        if (band1) fill_band(shape_paint, ad, quad_edge(q, a, b), ya, yb - 1);
        if (band2) fill_band(shape_paint, ad, quad_edge(q, b, c), yb, yc - 1);
        if (band3) fill_band(shape_paint, ad, quad_edge(q, c, d), yc, yd);
    } else {
        // AD is a diagonal: the sides run A-B-D and A-C-D.
        const edge ac = band1 || band2 ? quad_edge(q, a, c) : edge{0, 0};
        const edge bd = band2 || band3 ? quad_edge(q, b, d) : edge{0, 0};
        if (band1) fill_band(shape_paint, quad_edge(q, a, b), ac, ya, yb - 1);
        if (band2) fill_band(shape_paint, ac, bd, yb, yc - 1);
        if (band3) fill_band(shape_paint, bd, quad_edge(q, c, d), yc, yd);
    }
}

}  // namespace

void gx_fill_quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t shade) {
    const quad_corners q = {{x0, x1, x2, x3}, {y0, y1, y2, y3}};
    sort_quad_order(q, gx_quad_order);
    const uint16_t a = gx_quad_order[0] & 3, b = gx_quad_order[1] & 3;
    const uint16_t c = gx_quad_order[2] & 3, d = gx_quad_order[3] & 3;
    fill_quad_sorted(q, a, b, c, d, shade);
}
