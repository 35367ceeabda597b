// Reading pictures back from 2-bit surfaces: the value of one pixel, the set
// of pixels that are not 0, and the runs of such pixels along a row. Also a
// heap surface for tests, laid out like the display (256-byte rows).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "raster/gx.h"

using pixel_xy = std::pair<int, int>;   // (x, y)
using pixel_run = std::pair<int, int>;  // first and last x, both included

// Value 0..3 of pixel (x, y); x counts four pixels per byte of a row.
int pixel_value(const gx_surface& surface, int x, int y);

// Every pixel of the surface whose value is not 0.
std::set<pixel_xy> drawn_pixels(const gx_surface& surface);

// The runs of pixels that are not 0 in row y, left to right.
std::vector<pixel_run> row_runs(const gx_surface& surface, int y);

// Rows that hold at least one pixel that is not 0, top to bottom.
std::vector<int> drawn_rows(const gx_surface& surface);

// A surface whose memory the test owns, every byte preset to fill.
struct test_surface {
    std::vector<uint8_t> memory;
    gx_surface record;
    explicit test_surface(uint16_t rows = 240, uint16_t stride = 256, uint8_t fill = 0);
    test_surface(const test_surface&) = delete;
    test_surface& operator=(const test_surface&) = delete;
};

// A fixture that draws into its own 240-row surface, starting from the
// rasteriser's state at program start and leaving it so.
class surface_test : public ::testing::Test {
protected:
    void SetUp() override {
        gx_reset_state();
        gx_select(&surface.record);
    }
    void TearDown() override { gx_reset_state(); }
    void clear() { std::fill(surface.memory.begin(), surface.memory.end(), uint8_t{0}); }
    test_surface surface;
};
