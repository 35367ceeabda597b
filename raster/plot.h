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

inline uint8_t* gx_row_address(int32_t y) { return gx_current.pixels + static_cast<size_t>(y) * gx_current.stride; }

// One pixel of the current surface; pixels outside it are dropped.
inline void gx_plot(const uint8_t* pattern, int32_t x, int32_t y) {
    if (x < 0 || x >= gx_clip_width() || y < 0 || y >= gx_current.rows) return;
    uint8_t* byte = gx_row_address(y) + (x >> 2);
    const uint8_t mask = static_cast<uint8_t>(3u << (2 * (x & 3)));
    *byte = static_cast<uint8_t>((*byte & ~mask) | (pattern[y & 3] & mask));
}

// The ends of a span: a the smaller and b the larger of x1 and x2, each
// clamped into 0..last.
inline void gx_span_ends(int32_t x1, int32_t x2, int32_t last, int32_t* a, int32_t* b) {
    int32_t lo = x1 < x2 ? x1 : x2;
    int32_t hi = x1 < x2 ? x2 : x1;
    lo = lo < 0 ? 0 : lo;
    hi = hi < 0 ? 0 : hi;
    *a = lo > last ? last : lo;
    *b = hi > last ? last : hi;
}

// Pixels a..b (clamped, a <= b) of one row with pattern byte p, a byte at a
// time. The end bytes keep their pixels outside the span; the bytes between
// take p whole, in one fill.
inline void gx_span_bytes(uint8_t* row, uint8_t p, int32_t a, int32_t b) {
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

// One 64-bit word of a row (32 pixels) with the pixels under mask taken from
// the pattern word and every other bit written back as it was read.
inline void gx_blend_word(uint8_t* at, uint64_t pattern_word, uint64_t mask) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word = (word & ~mask) | (pattern_word & mask);
    std::memcpy(at, &word, sizeof word);
}

// Pixels a..b (clamped, a <= b) of a row whose clip width holds at least
// eight bytes, as one 64-bit read and write when the span fits in eight
// bytes: the word starts at a's byte, or as far left as it must to end
// within the clip width, and on a machine that stores words little end first
// pixel x of it is bits 2(x - 4 * start) and the next. Only the span's pixels
// change; every other bit of the word is written back as it was read. Longer
// spans go a byte at a time. Nearly every span of a shaded frame is short.
inline void gx_span_window(uint8_t* row, uint8_t p, int32_t a, int32_t b, int32_t last) {
    const int32_t row_bytes = (last >> 2) + 1;
    int32_t start = a >> 2;
    if (start > row_bytes - 8) start = row_bytes - 8;
    const int32_t from = a - 4 * start, to = b - 4 * start;  // 0 <= from <= to
    if (to > 31) {
        gx_span_bytes(row, p, a, b);
        return;
    }
    const uint64_t mask = (~uint64_t{0} << (2 * from)) & (~uint64_t{0} >> (62 - 2 * to));
    gx_blend_word(row + start, p * uint64_t{0x0101010101010101}, mask);
}

// Pixels a..b (clamped, a <= b) of a row whose length is a whole number of
// 64-bit words, in the row's own grid of words: word w holds pixels 32w to
// 32w + 31, pixel x at bits 2(x - 32w) and the next on a machine that stores
// words little end first. The end words are read, blended and written back;
// the words between take the pattern word whole. Every access to a row is a
// whole word of that one grid, so a word written by one span is read back
// at once by the next span that touches it, at the same address and size.
inline void gx_span_words(uint8_t* row, uint64_t pattern_word, int32_t a, int32_t b) {
    const int32_t first = a >> 5, final = b >> 5;
    // The shift counts taken modulo 64, as the machine's shifts take them.
    const uint64_t head = ~uint64_t{0} << ((2 * a) & 63);
    const uint64_t tail = ~uint64_t{0} >> ((62 - 2 * b) & 63);
    if (first == final) {
        gx_blend_word(row + 8 * first, pattern_word, head & tail);
        return;
    }
    gx_blend_word(row + 8 * first, pattern_word, head);
    for (int32_t w = first + 1; w < final; ++w) std::memcpy(row + 8 * w, &pattern_word, sizeof pattern_word);
    gx_blend_word(row + 8 * final, pattern_word, tail);
}

// Pixels x1..x2 (either order) of one row with pattern byte p, ends clamped
// into 0..last; the pixels of the end bytes outside the span keep their
// values.
[[gnu::always_inline]] inline void gx_span_in_row(uint8_t* row, uint8_t p, int32_t x1, int32_t x2, int32_t last) {
    int32_t a, b;
    gx_span_ends(x1, x2, last, &a, &b);
    if constexpr (std::endian::native == std::endian::little) {
        if (last >= 31 && (last & 31) == 31) {
            gx_span_words(row, p * uint64_t{0x0101010101010101}, a, b);
            return;
        }
        if (last >= 31) {
            gx_span_window(row, p, a, b, last);
            return;
        }
    }
    gx_span_bytes(row, p, a, b);
}

// The span of row y between x1 and x2 (either order), ends clamped to the
// surface; a row outside the surface draws nothing.
inline void gx_span(const uint8_t* pattern, int32_t x1, int32_t y, int32_t x2) {
    if (y < 0 || y >= gx_current.rows) return;
    const int32_t last = gx_clip_width() - 1;
    if (last < 0) return;
    gx_span_in_row(gx_row_address(y), pattern[y & 3], x1, x2, last);
}
