// A plain model of the rasteriser's drawing, one pixel at a time, straight
// from its rules: what a span, a filled triangle and a filled quadrilateral
// set. The rasteriser itself writes whole bytes and words; tests draw the
// same things with both and compare the bytes.
#pragma once
#include <cstdint>
#include <vector>

struct reference_raster {
    std::vector<uint8_t> bytes;  // rows * stride, laid out like a surface
    int32_t stride;
    int32_t rows;
    int32_t width;  // clip width: stride * 4 in 16 bits
    uint16_t quad_order[4] = {0, 1, 2, 3};

    reference_raster(const uint8_t* pixels, uint16_t stride_bytes, uint16_t row_count);

    // Pixel (x, y) takes bits 2(x % 4) and 2(x % 4) + 1 of pattern byte y % 4.
    void pixel(int32_t x, int32_t y, const uint8_t* pattern);
    // Both ends clamped into 0..width - 1, every pixel between set; nothing
    // for a row outside the surface.
    void span(int32_t x1, int32_t y, int32_t x2, const uint8_t* pattern);
    void fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, const uint8_t* pattern);
    void fill_quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                   const uint8_t* pattern);
};
