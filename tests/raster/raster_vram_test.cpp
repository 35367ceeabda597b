// Direct display operations: byte order of the stores, pixel replacement,
// address wrap in y, the box loop, and the clear of the visible bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "host/vram.h"
#include "raster/gx.h"

namespace {

class RasterVram : public ::testing::Test {
protected:
    void SetUp() override { std::memset(vram_memory, 0x00, sizeof vram_memory); }
    static uint8_t at(int offset) { return vram_memory[offset]; }
};

TEST_F(RasterVram, PsetReplacesTwoBits) {
    std::memset(vram_memory, 0xFF, sizeof vram_memory);
    vram_pset(6, 3, 1);  // bits 4-5 of byte 1 of row 3
    EXPECT_EQ(at(256 * 3 + 1), 0xDF);
    vram_pset(6, 3, 6);  // only value & 3 counts
    EXPECT_EQ(at(256 * 3 + 1), 0xEF);
    vram_pset(1023, 239, 0);
    EXPECT_EQ(at(256 * 239 + 255), 0x3F);
}

TEST_F(RasterVram, StoresAreLowByteFirst) {
    vram_put_byte(8, 2, 0xA5);
    EXPECT_EQ(at(256 * 2 + 2), 0xA5);
    vram_put_word(17, 4, 0x1234);  // x 17 lies in byte 4
    EXPECT_EQ(at(256 * 4 + 4), 0x34);
    EXPECT_EQ(at(256 * 4 + 5), 0x12);
    vram_put_dword(32, 5, 0xDEADBEEF);
    EXPECT_EQ(at(256 * 5 + 8), 0xEF);
    EXPECT_EQ(at(256 * 5 + 9), 0xBE);
    EXPECT_EQ(at(256 * 5 + 10), 0xAD);
    EXPECT_EQ(at(256 * 5 + 11), 0xDE);
    EXPECT_EQ(at(256 * 5 + 12), 0x00);
}

TEST_F(RasterVram, OnlyRowModulo256Counts) {
    vram_put_byte(0, 256 + 7, 0x77);
    EXPECT_EQ(at(256 * 7), 0x77);
}

TEST_F(RasterVram, FillBoxSetsInclusiveRectangle) {
    vram_fill_box(2, 1, 5, 2, 3);
    for (int y : {1, 2}) {
        EXPECT_EQ(at(256 * y + 0), 0xF0);
        EXPECT_EQ(at(256 * y + 1), 0x0F);
    }
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(256 * 3), 0);

    std::memset(vram_memory, 0, sizeof vram_memory);
    vram_fill_box(5, 1, 2, 2, 3);  // ends below their starts
    vram_fill_box(2, 2, 5, 1, 3);
    for (unsigned k = 0; k < VRAM_SIZE; ++k) ASSERT_EQ(vram_memory[k], 0);
}

TEST_F(RasterVram, ClearFillsOnlyTheVisibleBytes) {
    std::memset(vram_memory, 0x11, sizeof vram_memory);
    vram_clear(2);
    for (unsigned y = 0; y < VRAM_ROWS; ++y)
        for (unsigned k = 0; k < VRAM_STRIDE; ++k)
            ASSERT_EQ(vram_memory[VRAM_STRIDE * y + k], k < VRAM_VISIBLE_BYTES ? 0xAA : 0x11) << k << "," << y;
    for (unsigned k = VRAM_ROWS * VRAM_STRIDE; k < VRAM_SIZE; ++k) ASSERT_EQ(vram_memory[k], 0x11);
}

TEST_F(RasterVram, ClearUsesTheLowByteOfTheValue) {
    vram_clear(0x0103);
    EXPECT_EQ(at(0), 0xFF);
    EXPECT_EQ(at(256 * 239 + 159), 0xFF);
    // -1 times 55555555h is AAAAAAABh, stored low byte first.
    vram_clear(-1);
    EXPECT_EQ(at(0), 0xAB);
    EXPECT_EQ(at(1), 0xAA);
    EXPECT_EQ(at(4), 0xAB);
}

}  // namespace
