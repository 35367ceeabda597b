// Filled triangles and quadrilaterals against their rules followed literally
// (edges in 8.8 fixed point, x from the full product on every row, spans set
// pixel by pixel): long random sequences of faces small and large, on and off
// the surface, with wrapping coordinates and corners sharing rows, compared
// byte for byte after every face, together with the quadrilateral corner
// order each call leaves for the next.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "raster/gx.h"
#include "tests/support/pixels.h"
#include "tests/support/reference_raster.h"

namespace {

struct corners {
    int16_t x[4], y[4];
};

// Corners of one kind of face: 0 a few pixels across, 1 a typical face,
// 2 larger than the picture, 3 anywhere in 16 bits, 4 corners on shared rows
// and columns.
corners random_corners(std::mt19937& rng, int kind, int32_t width, int32_t rows) {
    corners c{};
    auto pick = [&](int32_t lo, int32_t hi) {
        return static_cast<int32_t>(lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)));
    };
    const int32_t cx = pick(-30, width + 30), cy = pick(-30, rows + 30);
    for (int k = 0; k < 4; ++k) {
        int32_t x = 0, y = 0;
        switch (kind) {
            case 0: x = cx + pick(-6, 6), y = cy + pick(-6, 6); break;
            case 1: x = cx + pick(-25, 25), y = cy + pick(-25, 25); break;
            case 2: x = pick(-300, width + 300), y = pick(-200, rows + 200); break;
            case 3: x = pick(-32768, 32767), y = pick(-32768, 32767); break;
            default: x = cx + 8 * pick(-2, 2), y = cy + 8 * pick(-1, 1); break;
        }
        c.x[k] = static_cast<int16_t>(x);
        c.y[k] = static_cast<int16_t>(y);
    }
    return c;
}

void compare_random_faces(uint16_t rows, uint16_t stride, uint32_t seed, int count) {
    test_surface surface(rows, stride);
    std::mt19937 rng(seed);
    for (uint8_t& byte : surface.memory) byte = static_cast<uint8_t>(rng());
    gx_reset_state();
    gx_select(&surface.record);
    reference_raster reference(surface.memory.data(), stride, rows);
    static const int kinds[] = {0, 0, 0, 1, 1, 1, 4, 4, 2, 3};
    for (int n = 0; n < count; ++n) {
        const int kind = kinds[rng() % 10];
        const corners c = random_corners(rng, kind, reference.width, rows);
        const auto shade = static_cast<int16_t>(rng() & 0xFF);
        const uint8_t* pattern = gx_pattern_row(shade);
        if (rng() % 2 == 0) {
            gx_fill_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], shade);
            reference.fill_triangle(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], pattern);
        } else {
            gx_fill_quad(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], shade);
            reference.fill_quad(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], pattern);
        }
        ASSERT_TRUE(surface.memory == reference.bytes) << "face " << n << " of kind " << kind << " seed " << seed;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(gx_quad_order[k], reference.quad_order[k]) << "face " << n;
    }
    gx_reset_state();
}

TEST(RasterFillReference, FacesOnTheFrameSurfaceMatchTheirRules) {
    compare_random_faces(240, 256, 1, 1500);
    compare_random_faces(240, 256, 2, 1500);
}

TEST(RasterFillReference, FacesOnNarrowSurfacesMatchTheirRules) {
    // Rows of fewer than eight bytes are written a byte at a time.
    compare_random_faces(24, 4, 3, 1500);
    compare_random_faces(24, 7, 4, 1500);
    compare_random_faces(24, 9, 5, 1500);
}

}  // namespace
