// Display pictures as PNG: the file is checked with libpng itself (format,
// palette, pixel order) and read back through png_read_display.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/vram.h"
#include "tests/support/temp_path.h"

namespace {

// Every byte of the display different from its neighbours and rows, and the
// hidden bytes 160..255 filled, which must not show.
std::vector<uint8_t> asymmetric_display() {
    std::vector<uint8_t> vram(VRAM_SIZE, 0);
    for (unsigned y = 0; y < VRAM_ROWS; y++) {
        for (unsigned x = 0; x < VRAM_STRIDE; x++) {
            // Along a row the value steps by 7 + y and down a column by 13 + x. Neither is a
            // multiple of 256 for 240 rows and 160 visible bytes, so a picture shifted by one byte
            // or one row cannot match.
            vram[y * VRAM_STRIDE + x] =
                x < VRAM_VISIBLE_BYTES ? static_cast<uint8_t>(x * 7 + y * 13 + x * y) : 0xFF;
        }
    }
    // In binary 00 01 10 11, with pixel 0 in the lowest pair. The four pixels all differ, so bytes
    // copied to the file without reversing the pairs would give 0x1B there and not 0xE4.
    vram[0] = 0x1B;  // pixels 0..3 of row 0: 3, 2, 1, 0
    return vram;
}

// Filled by decode. The palette stays empty when the file has no PLTE chunk, and each row keeps
// its packed bytes, four pixels to a byte at 2 bits.
struct decoded_png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::vector<std::vector<uint8_t>> rows;  // as stored: leftmost pixel in the high bits
};

// Reads the whole file through libpng, independently of png_read_display, so a mistake shared by
// the project's writer and reader still shows. After a false return, out may be partly filled.
bool decode(const std::string& path, decoded_png* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handler jumps back here, so this must stand before the first call
    // that reads. Any later error then frees the structs, closes the file and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The size, depth, colour type and palette below are known only once this call has read the
    // chunks before the image data.
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->color_type = png_get_color_type(png, info);
    png_colorp colors = nullptr;
    int count = 0;
    // The colours belong to info, so they are copied out before the structs are destroyed.
    if (png_get_PLTE(png, info, &colors, &count) != 0) out->palette.assign(colors, colors + count);
    // No transformations are requested, so this is the packed size: 640 pixels of 2 bits make 160
    // bytes.
    const size_t row_bytes = png_get_rowbytes(png, info);
    out->rows.assign(out->height, std::vector<uint8_t>(row_bytes));
    for (auto& row : out->rows) png_read_row(png, row.data(), nullptr);
    // Reads on to the end of the file, so damage after the last row also fails through the jump
    // above.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

TEST(PlatformPng, PictureIsTwoBitIndexedWithTheGreyPalette) {
    const std::vector<uint8_t> vram = asymmetric_display();
    const std::string path = temp_path("platform_png_format.png");
    ASSERT_TRUE(png_write_display(path.c_str(), vram.data()));
    decoded_png picture;
    ASSERT_TRUE(decode(path, &picture));
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 240u);
    EXPECT_EQ(picture.bit_depth, 2);
    EXPECT_EQ(picture.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(picture.palette.size(), 4u);
    const int greys[4] = {255, 170, 85, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(picture.palette[i].red, greys[i]) << i;
        EXPECT_EQ(picture.palette[i].green, greys[i]) << i;
        EXPECT_EQ(picture.palette[i].blue, greys[i]) << i;
    }
    // Pixels 3, 2, 1, 0 from the left: PNG puts the leftmost in the top bits.
    EXPECT_EQ(picture.rows[0][0], 0xE4);
    std::remove(path.c_str());
}

TEST(PlatformPng, EveryPixelKeepsItsPlace) {
    const std::vector<uint8_t> vram = asymmetric_display();
    const std::string path = temp_path("platform_png_pixels.png");
    ASSERT_TRUE(png_write_display(path.c_str(), vram.data()));
    decoded_png picture;
    ASSERT_TRUE(decode(path, &picture));
    ASSERT_EQ(picture.rows.size(), 240u);
    int wrong = 0;
    for (unsigned y = 0; y < 240; y++) {
        ASSERT_EQ(picture.rows[y].size(), 160u);
        for (unsigned x = 0; x < 640; x++) {
            // The two layouts run in opposite directions within a byte. For x = 5 both use byte 1,
            // but the file's pixel is at shift 4 and the display's at shift 2.
            const int shown = (picture.rows[y][x / 4] >> (6 - 2 * (x % 4))) & 3;
            const int stored = (vram[y * VRAM_STRIDE + x / 4] >> (2 * (x % 4))) & 3;
            // The count goes up only on a mismatch, and on each one, while messages stop after
            // five so that a badly wrong picture does not flood the log.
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
    // Filled with a value that is neither zero nor the 0xFF of the hidden bytes, so the zeros
    // expected past the visible part must have been written by the reader.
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
    // Six bytes, fewer than the eight of a PNG signature. The file is closed before the read so
    // that the text has left the stdio buffer.
    std::fputs("ROKU4\r", f);
    std::fclose(f);
    EXPECT_FALSE(png_read_display(text.c_str(), vram.data()));
    std::remove(text.c_str());
}

}  // namespace
