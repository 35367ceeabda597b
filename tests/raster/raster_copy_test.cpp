// Region copies between surfaces: whole bytes, corner order, destination
// rounding, and copies cut off at the edges of either surface.
#include <gtest/gtest.h>

#include <cstring>

#include "host/vram.h"
#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

// A source whose every byte tells where it came from, a destination of 0xEE.
class RasterCopy : public ::testing::Test {
protected:
    void SetUp() override {
        for (int y = 0; y < 240; ++y)
            for (int k = 0; k < 256; ++k) source.memory[256 * y + k] = mark(k, y);
    }
    static uint8_t mark(int column, int y) { return static_cast<uint8_t>(column * 7 + y * 13 + 1); }

    // Checks that destination byte (column, y) holds source byte (from_column, from_y)
    // inside the given rectangle of destination bytes, and 0xEE elsewhere.
    void expect_block(const test_surface& to, int to_column, int to_y, int columns, int rows, int from_column,
                      int from_y) const {
        for (int y = 0; y < to.record.rows; ++y) {
            for (int k = 0; k < to.record.stride; ++k) {
                const bool inside = k >= to_column && k < to_column + columns && y >= to_y && y < to_y + rows;
                const uint8_t expected = inside ? mark(from_column + k - to_column, from_y + y - to_y) : uint8_t{0xEE};
                ASSERT_EQ(to.memory[static_cast<size_t>(to.record.stride) * y + k], expected)
                    << "byte " << k << " of row " << y;
            }
        }
    }
    test_surface source;
    test_surface destination{240, 256, 0xEE};
};

TEST_F(RasterCopy, WholeFrameToTheDisplayLeavesHiddenBytes) {
    std::memset(vram_memory, 0xEE, sizeof vram_memory);
    gx_copy(0, 0, 639, 239, source.record, 0, 0, gx_display);
    for (int y = 0; y < 240; ++y)
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(vram_memory[256 * y + k], k < 160 ? mark(k, y) : 0xEE) << "byte " << k << " row " << y;
    for (unsigned k = 240 * 256; k < VRAM_SIZE; ++k) ASSERT_EQ(vram_memory[k], 0xEE);
}

TEST_F(RasterCopy, RectanglesAreWidenedToWholeBytes) {
    const struct {
        uint16_t x1, y1, x2, y2, dx, dy;
        int to_column, to_y, columns, rows, from_column, from_y;
    } cases[] = {
        {0, 0, 100, 239, 0, 0, 0, 0, 26, 240, 0, 0},     // pixels 0..103
        {639, 239, 0, 0, 0, 0, 0, 0, 160, 240, 0, 0},    // corners in either order
        {5, 3, 6, 3, 6, 9, 1, 9, 1, 1, 1, 3},            // one byte, destination x rounded down
        {20, 7, 47, 7, 80, 0, 20, 0, 7, 1, 5, 7},        // a single row
        {9, 10, 10, 30, 0, 100, 0, 100, 1, 21, 2, 10},   // a single byte column
        {33, 50, 12, 40, 401, 2, 100, 2, 6, 11, 3, 40},  // both corners exchanged
    };
    for (const auto& c : cases) {
        std::memset(destination.memory.data(), 0xEE, destination.memory.size());
        gx_copy(c.x1, c.y1, c.x2, c.y2, source.record, c.dx, c.dy, destination.record);
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        expect_block(destination, c.to_column, c.to_y, c.columns, c.rows, c.from_column, c.from_y);
    }
}

TEST_F(RasterCopy, StridesMayDiffer) {
    test_surface narrow(20, 16, 0xEE);
    gx_copy(8, 2, 23, 5, source.record, 4, 10, narrow.record);
    expect_block(narrow, 1, 10, 4, 4, 2, 2);
}

TEST_F(RasterCopy, RectanglesReachingOutsideAreCut) {
    test_surface small(20, 16, 0xEE);  // 16 bytes by 20 rows
    const struct {
        uint16_t x1, y1, x2, y2, dx, dy;
        int to_column, to_y, columns, rows, from_column, from_y;
    } cases[] = {
        {0, 0, 639, 239, 0, 0, 0, 0, 16, 20, 0, 0},            // larger than the destination
        {0, 0, 639, 239, 40, 15, 10, 15, 6, 5, 0, 0},          // runs off its right and bottom
        {1000, 230, 1100, 260, 0, 0, 0, 0, 6, 10, 250, 230},   // runs off the source
        {0, 0, 3, 3, 64, 0, 0, 0, 0, 0, 0, 0},                 // starts right of the destination
        {0, 0, 3, 3, 0, 20, 0, 0, 0, 0, 0, 0},                 // starts below it
        {0, 240, 3, 300, 0, 0, 0, 0, 0, 0, 0, 0},              // starts below the source
        {65535, 65535, 65535, 65535, 0, 0, 0, 0, 0, 0, 0, 0},  // "negative" corners
        {0, 0, 65535, 65535, 65535, 65535, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::memset(small.memory.data(), 0xEE, small.memory.size());
        gx_copy(c.x1, c.y1, c.x2, c.y2, source.record, c.dx, c.dy, small.record);
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " to " << c.dx << ","
                                        << c.dy);
        expect_block(small, c.to_column, c.to_y, c.columns, c.rows, c.from_column, c.from_y);
    }
}

}  // namespace
