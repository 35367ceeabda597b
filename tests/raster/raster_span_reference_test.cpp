// Spans and clearing against the pixel-by-pixel rule: every pair of ends near
// both edges of the clip width and many random ones, on surfaces whose rows
// are shorter than, as long as and longer than eight bytes, over background
// bytes of every value. The rasteriser writes short spans as one 64-bit word
// and whole rows as blocks; the bytes must come out the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/gx.h"
#include "tests/support/pixels.h"
#include "tests/support/reference_raster.h"

namespace {

class RasterSpanReference : public ::testing::Test {
protected:
    void TearDown() override { gx_reset_state(); }

    // A surface of random bytes, selected, and its reference copy.
    void start(uint16_t rows, uint16_t stride, uint32_t seed) {
        surface = std::make_unique<test_surface>(rows, stride);
        std::mt19937 rng(seed);
        for (uint8_t& byte : surface->memory) byte = static_cast<uint8_t>(rng());
        gx_reset_state();
        gx_select(&surface->record);
        reference = std::make_unique<reference_raster>(surface->memory.data(), stride, rows);
    }

    bool same() const { return surface->memory == reference->bytes; }

    std::unique_ptr<test_surface> surface;
    std::unique_ptr<reference_raster> reference;
};

// Ends around both edges of a row of the given clip width, and far outside.
std::vector<int32_t> ends_near_edges(int32_t width) {
    std::vector<int32_t> ends = {-32768, -1000, 32767};
    for (int32_t x = -9; x <= 40; ++x) ends.push_back(x);
    for (int32_t x = width - 40; x <= width + 9; ++x) ends.push_back(x);
    return ends;
}

TEST_F(RasterSpanReference, HlineEndsNearTheEdgesMatchThePixelRule) {
    // Row lengths in bytes: shorter than a word, one word, longer, the
    // display's, and one whose clip width wraps to 4 pixels in 16 bits.
    for (uint16_t stride : {1, 2, 7, 8, 9, 16, 33, 256, 16385}) {
        const uint16_t rows = stride > 256 ? 2 : 5;
        start(rows, stride, stride);
        const int32_t width = reference->width;
        const std::vector<int32_t> ends = ends_near_edges(width);
        int16_t shade = 0;
        for (int32_t x1 : ends) {
            for (int32_t x2 : ends) {
                const auto y = static_cast<int16_t>((x1 + 3 * x2) & 3);
                shade = static_cast<int16_t>((shade + 7) % 50);
                gx_hline(static_cast<int16_t>(x1), y, static_cast<int16_t>(x2), shade);
                reference->span(x1, y, x2, gx_pattern_row(shade));
                ASSERT_TRUE(same()) << "stride " << stride << " span " << x1 << ".." << x2 << " row " << y;
            }
        }
    }
}

TEST_F(RasterSpanReference, RandomHlinesMatchThePixelRule) {
    for (uint16_t stride : {8, 12, 256}) {
        start(8, stride, 100u + stride);
        const int32_t width = reference->width;
        std::mt19937 rng(stride);
        std::uniform_int_distribution<int32_t> x_of(-100, width + 100), y_of(-2, 9), shade_of(-128, 127);
        for (int k = 0; k < 20000; ++k) {
            const int32_t x1 = x_of(rng), y = y_of(rng);
            // Mostly short spans, as filled faces draw them.
            const int32_t x2 = (k % 4 == 0) ? x_of(rng) : x1 + static_cast<int32_t>(rng() % 40) - 20;
            const auto shade = static_cast<int16_t>(shade_of(rng));
            gx_hline(static_cast<int16_t>(x1), static_cast<int16_t>(y), static_cast<int16_t>(x2), shade);
            reference->span(x1, y, x2, gx_pattern_row(shade));
            ASSERT_TRUE(same()) << "stride " << stride << " span " << x1 << ".." << x2 << " row " << y;
        }
    }
}

TEST_F(RasterSpanReference, ClearIsOneSpanOverEachRow) {
    // 16384-byte rows have a clip width of 0 in 16 bits: nothing is drawn.
    for (uint16_t stride : {1, 3, 8, 256, 16384, 16385}) {
        for (int16_t shade : {0, 16, 25, 32, 48, 49, 7, -1, 100}) {
            start(stride > 256 ? 2 : 9, stride, static_cast<uint32_t>(stride * 131 + shade));
            gx_clear(shade);
            for (int32_t y = 0; y < reference->rows; ++y)
                reference->span(0, y, reference->width, gx_pattern_row(shade));
            ASSERT_TRUE(same()) << "stride " << stride << " shade " << shade;
        }
    }
}

}  // namespace
