// Pixel and span writers shared by the shapes of the rasteriser. They take the
// dither pattern row already looked up, so a shape looks its shade up once;
// they draw exactly what gx_pset and gx_hline draw.
#pragma once
#include <bit>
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

// One 64-bit word of a row (32 pixels) with the pixels under mask taken from
// the pattern word and every other bit written back as it was read.
inline void gx_blend_word(uint8_t* at, uint64_t pattern_word, uint64_t mask)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word = (word & ~mask) | (pattern_word & mask);
    std::memcpy(at, &word, sizeof word);
}

// The span a..b (clamped, a <= b) written a 64-bit word at a time, when the
// row and its clip width are made of whole aligned words and the machine
// stores words little end first, so that pixel x of the row is bits 2x and
// 2x + 1 of the row read as words. The words holding the two ends keep their
// pixels outside the span; those between take the pattern whole. Returns
// false, writing nothing, when the row is not laid out that way.
inline bool gx_span_in_words(uint8_t* row, uint8_t p, int32_t a, int32_t b, int32_t last)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        const auto row_bytes = static_cast<uint32_t>(last >> 2) + 1;
        if (((reinterpret_cast<uintptr_t>(row) | row_bytes) & 7u) != 0) return false;
        const uint64_t pattern_word = p * uint64_t{0x0101010101010101};
        const int32_t first = a >> 5, final = b >> 5;
        const uint64_t head = ~uint64_t{0} << (2 * (a & 31));
        const uint64_t tail = ~uint64_t{0} >> (62 - 2 * (b & 31));
        if (first == final) {
            gx_blend_word(row + 8 * first, pattern_word, head & tail);
            return true;
        }
        gx_blend_word(row + 8 * first, pattern_word, head);
        for (int32_t w = first + 1; w < final; ++w) std::memcpy(row + 8 * w, &pattern_word, sizeof pattern_word);
        gx_blend_word(row + 8 * final, pattern_word, tail);
        return true;
    }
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
    if (gx_span_in_words(row, p, a, b, last)) return;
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
