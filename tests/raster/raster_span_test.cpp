// Pixels, spans, rectangles and clearing: clipping of pixels, clamping of
// span ends, the byte layout of spans, and loops that run to row 32767.
#include <gtest/gtest.h>

#include <cstring>

#include "host/vram.h"
#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

// A row has 256 bytes of four pixels each.
constexpr int W = 1024;
constexpr int H = 240;

class RasterSpan : public surface_test {
protected:
    const uint8_t* row(int y) const { return surface.memory.data() + 256 * y; }
};

// Both ends are included; with from greater than to the set is empty.
std::set<pixel_xy> row_pixels(int y, int from, int to) {
    std::set<pixel_xy> pixels;
    for (int x = from; x <= to; ++x) pixels.insert({x, y});
    return pixels;
}

TEST_F(RasterSpan, PsetOutsideTheSurfaceChangesNothing) {
    // The values sit just past each border and at the 16-bit limits. Unclipped, x = 1024 on row 0
    // would address byte 256, the first byte of row 1.
    const pixel_xy outside[] = {{-1, 0}, {W, 0}, {0, -1}, {0, H}, {-32768, 5}, {32767, 5}, {5, 32767}, {5, -32768}};
    for (const auto& [x, y] : outside) gx_pset(static_cast<int16_t>(x), static_cast<int16_t>(y), 48);
    EXPECT_TRUE(drawn_pixels(surface.record).empty());
}

TEST_F(RasterSpan, PsetOfLastPixelSetsTopBitsOfLastByte) {
    gx_pset(W - 1, H - 1, 48);
    // Pixel 1023 is the fourth of its byte, so its value 3 is shifted by 6: 0xC0.
    EXPECT_EQ(surface.memory.back(), 0xC0);
    EXPECT_EQ(drawn_pixels(surface.record), (std::set<pixel_xy>{{W - 1, H - 1}}));
}

// Shade 0 is written like the others, not treated as transparent. The mask for pixel 5 is 0x0C, so
// 0xFF becomes 0xF3, and value 2 then adds 0x08.
TEST_F(RasterSpan, PsetReplacesOnlyItsOwnTwoBits) {
    std::memset(surface.memory.data(), 0xFF, surface.memory.size());
    gx_pset(5, 0, 0);  // bits 2-3 of byte 1
    EXPECT_EQ(row(0)[1], 0xF3);
    gx_pset(5, 0, 32);  // value 2
    EXPECT_EQ(row(0)[1], 0xFB);
}

// The first pixel of a byte is in its low bits: pixels 2 and 3 fill the high half of byte 0,
// pixels 8 and 9 the low half of byte 2.
TEST_F(RasterSpan, HlineFillsBytesOfTheSpanOnly) {
    gx_hline(2, 0, 9, 48);
    EXPECT_EQ(row(0)[0], 0xF0);
    EXPECT_EQ(row(0)[1], 0xFF);
    EXPECT_EQ(row(0)[2], 0x0F);
    EXPECT_EQ(drawn_pixels(surface.record), row_pixels(0, 2, 9));
}

TEST_F(RasterSpan, HlineKeepsNeighboursOfItsEndBytes) {
    // A background of 1 in each pixel reveals neighbours that are overwritten, which a zero
    // background could hide.
    std::memset(surface.memory.data(), 0x55, surface.memory.size());
    gx_hline(2, 0, 9, 32);
    EXPECT_EQ(row(0)[0], 0xA5);
    EXPECT_EQ(row(0)[1], 0xAA);
    EXPECT_EQ(row(0)[2], 0x5A);
    EXPECT_EQ(row(0)[3], 0x55);
}

TEST_F(RasterSpan, HlineEndsMayComeInEitherOrder) {
    test_surface other;
    gx_hline(9, 0, 2, 23);
    gx_hline(300, 7, 17, 23);
    gx_select(&other.record);
    gx_hline(2, 0, 9, 23);
    gx_hline(17, 7, 300, 23);
    EXPECT_EQ(surface.memory, other.memory);
}

// The ends are clamped separately, so a span wholly beyond one side still leaves one pixel at that
// edge: -20..-3 becomes 0..0. gx_pset, by contrast, drops such pixels.
TEST_F(RasterSpan, HlineClampsEndsIntoTheSurface) {
    const struct {
        int16_t x1, x2;
        int first, last;
    } cases[] = {
        {-20, -3, 0, 0},
        {W + 10, W + 90, W - 1, W - 1},
        {-100, W + 100, 0, W - 1},
        {-32768, 32767, 0, W - 1},
        {32767, -32768, 0, W - 1},
        {3, 4, 3, 4},
        {4, 7, 4, 7},
        {6, 6, 6, 6},
    };
    for (const auto& c : cases) {
        std::memset(surface.memory.data(), 0, surface.memory.size());
        gx_hline(c.x1, 5, c.x2, 48);
        EXPECT_EQ(drawn_pixels(surface.record), row_pixels(5, c.first, c.last)) << c.x1 << ".." << c.x2;
    }
}

// Rows are not clamped as the ends are; a span above or below the surface disappears.
TEST_F(RasterSpan, HlineOutsideTheRowsDrawsNothing) {
    for (int16_t y : std::initializer_list<int16_t>{-1, H, -32768, 32767}) {
        gx_hline(-100, y, W + 100, 48);
        gx_hline(5, y, 5, 48);
    }
    EXPECT_TRUE(drawn_pixels(surface.record).empty());
}

TEST_F(RasterSpan, HlineUsesTheDitherRowOfItsOwnRow) {
    // Shade 40: cell rows EE BB EE BB.
    for (int16_t y = 0; y < 4; ++y) gx_hline(0, y, W - 1, 40);
    const uint8_t expected[4] = {0xEE, 0xBB, 0xEE, 0xBB};
    for (int y = 0; y < 4; ++y)
        for (int k = 0; k < 256; ++k) ASSERT_EQ(row(y)[k], expected[y]) << "row " << y << " byte " << k;
}

TEST_F(RasterSpan, BoxDrawsTwoRowsAndTwoColumns) {
    gx_box(5, 10, 8, 13, 48);
    std::set<pixel_xy> expected = row_pixels(10, 5, 8);
    expected.merge(row_pixels(13, 5, 8));
    for (int y = 10; y <= 13; ++y) expected.insert({{5, y}, {8, y}});
    EXPECT_EQ(drawn_pixels(surface.record), expected);
}

// The columns run from the first row down to the second, so with 20 before 10 they have no rows to
// cover. The two horizontal sides remain, as gx_hline takes its ends in either order.
TEST_F(RasterSpan, BoxWithRowsUpwardsDrawsOnlyTheRows) {
    gx_box(10, 20, 5, 10, 48);
    std::set<pixel_xy> expected = row_pixels(20, 5, 10);
    expected.merge(row_pixels(10, 5, 10));
    EXPECT_EQ(drawn_pixels(surface.record), expected);
}

TEST_F(RasterSpan, FillBox) {
    gx_fill_box(3, 2, 1, 4, 48);
    std::set<pixel_xy> expected;
    for (int y = 2; y <= 4; ++y) expected.merge(row_pixels(y, 1, 3));
    EXPECT_EQ(drawn_pixels(surface.record), expected);

    std::memset(surface.memory.data(), 0, surface.memory.size());
    // Reversed columns were accepted above, but reversed rows leave the fill with nothing to do.
    gx_fill_box(1, 4, 3, 2, 48);
    EXPECT_TRUE(drawn_pixels(surface.record).empty());
}

TEST_F(RasterSpan, BoxesRunToRow32767AndStop) {
    gx_fill_box(0, 235, 3, 32767, 48);
    EXPECT_EQ(drawn_rows(surface.record), (std::vector<int>{235, 236, 237, 238, 239}));

    std::memset(surface.memory.data(), 0, surface.memory.size());
    // Both horizontal sides lie off the surface, so only the two columns show. The loop must also
    // end at 32767 without wrapping.
    gx_box(0, -32768, 3, 32767, 48);
    std::set<pixel_xy> expected;
    for (int y = 0; y < H; ++y) expected.insert({{0, y}, {3, y}});
    EXPECT_EQ(drawn_pixels(surface.record), expected);
}

TEST_F(RasterSpan, ClearFillsWholeRowsOfTheSurface) {
    gx_clear(16);
    for (uint8_t byte : surface.memory) ASSERT_EQ(byte, 0x55);
}

TEST_F(RasterSpan, ClearOfTheDisplayCoversAllItsRows) {
    // The fixture has its own surface selected; the reset makes the display current, so that
    // gx_clear reaches vram_memory.
    gx_reset_state();
    std::memset(vram_memory, 0, sizeof vram_memory);
    gx_clear(16);
    for (unsigned k = 0; k < VRAM_ROWS * VRAM_STRIDE; ++k) ASSERT_EQ(vram_memory[k], 0x55) << k;
    // Display memory may extend beyond the visible rows, and clearing must leave that remainder
    // untouched.
    for (unsigned k = VRAM_ROWS * VRAM_STRIDE; k < VRAM_SIZE; ++k) ASSERT_EQ(vram_memory[k], 0) << k;
}

}  // namespace
