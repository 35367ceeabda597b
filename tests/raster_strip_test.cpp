// Filled shapes drawn in horizontal strips against the same shapes drawn
// whole: long random sequences of faces small and large, on and off the
// surface, wrapping in 16 bits, on shared rows and degenerate, drawn once
// whole and once strip by strip, each strip on a surface of its own and
// following its own corner order with gx_quad_step: after every face the
// strips' rows put together equal the whole picture byte for byte and each
// strip's corner order equals gx_quad_order; at the end every strip's
// surface is as it was outside its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

struct corners {
    int16_t x[4], y[4];
};

// 0 a few pixels across, 1 a typical face, 2 larger than the picture, 3
// anywhere in 16 bits, 4 corners on shared rows and columns, 5 degenerate
// (corners repeated, all on one row or one column).
corners random_corners(std::mt19937& rng, int kind, int32_t rows) {
    auto pick = [&](int32_t lo, int32_t hi) {
        return static_cast<int32_t>(lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)));
    };
    corners c{};
    const int32_t cx = pick(-30, 1054), cy = pick(-30, rows + 30);
    for (int k = 0; k < 4; ++k) {
        int32_t x = 0, y = 0;
        switch (kind) {
            case 0: x = cx + pick(-6, 6), y = cy + pick(-6, 6); break;
            case 1: x = cx + pick(-25, 25), y = cy + pick(-25, 25); break;
            case 2: x = pick(-300, 1324), y = pick(-200, rows + 200); break;
            case 3: x = pick(-32768, 32767), y = pick(-32768, 32767); break;
            case 4: x = cx + 8 * pick(-2, 2), y = cy + 8 * pick(-1, 1); break;
            default:
                x = k == 0 || pick(0, 1) ? cx : cx + pick(-20, 20);
                y = pick(0, 2) ? cy : cy + pick(-20, 20);
                if (pick(0, 3) == 0) x = cx;
                break;
        }
        c.x[k] = static_cast<int16_t>(x);
        c.y[k] = static_cast<int16_t>(y);
    }
    return c;
}

// Strips that cover the surface's rows in order, some reaching past its
// edges.
std::vector<gx_strip> strips_of(const std::vector<int32_t>& tops, int32_t last) {
    std::vector<gx_strip> strips;
    for (size_t k = 0; k < tops.size(); ++k)
        strips.push_back({tops[k], k + 1 < tops.size() ? tops[k + 1] - 1 : last, 0});
    return strips;
}

void compare_strips(const std::vector<gx_strip>& layout, uint16_t rows, uint32_t seed, int count) {
    test_surface whole(rows), assembled(rows);
    std::mt19937 rng(seed);
    for (uint8_t& byte : whole.memory) byte = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> start = whole.memory;
    std::vector<std::vector<uint8_t>> own(layout.size(), start);
    const size_t stride = whole.record.stride;
    gx_reset_state();
    std::vector<gx_strip> strips = layout;
    for (gx_strip& s : strips) s.quad_state = gx_quad_state_of(gx_quad_order);
    static const int kinds[] = {0, 0, 1, 1, 1, 4, 4, 5, 2, 3};
    for (int n = 0; n < count; ++n) {
        const int kind = kinds[rng() % 10];
        const corners c = random_corners(rng, kind, rows);
        const auto shade = static_cast<int16_t>(rng() & 0xFF);
        const bool quad = rng() % 2 == 0;
        gx_select(&whole.record);
        if (quad) {
            gx_fill_quad(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], shade);
        } else {
            gx_fill_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], shade);
        }
        assembled.memory = start;
        for (size_t k = 0; k < strips.size(); ++k) {
            gx_strip& s = strips[k];
            gx_surface record = {own[k].data(), whole.record.stride, rows, 1};
            gx_select(&record);
            if (quad) {
                s.quad_state = gx_quad_step(s.quad_state, gx_quad_code(c.y[0], c.y[1], c.y[2], c.y[3]));
                gx_strip_fill_quad(s, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], shade);
            } else {
                gx_strip_fill_triangle(s, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], shade);
            }
            ASSERT_EQ(s.quad_state, gx_quad_state_of(gx_quad_order)) << "face " << n;
            for (int32_t y = s.top < 0 ? 0 : s.top; y <= s.bottom && y < rows; ++y)
                std::copy_n(own[k].begin() + y * stride, stride, assembled.memory.begin() + y * stride);
        }
        ASSERT_TRUE(whole.memory == assembled.memory) << "face " << n << " of kind " << kind << " seed " << seed;
    }
    for (size_t k = 0; k < strips.size(); ++k) {
        for (int32_t y = 0; y < rows; ++y) {
            if (y >= strips[k].top && y <= strips[k].bottom) continue;
            ASSERT_TRUE(
                std::equal(own[k].begin() + y * stride, own[k].begin() + (y + 1) * stride, start.begin() + y * stride))
                << "strip " << k << " wrote row " << y;
        }
    }
    gx_reset_state();
}

TEST(RasterStrip, StripsDrawExactlyTheRowsOfTheWholeShape) {
    const struct {
        uint16_t rows;
        std::vector<int32_t> tops;
        int32_t last;
    } layouts[] = {
        {240, {0}, 239},
        {240, {0, 120}, 239},
        {240, {0, 1, 2, 3, 100, 101, 238, 239}, 239},
        {240, {0, 37, 80, 97, 130, 177, 200, 221}, 239},
        {240, {-50, 60, 61, 180}, 400},    // the first and last reach past the surface
        {240, {-32768, 119, 120}, 32767},  // the whole range of rows
        {7, {0, 1, 2, 3, 4, 5, 6}, 6},     // one row each
    };
    uint32_t seed = 1;
    for (const auto& layout : layouts) compare_strips(strips_of(layout.tops, layout.last), layout.rows, seed++, 2000);
}

TEST(RasterStrip, AStripOutsideTheSurfaceDrawsNothingAndFollowsTheOrder) {
    const std::vector<gx_strip> layout = {{-100, -1, 0}, {0, 239, 0}, {240, 500, 0}, {30, 20, 0}};
    compare_strips(layout, 240, 99, 2000);
}

TEST(RasterStrip, QuadStepGivesEveryOrderTheSortGives) {
    // Every order of the corners, against corner rows with every pattern of
    // ties: the order gx_fill_quad leaves (on a surface of no rows, so that
    // nothing is drawn) against gx_quad_step.
    test_surface empty(0);
    gx_reset_state();
    gx_select(&empty.record);
    int16_t y[4];
    for (uint8_t state = 0; state < 24; ++state) {
        for (int pattern = 0; pattern < 256; ++pattern) {
            for (int k = 0; k < 4; ++k) y[k] = static_cast<int16_t>(((pattern >> (2 * k)) & 3) * 5 - 7);
            gx_quad_order_of(state, gx_quad_order);
            gx_fill_quad(0, y[0], 9, y[1], 9, y[2], 0, y[3], 1);
            ASSERT_EQ(gx_quad_step(state, gx_quad_code(y[0], y[1], y[2], y[3])), gx_quad_state_of(gx_quad_order))
                << "state " << int{state} << " rows pattern " << pattern;
        }
    }
    const uint16_t not_an_order[4] = {0, 1, 1, 3};
    EXPECT_EQ(gx_quad_state_of(not_an_order), GX_QUAD_NO_STATE);
    gx_reset_state();
}

}  // namespace
