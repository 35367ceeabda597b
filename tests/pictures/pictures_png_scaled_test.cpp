// Scaled pictures (--resolution): the size that fits the request with the
// pixels twice as tall as wide, 8-bit greys, and each pixel the mean grey of
// the part of the display it covers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "host/vram.h"
#include "tests/support/temp_path.h"

namespace {

// Pixel values 0..3 give the greys 255, 170, 85, 0.
void set_pixel(std::vector<uint8_t>& vram, unsigned x, unsigned y, unsigned value) {
    uint8_t& byte = vram[y * VRAM_STRIDE + x / 4];
    const unsigned shift = (x % 4) * 2;  // the leftmost pixel in the low bits
    byte = static_cast<uint8_t>((byte & ~(3u << shift)) | (value << shift));
}

std::vector<uint8_t> blank_display() { return std::vector<uint8_t>(VRAM_SIZE, 0); }

png_file_info scaled(const std::vector<uint8_t>& vram, uint32_t width, uint32_t height) {
    const std::string path = temp_path("platform_png_scaled.png");
    png_file_info picture;
    EXPECT_TRUE(png_write_display_scaled(path.c_str(), vram.data(), width, height));
    EXPECT_TRUE(png_inspect(path.c_str(), &picture));
    std::remove(path.c_str());
    return picture;
}

TEST(PlatformPngScaled, SizeFitsTheRequestAsTheDisplayIsShown) {
    struct size_case {
        uint32_t ask_width, ask_height, width, height;
    };
    // The 640 x 240 picture is shown as 640 x 480: a 4:3 shape.
    const size_case cases[] = {
        {128, 128, 128, 96},    {256, 256, 256, 192},  {640, 480, 640, 480}, {100, 300, 100, 75}, {300, 100, 133, 100},
        {1280, 960, 1280, 960}, {2000, 480, 640, 480}, {1, 1, 1, 1},         {1, 8192, 1, 1},
    };
    const std::vector<uint8_t> vram = blank_display();
    for (const size_case& c : cases) {
        const png_file_info picture = scaled(vram, c.ask_width, c.ask_height);
        EXPECT_EQ(picture.width, c.width) << c.ask_width << "," << c.ask_height;
        EXPECT_EQ(picture.height, c.height) << c.ask_width << "," << c.ask_height;
        EXPECT_EQ(picture.bit_depth, 8);
        EXPECT_FALSE(picture.paletted);
        ASSERT_EQ(picture.rows.size(), c.height);
        for (const auto& row : picture.rows) {
            for (uint32_t x = 0; x < c.width; x++) ASSERT_EQ(row[x], 255) << c.ask_width;  // all white
        }
    }
}

TEST(PlatformPngScaled, HalvesStayHalvesAcrossAndDown) {
    std::vector<uint8_t> left_black = blank_display(), top_dark = blank_display();
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        for (unsigned x = 0; x < 640; x++) {
            if (x < 320) set_pixel(left_black, x, y, 3);
            if (y < 120) set_pixel(top_dark, x, y, 2);
        }
    }
    const png_file_info across = scaled(left_black, 64, 48);
    const png_file_info down = scaled(top_dark, 64, 48);
    ASSERT_EQ(across.rows.size(), 48u);
    ASSERT_EQ(down.rows.size(), 48u);
    for (unsigned y = 0; y < 48; y++) {
        for (unsigned x = 0; x < 64; x++) {
            EXPECT_EQ(across.rows[y][x], x < 32 ? 0 : 255) << x << "," << y;
            EXPECT_EQ(down.rows[y][x], y < 24 ? 85 : 255) << x << "," << y;
        }
    }
}

TEST(PlatformPngScaled, EachPixelIsTheMeanOfWhatItCovers) {
    // Columns alternate between values 0 and 2 (greys 255 and 85): at half
    // the width every pixel covers one of each.
    std::vector<uint8_t> stripes = blank_display();
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        for (unsigned x = 1; x < 640; x += 2) set_pixel(stripes, x, y, 2);
    }
    const png_file_info half = scaled(stripes, 320, 240);
    ASSERT_EQ(half.width, 320u);
    for (const auto& row : half.rows) {
        for (unsigned x = 0; x < 320; x++) ASSERT_EQ(row[x], 170) << x;
    }

    // One black display pixel at twice the shown size is a block 2 wide
    // and 4 tall (each display row is shown twice).
    std::vector<uint8_t> dot = blank_display();
    set_pixel(dot, 10, 5, 3);
    const png_file_info big = scaled(dot, 1280, 960);
    ASSERT_EQ(big.rows.size(), 960u);
    for (unsigned y = 18; y < 26; y++) {
        for (unsigned x = 18; x < 24; x++) {
            const bool inside = x >= 20 && x < 22 && y >= 20 && y < 24;
            EXPECT_EQ(big.rows[y][x], inside ? 0 : 255) << x << "," << y;
        }
    }
}

}  // namespace
