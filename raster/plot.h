// Pixel and span writers shared by the shapes of the rasteriser. They take the
// dither pattern row already looked up, so a shape looks its shade up once;
// they draw exactly what gx_pset and gx_hline draw.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/gx.h"

// Clip width of the current surface: four pixels per byte of a row, in 16 bits.
inline int32_t gx_clip_width() { return static_cast<uint16_t>(gx_current.stride * 4u); }

inline uint8_t* gx_row_address(int32_t y)
{
    return gx_current.pixels + static_cast<size_t>(y) * gx_current.stride;
}

// One pixel of the current surface; pixels outside it are dropped.
inline void gx_plot(const uint8_t* pattern, int32_t x, int32_t y)
{
    if (x < 0 || x >= gx_clip_width() || y < 0 || y >= gx_current.rows) return;
    uint8_t* byte = gx_row_address(y) + (x >> 2);
    const uint8_t mask = static_cast<uint8_t>(3u << (2 * (x & 3)));
    *byte = static_cast<uint8_t>((*byte & ~mask) | (pattern[y & 3] & mask));
}

// Pixels x1..x2 (either order) of one row with pattern byte p, ends clamped
// into 0..last. The end bytes keep their pixels outside the span; the bytes
// between take p whole, in one fill.
inline void gx_span_in_row(uint8_t* row, uint8_t p, int32_t x1, int32_t x2, int32_t last)
{
    int32_t a = x1 < x2 ? x1 : x2;
    int32_t b = x1 < x2 ? x2 : x1;
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    if (a > last) a = last;
    if (b > last) b = last;
    const int32_t first_byte = a >> 2;
    const int32_t last_byte = b >> 2;
    const uint8_t head = static_cast<uint8_t>(0xFFu << (2 * (a & 3)));
    const uint8_t tail = static_cast<uint8_t>(0xFFu >> (6 - 2 * (b & 3)));
    if (first_byte == last_byte) {
        const uint8_t mask = head & tail;
        row[first_byte] = static_cast<uint8_t>((row[first_byte] & ~mask) | (p & mask));
        return;
    }
    if (last_byte - first_byte > 1)
        std::memset(row + first_byte + 1, p, static_cast<size_t>(last_byte - first_byte - 1));
    row[first_byte] = static_cast<uint8_t>((row[first_byte] & ~head) | (p & head));
    row[last_byte] = static_cast<uint8_t>((row[last_byte] & ~tail) | (p & tail));
}

// The span of row y between x1 and x2 (either order), ends clamped to the
// surface; a row outside the surface draws nothing.
inline void gx_span(const uint8_t* pattern, int32_t x1, int32_t y, int32_t x2)
{
    if (y < 0 || y >= gx_current.rows) return;
    const int32_t last = gx_clip_width() - 1;
    if (last < 0) return;
    gx_span_in_row(gx_row_address(y), pattern[y & 3], x1, x2, last);
}
