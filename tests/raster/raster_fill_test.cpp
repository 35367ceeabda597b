// Filled triangles and quadrilaterals: the rows and spans they fill, flat
// tops and bottoms, and the corner order that quadrilaterals carry over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

// Expected picture: for each row that is drawn, its one run.
using row_spans = std::map<int, pixel_run>;

class RasterFill : public surface_test {
protected:
    // Rows without a run get no entry, so comparing the maps also checks which rows were drawn. A
    // row with several runs fails the test but still contributes its first run. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    row_spans spans() const {
        row_spans found;
        for (int y = 0; y < surface.record.rows; ++y) {
            const auto runs = row_runs(surface.record, y);
            if (runs.empty()) continue;
            EXPECT_EQ(runs.size(), 1u) << "row " << y << " is not one span";
            found[y] = runs.front();
        }
        return found;
    }
};

// Edges are truncated to whole pixels, so a corner need not be hit exactly. For (0,0), (8,2),
// (2,6) the left edge has slope 2*256/6 = 85, and on row 6 it gives 510 >> 8 = 1, which is why the
// last span is 1..2 although the corner lies at x = 2.
TEST_F(RasterFill, TriangleSpans) {
    const struct {
        int16_t x1, y1, x2, y2, x3, y3;
        row_spans expected;
    } cases[] = {
        // Flat top: row 0 from 0 to 10 narrowing to pixel 5 on row 5.
        {0, 0, 10, 0, 5, 5, {{0, {0, 10}}, {1, {1, 9}}, {2, {2, 8}}, {3, {3, 7}}, {4, {4, 6}}, {5, {5, 5}}}},
        // Flat bottom: the bottom row is not drawn.
        {5, 0, 0, 5, 10, 5, {{0, {5, 5}}, {1, {4, 6}}, {2, {3, 7}}, {3, {2, 8}}, {4, {1, 9}}}},
        {0, 0, 8, 2, 2, 6, {{0, {0, 0}}, {1, {0, 4}}, {2, {0, 8}}, {3, {0, 6}}, {4, {1, 5}}, {5, {1, 3}}, {6, {1, 2}}}},
        // All corners on one row.
        {0, 3, 9, 3, 4, 3, {{3, {0, 9}}}},
        {7, 7, 7, 7, 7, 7, {{7, {7, 7}}}},
    };
    for (const auto& c : cases) {
        // The corners may come in any order.
        const std::array<std::array<int16_t, 2>, 3> corners = {{{c.x1, c.y1}, {c.x2, c.y2}, {c.x3, c.y3}}};
        // The indices start sorted because next_permutation stops after the last ordering; from
        // here it goes through all six.
        std::array<int, 3> order = {0, 1, 2};
        do {
            clear();
            const auto& p = corners[order[0]];
            const auto& q = corners[order[1]];
            const auto& r = corners[order[2]];
            // Shade 48 has all bits set in its dither row, so filled pixels are nonzero and no
            // dither gaps split a span.
            gx_fill_triangle(p[0], p[1], q[0], q[1], r[0], r[1], 48);
            EXPECT_EQ(spans(), c.expected)
                << "corners " << p[0] << "," << p[1] << " " << q[0] << "," << q[1] << " " << r[0] << "," << r[1];
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(RasterFill, QuadUprightRectangleLeavesBottomRow) {
    gx_fill_quad(10, 10, 20, 10, 20, 15, 10, 15, 48);
    row_spans expected;
    // Both end columns belong to the span, but row 15, where the flat bottom edge lies, stays
    // empty.
    for (int y = 10; y <= 14; ++y) expected[y] = {10, 20};
    EXPECT_EQ(spans(), expected);
}

TEST_F(RasterFill, QuadWithVerticalSides) {
    gx_fill_quad(100, 50, 200, 60, 200, 140, 100, 150, 48);
    const row_spans found = spans();
    // A fatal check, because begin() and rbegin() below may not be dereferenced on an empty map.
    // Rows 50 to 150 inclusive make 101.
    ASSERT_EQ(found.size(), 101u);
    EXPECT_EQ(found.begin()->first, 50);
    EXPECT_EQ(found.rbegin()->first, 150);
    EXPECT_EQ(found.at(50), (pixel_run{100, 100}));
    // The upper edge falls 10 rows over 100 columns, so the right end moves 10 pixels a row until
    // it meets the side at x = 200. The lower edge mirrors this up to row 150.
    EXPECT_EQ(found.at(51), (pixel_run{100, 110}));
    EXPECT_EQ(found.at(52), (pixel_run{100, 120}));
    EXPECT_EQ(found.at(100), (pixel_run{100, 200}));
    EXPECT_EQ(found.at(149), (pixel_run{100, 110}));
    EXPECT_EQ(found.at(150), (pixel_run{100, 100}));
}

TEST_F(RasterFill, QuadDiamond) {
    gx_fill_quad(50, 0, 100, 40, 50, 80, 0, 40, 48);
    const row_spans found = spans();
    ASSERT_EQ(found.size(), 81u);
    EXPECT_EQ(found.begin()->first, 0);
    EXPECT_EQ(found.rbegin()->first, 80);
    // The left and right corners both lie on row 40, which makes it the widest row.
    EXPECT_EQ(found.at(40), (pixel_run{0, 100}));
}

// This differs from gx_fill_triangle, which does draw the row when its three corners share one.
TEST_F(RasterFill, QuadOnOneRowFillsNothing) {
    gx_fill_quad(0, 7, 30, 7, 10, 7, 20, 7, 48);
    EXPECT_TRUE(drawn_pixels(surface.record).empty());
}

// With rows 2, 20, 47 and 31 there are no ties, so sorting the corners has one possible result,
// whatever order the previous call left behind.
TEST_F(RasterFill, QuadWithDistinctRowsIgnoresArgumentOrderAndHistory) {
    const int16_t corners[4][2] = {{30, 2}, {60, 20}, {35, 47}, {5, 31}};
    gx_fill_quad(corners[0][0], corners[0][1], corners[1][0], corners[1][1], corners[2][0], corners[2][1],
                 corners[3][0], corners[3][1], 48);
    const std::vector<uint8_t> reference = surface.memory;
    // Without this check, two blank pictures would compare equal and the loop would prove nothing.
    ASSERT_FALSE(drawn_pixels(surface.record).empty());

    std::array<int, 4> order = {0, 1, 2, 3};
    do {
        clear();
        const int16_t(&a)[2] = corners[order[0]];
        const int16_t(&b)[2] = corners[order[1]];
        const int16_t(&c)[2] = corners[order[2]];
        const int16_t(&d)[2] = corners[order[3]];
        gx_fill_quad(a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1], 48);
        EXPECT_EQ(surface.memory, reference) << "order " << order[0] << order[1] << order[2] << order[3];
    } while (std::next_permutation(order.begin(), order.end()));
}

// Corners 0 and 1 tie on row 5, and the order left by the previous call decides the tie. The right
// end shows the outcome: the edge from (22,5) to (38,26) gives 5631 >> 8 = 21 there, the one to
// (37,25) gives 5632 >> 8 = 22.
TEST_F(RasterFill, QuadCornerOrderCarriesOverBetweenCalls) {
    gx_fill_quad(21, 5, 22, 5, 38, 26, 37, 25, 48);
    EXPECT_EQ(row_runs(surface.record, 5), (std::vector<pixel_run>{{20, 21}}));

    // The rows 10, 0, 20, 30 are distinct, so this call leaves the corner indices from top to
    // bottom as 1, 0, 2, 3, with corner 1 ahead of corner 0.
    gx_fill_quad(0, 10, 0, 0, 5, 20, 10, 30, 48);
    EXPECT_EQ((std::array<uint16_t, 4>{gx_quad_order[0], gx_quad_order[1], gx_quad_order[2], gx_quad_order[3]}),
              (std::array<uint16_t, 4>{1, 0, 2, 3}));

    clear();
    gx_fill_quad(21, 5, 22, 5, 38, 26, 37, 25, 48);
    EXPECT_EQ(row_runs(surface.record, 5), (std::vector<pixel_run>{{20, 22}}));

    // The reset restores the initial corner order, but it also makes the display current, so the
    // test surface has to be selected again before drawing.
    gx_reset_state();
    gx_select(&surface.record);
    clear();
    gx_fill_quad(21, 5, 22, 5, 38, 26, 37, 25, 48);
    EXPECT_EQ(row_runs(surface.record, 5), (std::vector<pixel_run>{{20, 21}}));
}

TEST_F(RasterFill, EdgeOfCornersOnOneRowIsZero) {
    const int32_t xs[4] = {3, 50, 7, 9};
    const int32_t ys[4] = {4, 4, 10, 20};
    // Starting from 99 shows that gx_edge writes both results even when the row difference, its
    // divisor, is zero.
    int32_t slope = 99, intercept = 99;
    gx_edge(&slope, &intercept, xs, ys, 0, 1);
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(intercept, 0);
    // (3,4)-(9,20): slope 6*256/16 = 96, intercept (9*4 - 3*20)*256/(-16) = 384.
    gx_edge(&slope, &intercept, xs, ys, 0, 3);
    EXPECT_EQ(slope, 96);
    EXPECT_EQ(intercept, 384);
    // Swapping the corners negates both numerator and divisor, so the quotients stay the same.
    gx_edge(&slope, &intercept, xs, ys, 3, 0);
    EXPECT_EQ(slope, 96);
    EXPECT_EQ(intercept, 384);
}

// The row difference of 30050 still fits in 16 bits, so the left edge stays at x = -100 and is
// clamped to column 0 on each visible row.
TEST_F(RasterFill, RowsOutsideTheSurfaceAreDroppedAndEndsClamped) {
    // A triangle reaching above row 0, left of column 0 and far below the surface.
    gx_fill_triangle(-100, -50, 50, 10, -100, 30000, 48);
    const row_spans found = spans();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.begin()->first, 0);
    EXPECT_EQ(found.rbegin()->first, 239);
    for (const auto& [y, run] : found) EXPECT_EQ(run.first, 0) << "row " << y;
}

TEST_F(RasterFill, TriangleEdgeDifferencesWrapIn16Bits) {
    // Between (-100, -50) and (-100, 32767) the row difference -32817 wraps
    // to 32719 in 16 bits, so on row 0 that edge lies at
    // (840115200 / 32719) >> 8 = 100 instead of -100. The edge to (50, 10)
    // gives 6400 >> 8 = 25 there.
    gx_fill_triangle(-100, -50, 50, 10, -100, 32767, 48);
    EXPECT_EQ(row_runs(surface.record, 0), (std::vector<pixel_run>{{25, 100}}));
}

}  // namespace
