// Lines in 8.8 fixed point: the exact pixels of sloped, steep, vertical and
// horizontal lines, and the outlines made of them.
#include <gtest/gtest.h>

#include <cstring>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

class RasterLine : public surface_test {
protected:
    std::set<pixel_xy> drawn() const { return drawn_pixels(surface.record); }
};

struct line_case {
    int16_t x1, y1, x2, y2;
    std::set<pixel_xy> pixels;
};

TEST_F(RasterLine, PixelsOfTheLine) {
    // The slope is truncated before it is multiplied by the full coordinate, so lines can miss
    // their end points. From (0,0) to (10,3) the slope is 768/10 = 76, and x = 10 gives 760 >> 8 =
    // 2, not 3. From (600,100) the lost fraction adds up over 600 columns, and the line starts on
    // row 98. Left of the surface, a horizontal line is clamped to pixel 0 as a span is, while a
    // sloped one loses its pixels.
    const line_case cases[] = {
        {0, 0, 10, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 2}}},
        {2, 1, 7, 3, {{2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}}},
        {600,
         100,
         610,
         103,
         {{600, 98},
          {601, 98},
          {602, 98},
          {603, 99},
          {604, 99},
          {605, 99},
          {606, 99},
          {607, 100},
          {608, 100},
          {609, 100},
          {610, 101}}},
        {0, 0, 3, 10, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}, {2, 9}, {2, 10}}},
        {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {5, 5, 5, 1, {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}},
        {3, 2, 9, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}},
        {-20, 7, -5, 7, {{0, 7}}},
        {-20, 7, -5, 9, {}},
        {4, 4, 4, 4, {{4, 4}}},
    };
    for (const auto& c : cases) {
        clear();
        gx_line(c.x1, c.y1, c.x2, c.y2, 48);
        EXPECT_EQ(drawn(), c.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        // The reversed line must give the same pixels, so the result may not depend on which end
        // comes first.
        clear();
        gx_line(c.x2, c.y2, c.x1, c.y1, 48);
        EXPECT_EQ(drawn(), c.pixels) << "reversed " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// 32767 is the largest 16-bit coordinate. A 16-bit counter stepping past it would wrap to -32768
// and never get beyond the end, so the loop has to stop on that value itself.
TEST_F(RasterLine, MajorAxisRunsTo32767AndStops) {
    // A steep line down the surface's column 10 and far below it.
    gx_line(10, 0, 10, 32767, 48);
    std::set<pixel_xy> column;
    for (int y = 0; y < 240; ++y) column.insert({10, y});
    EXPECT_EQ(drawn(), column);

    clear();
    gx_line(0, 5, 32767, 6, 48);  // slope 256/32767 truncates to 0: row 5 throughout
    EXPECT_EQ(row_runs(surface.record, 5), (std::vector<pixel_run>{{0, 1023}}));
    EXPECT_EQ(drawn_rows(surface.record), (std::vector<int>{5}));
}

TEST_F(RasterLine, TriangleIsItsThreeLines) {
    gx_triangle(0, 0, 10, 3, 3, 10, 48);
    test_surface expected;
    // From here on the drawing goes to the second surface. All lines share one shade, so pixels
    // where they overlap do not depend on the drawing order.
    gx_select(&expected.record);
    gx_line(0, 0, 10, 3, 48);
    gx_line(3, 10, 10, 3, 48);
    gx_line(0, 0, 3, 10, 48);
    EXPECT_EQ(surface.memory, expected.memory);
}

TEST_F(RasterLine, QuadLinesJoinEveryPairOfPoints) {
    // An outline of four corners and both of its diagonals.
    gx_quad_lines(0, 0, 10, 3, 7, 12, 1, 9, 48);
    test_surface expected;
    gx_select(&expected.record);
    gx_line(0, 0, 10, 3, 48);
    gx_line(7, 12, 10, 3, 48);
    gx_line(0, 0, 7, 12, 48);
    gx_line(1, 9, 7, 12, 48);
    gx_line(1, 9, 10, 3, 48);
    gx_line(1, 9, 0, 0, 48);
    EXPECT_EQ(surface.memory, expected.memory);
}

TEST_F(RasterLine, LinePixelsAreDithered) {
    gx_line(0, 0, 0, 3, 1);  // shade 1 reaches column 0 of no cell row
    gx_line(3, 0, 3, 3, 1);  // but (3, 0) of every cell
    // The line down column 0 writes only zeros, and the one down column 3 meets the set pixel of
    // the cell on row 0 alone.
    EXPECT_EQ(drawn(), (std::set<pixel_xy>{{3, 0}}));
}

}  // namespace
