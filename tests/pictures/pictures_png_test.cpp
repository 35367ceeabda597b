// Display pictures as PNG: the file is checked as libpng reads it (format,
// palette, pixel order) and read back through png_read_display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "host/vram.h"
#include "tests/support/temp_path.h"

namespace {

// Every byte of the display different from its neighbours and rows, and the
// hidden bytes 160..255 filled, which must not show.
std::vector<uint8_t> asymmetric_display() {
    std::vector<uint8_t> vram(VRAM_SIZE, 0);
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        for (unsigned x = 0; x < VRAM_STRIDE; x++) {
            vram[y * VRAM_STRIDE + x] = x < VRAM_VISIBLE_BYTES ? static_cast<uint8_t>(x * 7 + y * 13 + x * y) : 0xFF;
        }
    }
    vram[0] = 0x1B;  // pixels 0..3 of row 0: 3, 2, 1, 0
    return vram;
}

TEST(PlatformPng, PictureIsTwoBitIndexedWithTheGreyPalette) {
    const std::vector<uint8_t> vram = asymmetric_display();
    const std::string path = temp_path("platform_png_format.png");
    ASSERT_TRUE(png_write_display(path.c_str(), vram.data()));
    png_file_info picture;
    ASSERT_TRUE(png_inspect(path.c_str(), &picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 240u);
    EXPECT_EQ(picture.bit_depth, 2);
    EXPECT_TRUE(picture.paletted);
    ASSERT_EQ(picture.palette.size(), 4u);
    const int greys[4] = {255, 170, 85, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(picture.palette[i][0], greys[i]) << i;
        EXPECT_EQ(picture.palette[i][1], greys[i]) << i;
        EXPECT_EQ(picture.palette[i][2], greys[i]) << i;
    }
    // Pixels 3, 2, 1, 0 from the left: PNG puts the leftmost in the top bits.
    EXPECT_EQ(picture.rows[0][0], 0xE4);
    std::remove(path.c_str());
}

TEST(PlatformPng, EveryPixelKeepsItsPlace) {
    const std::vector<uint8_t> vram = asymmetric_display();
    const std::string path = temp_path("platform_png_pixels.png");
    ASSERT_TRUE(png_write_display(path.c_str(), vram.data()));
    png_file_info picture;
    ASSERT_TRUE(png_inspect(path.c_str(), &picture));
    ASSERT_EQ(picture.rows.size(), 240u);
    int wrong = 0;
    for (unsigned y = 0; y < 240; y++) {
        ASSERT_EQ(picture.rows[y].size(), 160u);
        for (unsigned x = 0; x < 640; x++) {
            const int shown = (picture.rows[y][x / 4] >> (6 - 2 * (x % 4))) & 3;
            const int stored = (vram[y * VRAM_STRIDE + x / 4] >> (2 * (x % 4))) & 3;
            if (shown != stored && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    std::remove(path.c_str());
}

TEST(PlatformPng, ReadBackGivesTheVisibleBytesAndZeroBeyond) {
    const std::vector<uint8_t> vram = asymmetric_display();
    const std::string path = temp_path("platform_png_back.png");
    ASSERT_TRUE(png_write_display(path.c_str(), vram.data()));
    std::vector<uint8_t> back(VRAM_ROWS * VRAM_STRIDE, 0xCC);
    ASSERT_TRUE(png_read_display(path.c_str(), back.data()));
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        for (unsigned x = 0; x < VRAM_STRIDE; x++) {
            const uint8_t expected = x < VRAM_VISIBLE_BYTES ? vram[y * VRAM_STRIDE + x] : 0;
            ASSERT_EQ(back[y * VRAM_STRIDE + x], expected) << "byte " << x << " of row " << y;
        }
    }
    std::remove(path.c_str());
}

TEST(PlatformPng, FailuresReturnFalse) {
    std::vector<uint8_t> vram(VRAM_SIZE, 0);
    const std::string missing = temp_path("no-such-folder/picture.png");
    EXPECT_FALSE(png_write_display(missing.c_str(), vram.data()));
    EXPECT_FALSE(png_read_display(missing.c_str(), vram.data()));
    // A file that is not a PNG.
    const std::string text = temp_path("platform_png_text.png");
    std::FILE* f = std::fopen(text.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("ROKU4\r", f);
    std::fclose(f);
    EXPECT_FALSE(png_read_display(text.c_str(), vram.data()));
    std::remove(text.c_str());
}

// The picture's rows are deflated in parts divided by their work: a busy
// picture, a flat one, and ones flat but for their first or last row (the
// parts then crowd at one end) all read back whole.
TEST(PlatformPng, PicturesWhosePartsCrowdAtOneEndReadBackWhole) {
    std::vector<uint8_t> first_row(VRAM_SIZE, 0x55), last_row(VRAM_SIZE, 0x55);
    for (unsigned x = 0; x < VRAM_VISIBLE_BYTES; x++) {
        first_row[x] = uint8_t(x);
        last_row[(VRAM_ROWS - 1) * VRAM_STRIDE + x] = uint8_t(x);
    }
    const std::vector<std::vector<uint8_t>> displays = {asymmetric_display(), std::vector<uint8_t>(VRAM_SIZE, 0),
                                                        first_row, last_row};
    const std::string path = temp_path("platform_png_parts.png");
    for (size_t k = 0; k < displays.size(); k++) {
        ASSERT_TRUE(png_write_display(path.c_str(), displays[k].data()));
        std::vector<uint8_t> back(VRAM_ROWS * VRAM_STRIDE, 0xCC);
        ASSERT_TRUE(png_read_display(path.c_str(), back.data()));
        for (unsigned y = 0; y < VRAM_ROWS; y++) {
            for (unsigned x = 0; x < VRAM_VISIBLE_BYTES; x++)
                ASSERT_EQ(back[y * VRAM_STRIDE + x], displays[k][y * VRAM_STRIDE + x]) << k << ": " << x << "," << y;
        }
    }
    std::remove(path.c_str());
}

}  // namespace
