// Pixels, horizontal spans, rectangles and clearing of the current surface.
// A pixel outside the surface is dropped; a span has its ends clamped into the
// surface's width and is dropped only when its row lies outside.
#include <cstring>

#include "raster/gx.h"
#include "raster/plot.h"

void gx_pset(int16_t x, int16_t y, int16_t shade) { gx_plot(gx_pattern_row(shade), x, y); }

void gx_hline(int16_t x1, int16_t y, int16_t x2, int16_t shade) { gx_span(gx_pattern_row(shade), x1, y, x2); }

void gx_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    gx_span(pattern, x1, y1, x2);
    gx_span(pattern, x1, y2, x2);
    // Rows outside the surface would draw nothing: visit only those inside.
    const int32_t top = y1 > 0 ? y1 : 0;
    const int32_t bottom = y2 < gx_current.rows - 1 ? y2 : gx_current.rows - 1;
    for (int32_t y = top; y <= bottom; ++y) {
        gx_plot(pattern, x1, y);
        gx_plot(pattern, x2, y);
    }
}

void gx_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    const int32_t top = y1 > 0 ? y1 : 0;
    const int32_t bottom = y2 < gx_current.rows - 1 ? y2 : gx_current.rows - 1;
    for (int32_t y = top; y <= bottom; ++y) gx_span(pattern, x1, y, x2);
}

// Every row is one span over the clip width. When that width covers the
// whole stride, each row becomes its pattern byte from end to end, and a
// shade whose four pattern bytes agree makes the surface one block.
void gx_clear(int16_t shade) {
    const uint8_t* pattern = gx_pattern_row(shade);
    const int32_t width = gx_clip_width();
    const size_t stride = gx_current.stride;
    if (width > 0 && static_cast<size_t>(width) == 4 * stride) {
        uint8_t* row = gx_current.pixels;
        if (pattern[0] == pattern[1] && pattern[0] == pattern[2] && pattern[0] == pattern[3]) {
            std::memset(row, pattern[0], stride * gx_current.rows);
            return;
        }
        for (int32_t y = 0; y < gx_current.rows; ++y, row += stride) std::memset(row, pattern[y & 3], stride);
        return;
    }
    for (int32_t y = 0; y < gx_current.rows; ++y) gx_span(pattern, 0, y, width);
}
