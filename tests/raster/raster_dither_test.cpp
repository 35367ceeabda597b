// The dither table and the viewer's shade lookup (low byte, modulo 50).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

// The 51 levels as published: cell rows 0..3 of each level in hexadecimal.
const char* const published_levels[51] = {
    "00 00 00 00", "40 00 00 00", "40 00 04 00", "40 00 44 00", "44 00 44 00", "44 10 44 00", "44 10 44 01",
    "44 10 44 11", "44 11 44 11", "44 51 44 11", "44 51 44 15", "44 51 44 55", "44 55 44 55", "54 55 44 55",
    "54 55 45 55", "54 55 55 55", "55 55 55 55", "95 55 55 55", "95 55 59 55", "95 55 99 55", "99 55 99 55",
    "99 65 99 55", "99 65 99 56", "99 65 99 66", "99 66 99 66", "99 A6 99 66", "99 A6 99 6A", "99 A6 99 AA",
    "99 AA 99 AA", "A9 AA 99 AA", "A9 AA 9A AA", "A9 AA AA AA", "AA AA AA AA", "EA AA AA AA", "EA AA AE AA",
    "EA AA EE AA", "EE AA EE AA", "EE BA EE AA", "EE BA EE AB", "EE BA EE BB", "EE BB EE BB", "EE FB EE BB",
    "EE FB EE BF", "EE FB EE FF", "EE FF EE FF", "FE FF EE FF", "FE FF EF FF", "FE FF FF FF", "FF FF FF FF",
    "FF FF FF FF", "FF FF FF FF",
};

// Uppercase digits and single spaces give the notation of published_levels, so the strings compare
// directly. Four bytes need 11 characters and a terminator, which fits the buffer.
std::string hex_row(const uint8_t* bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

TEST(RasterDitherTable, MatchesPublishedLevels) {
    for (int level = 0; level < 51; ++level)
        EXPECT_EQ(hex_row(gx_dither[level]), published_levels[level]) << "level " << level;
}

// Cell (c, r) at level L: min(3, L div 16 + (T[r][c] < L mod 16)).
TEST(RasterDitherTable, FollowsThresholdMatrixCellByCell) {
    // Each value 0 to 15 stands once in the matrix, so level L raises exactly L mod 16 of the 16
    // cells. At level 1 that is just the cell with threshold 0, at column 3 of row 0.
    const int threshold[4][4] = {{15, 3, 12, 0}, {7, 11, 4, 8}, {13, 1, 14, 2}, {5, 9, 6, 10}};
    for (int level = 0; level < 51; ++level) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                int expected = level / 16 + (threshold[r][c] < level % 16 ? 1 : 0);
                // Levels 49 and 50 start from 49 / 16 = 3, and a raised cell would reach 4, which
                // two bits cannot hold.
                if (expected > 3) expected = 3;
                // Column 0 sits in the lowest two bits. At level 1, row 0 is 0x40, and 0x40 >> 6
                // gives 1 for column 3.
                EXPECT_EQ((gx_dither[level][r] >> (2 * c)) & 3, expected)
                    << "level " << level << " cell (" << c << ", " << r << ")";
            }
        }
    }
}

TEST(RasterDitherTable, SolidLevelsAndTopRepeats) {
    const struct {
        int level;
        uint8_t byte;
    } solid[] = {{0, 0x00}, {16, 0x55}, {32, 0xAA}, {48, 0xFF}, {49, 0xFF}, {50, 0xFF}};
    for (const auto& s : solid)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(gx_dither[s.level][r], s.byte) << "level " << s.level;
}

TEST(RasterViewerShade, LowByteModulo50PicksTheRow) {
    // The low byte counts as signed and the remainder is brought into 0..49: 300 is 0x012C, low
    // byte 44; -128 + 150 = 22.
    const struct {
        int16_t shade;
        int row;
    } cases[] = {
        {0, 0},    {1, 1},   {49, 49}, {50, 0},   {99, 49},   {100, 0},     {127, 27},
        {300, 44}, {-1, 49}, {-50, 0}, {-51, 49}, {-128, 22}, {0x0130, 48}, {static_cast<int16_t>(0xFF05), 5},
    };
    // This compares row addresses, not bytes, so rows 48 and 49 count as different although their
    // contents are equal.
    for (const auto& c : cases) EXPECT_EQ(gx_pattern_row(c.shade), gx_dither[c.row]) << "shade " << c.shade;
}

class RasterViewerShadeDrawing : public surface_test {
protected:
};

TEST_F(RasterViewerShadeDrawing, ShadeOneSetsOnePixelPerCell) {
    gx_fill_box(0, 0, 15, 7, 1);
    const std::set<pixel_xy> expected = {{3, 0}, {7, 0}, {11, 0}, {15, 0}, {3, 4}, {7, 4}, {11, 4}, {15, 4}};
    EXPECT_EQ(drawn_pixels(surface.record), expected);
    for (const auto& [x, y] : expected) EXPECT_EQ(pixel_value(surface.record, x, y), 1);
}

TEST_F(RasterViewerShadeDrawing, CellIsAnchoredToTheSurfaceNotTheShape) {
    // Shade 2 adds (1, 2) of each cell; a box starting at (2, 1) still meets it at x = 5, y = 2.
    gx_fill_box(2, 1, 6, 2, 2);
    // The other pixel of shade 2, (3, 0) of the cell, would need y = 0 or 4, outside this box.
    EXPECT_EQ(drawn_pixels(surface.record), (std::set<pixel_xy>{{5, 2}}));
}

TEST_F(RasterViewerShadeDrawing, Shade50DrawsLikeShade0And99LikeShade49) {
    // Filling with 3 first means that the second clear must really write zeros to leave an empty
    // picture.
    gx_clear(48);
    gx_clear(50);
    EXPECT_TRUE(drawn_pixels(surface.record).empty());

    test_surface other;
    gx_clear(99);
    gx_select(&other.record);
    gx_clear(49);
    EXPECT_EQ(surface.memory, other.memory);
    // The other surface is still selected, so shade 300 is drawn there and shade 44 on the
    // fixture's surface.
    gx_clear(300);
    gx_select(&surface.record);
    gx_clear(44);
    EXPECT_EQ(surface.memory, other.memory);
}

}  // namespace
