// Filled discs and circle outlines: the runs of each row for small radii,
// clipping through spans, and negative radii.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

using row_pixels = std::map<int, std::vector<pixel_run>>;

class RasterDisc : public surface_test {
protected:
    // Maps each drawn row to its runs of pixels. Rows without drawing get no key, so comparing
    // whole maps also catches a row drawn where none is expected.
    row_pixels rows() const {
        row_pixels found;
        for (int y : drawn_rows(surface.record)) found[y] = row_runs(surface.record, y);
        return found;
    }
};

// Around (50, 100). h = 0, 3, 4, 4, 4, 5 for d = 5 .. 0 when r = 5.
TEST_F(RasterDisc, FilledDiscRows) {
    // A run holds its first and last column, both included. With r = 5, row 97 is d = 3, so h = 4
    // and the run is 50 - 4 to 50 + 4.
    const struct {
        int16_t r;
        row_pixels expected;
    } cases[] = {
        {0, {{100, {{50, 50}}}}},
        {1, {{99, {{50, 50}}}, {100, {{49, 51}}}, {101, {{50, 50}}}}},
        {5,
         {{95, {{50, 50}}},
          {96, {{47, 53}}},
          {97, {{46, 54}}},
          {98, {{46, 54}}},
          {99, {{46, 54}}},
          {100, {{45, 55}}},
          {101, {{46, 54}}},
          {102, {{46, 54}}},
          {103, {{46, 54}}},
          {104, {{47, 53}}},
          {105, {{50, 50}}}}},
        {-1, {}},
        {-32768, {}},
    };
    for (const auto& c : cases) {
        clear();
        gx_fill_disc(50, 100, c.r, 48);
        EXPECT_EQ(rows(), c.expected) << "r = " << c.r;
    }
}

TEST_F(RasterDisc, CircleRows) {
    // In these rows each side runs from its own h to that of the next row outward. For r = 5, row
    // 97 has h = 4 and row 96 has h = 3, giving 46..47 and 53..54. Row 96 reaches in to h = 0, so
    // its two sides join as 47..53.
    const struct {
        int16_t r;
        row_pixels expected;
    } cases[] = {
        {0, {{100, {{50, 50}}}}},
        {1, {{99, {{50, 50}}}, {100, {{49, 51}}}, {101, {{50, 50}}}}},
        {5,
         {{95, {{50, 50}}},
          {96, {{47, 53}}},
          {97, {{46, 47}, {53, 54}}},
          {98, {{46, 46}, {54, 54}}},
          {99, {{46, 46}, {54, 54}}},
          {100, {{45, 46}, {54, 55}}},
          {101, {{46, 46}, {54, 54}}},
          {102, {{46, 46}, {54, 54}}},
          {103, {{46, 47}, {53, 54}}},
          {104, {{47, 53}}},
          {105, {{50, 50}}}}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        clear();
        gx_circle(50, 100, c.r, 48);
        EXPECT_EQ(rows(), c.expected) << "r = " << c.r;
    }
}

TEST_F(RasterDisc, DiscLeftOfTheSurfaceMarksColumnZero) {
    // The disc's rightmost pixel is x = -20 + 10 = -10, so both ends of each span are negative.
    gx_fill_disc(-20, 5, 10, 48);
    // Rows -5..15; those inside the surface are 0..15, each clamped to column 0.
    row_pixels expected;
    for (int y = 0; y <= 15; ++y) expected[y] = {{0, 0}};
    EXPECT_EQ(rows(), expected);
}

TEST_F(RasterDisc, LargeRadiusCoversTheSurface) {
    gx_fill_disc(0, 120, 32767, 48);
    for (uint8_t byte : surface.memory) ASSERT_EQ(byte, 0xFF);
}

TEST_F(RasterDisc, SpanEndsWrapIn16Bits) {
    // cx + w passes 32767 and wraps to a negative x: both ends clamp to column 0.
    gx_fill_disc(512, 120, 32767, 48);
    row_pixels expected;
    for (int y = 0; y < 240; ++y) expected[y] = {{0, 0}};
    EXPECT_EQ(rows(), expected);
}

}  // namespace
