// Surface records: the display, selection, off-screen surfaces and the
// failure of a surface that gets no memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/text.h"
#include "host/vram.h"
#include "raster/gx.h"
#include "tests/support/pixels.h"

namespace {

// Taken before main, before any test can select another surface.
const gx_surface current_at_start = gx_current;

// The pixels check compares addresses, not picture contents. Separate checks let a failure show
// which field differs.
void expect_same_record(const gx_surface& a, const gx_surface& b) {
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.allocated, b.allocated);
}

TEST(RasterSurface, DisplayRecordDescribesDisplayMemory) {
    EXPECT_EQ(gx_display.pixels, vram_memory);
    EXPECT_EQ(gx_display.stride, 256);
    EXPECT_EQ(gx_display.rows, 240);
    // Zero marks memory that did not come from gx_new_surface, which sets this field to 1.
    EXPECT_EQ(gx_display.allocated, 0);
    expect_same_record(current_at_start, gx_display);
}

TEST(RasterSurface, SelectCopiesTheRecord) {
    test_surface target(10);
    gx_surface record = target.record;
    gx_select(&record);
    // Changing the record after selecting it must not reach gx_current. The changes are made to a
    // local copy, so target.record keeps the values to compare with.
    record.rows = 200;
    record.pixels = nullptr;
    expect_same_record(gx_current, target.record);
    gx_reset_state();
    expect_same_record(gx_current, gx_display);
}

TEST(RasterSurface, NewSurfaceIsZeroFilledAndNotSelected) {
    gx_reset_state();
    for (uint16_t rows : {1, 240, 256}) {
        gx_surface surface{};
        uint8_t* pixels = gx_new_surface(rows, &surface);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(surface.pixels, pixels);
        EXPECT_EQ(surface.stride, 256);
        EXPECT_EQ(surface.rows, rows);
        EXPECT_EQ(surface.allocated, 1);
        EXPECT_TRUE(drawn_pixels(surface).empty());
        // Creating a surface leaves the display current; drawing to the new one needs a gx_select.
        EXPECT_EQ(gx_current.pixels, vram_memory);
        // Dirty it so that the next request cannot pass by reusing clean memory.
        std::memset(surface.pixels, 0xFF, static_cast<size_t>(rows) * 256);
        // Freeing leaves the address and row count in the record, so a nonnull pixels field does
        // not mean that the memory may still be used.
        gx_free_surface(&surface);
        EXPECT_EQ(surface.pixels, pixels);
        EXPECT_EQ(surface.rows, rows);
    }
}

TEST(RasterSurface, PixelDrawnOffScreenShowsAtTheSamePlaceAfterCopy) {
    gx_reset_state();
    // The display is shared between tests, so it is emptied to make the copied pixel the only one
    // found.
    std::memset(vram_memory, 0, sizeof vram_memory);
    gx_surface frame{};
    gx_new_surface(240, &frame);
    gx_select(&frame);
    gx_pset(123, 45, 48);
    gx_copy(0, 0, 639, 239, frame, 0, 0, gx_display);
    EXPECT_EQ(drawn_pixels(gx_display), (std::set<pixel_xy>{{123, 45}}));
    EXPECT_EQ(pixel_value(gx_display, 123, 45), 3);
    // The frame is still selected, so the display is made current before the frame's memory is
    // released; otherwise gx_current would keep pointing to freed pixels.
    gx_reset_state();
    gx_free_surface(&frame);
}

TEST(RasterSurfaceDeathTest, ZeroRowsReportsOutOfMemoryAndExits255) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "raster_surface_stdout.txt";
    std::remove(path.c_str());
    // EXPECT_EXIT can match only stderr, so the child sends stdout to a file that the parent reads
    // afterwards. If the redirection fails, the child exits with 1 and the expected code 255 is
    // not met.
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(1);
            gx_surface surface{};
            gx_new_surface(0, &surface);
        },
        ::testing::ExitedWithCode(255), "");

    // If the file cannot be opened, this stays empty and the final comparison fails.
    std::string written;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) written.append(buffer, n);
        std::fclose(file);
    }
    std::remove(path.c_str());
    EXPECT_EQ(written, std::string(host_text("メモリが足りません")) + "\n");
}

}  // namespace
