// raster/ is the only code that knows how 2-bit pixels are packed: surfaces,
// the dither table, pixels, spans, lines, filled polygons, discs and copies.
// render/ and the programs deal only in coordinates and shade indices.
//
// Pixel x of a row lives in byte x/4, bits 2*(x%4) and 2*(x%4)+1. Every
// drawing operation draws into gx_current, a copy of the surface record most
// recently passed to gx_select (initially the display).
#pragma once
#include <cstdint>

struct gx_surface {
    uint8_t* pixels;    // byte holding pixels 0..3 of row 0
    uint16_t stride;    // bytes per row (256 throughout)
    uint16_t rows;      // number of rows
    int16_t allocated;  // 1 when made by gx_new_surface, 0 for the display
};

extern const gx_surface gx_display;
extern gx_surface gx_current;
extern const uint8_t gx_dither[51][4];
extern uint16_t gx_quad_order[4];

// Surfaces
void gx_select(const gx_surface* surface);
uint8_t* gx_new_surface(uint16_t rows, gx_surface* surface);
void gx_free_surface(gx_surface* surface);

// Shade to pattern: the 4 pattern bytes (cell rows 0..3) of the dither row a
// shade selects. Two variants exist, one per program, chosen at link time
// (raster/shade_viewer.cpp reduces modulo 50, raster/shade_demo.cpp does not).
const uint8_t* gx_pattern_row(int16_t shade);

// Pixels, spans, rectangles, clearing
void gx_pset(int16_t x, int16_t y, int16_t shade);
void gx_hline(int16_t x1, int16_t y, int16_t x2, int16_t shade);
void gx_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade);
void gx_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade);
void gx_clear(int16_t shade);

// Lines and outlines
void gx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t shade);
void gx_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t shade);
void gx_quad_lines(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
                   int16_t shade);

// Filled polygons
void gx_fill_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t shade);
void gx_fill_quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t shade);
void gx_edge(int32_t* slope, int32_t* intercept, const int32_t* xs, const int32_t* ys, uint16_t i, uint16_t j);

// Circles and discs
void gx_circle(int16_t cx, int16_t cy, int16_t r, int16_t shade);
void gx_fill_disc(int16_t cx, int16_t cy, int16_t r, int16_t shade);

// Region copy
void gx_copy(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, gx_surface source, uint16_t dx, uint16_t dy,
             gx_surface destination);

// Direct display operations (display memory, no surface, no clipping)
void vram_pset(int16_t x, int16_t y, int16_t value);
void vram_put_byte(int16_t x, int16_t y, uint8_t byte);
void vram_put_word(int16_t x, int16_t y, uint16_t word);
void vram_put_dword(int16_t x, int16_t y, uint32_t dword);
void vram_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t value);
void vram_clear(int16_t value);

// Back to the state at program start: gx_current is the display, gx_quad_order
// is 0,1,2,3. For tests and for hosts that run a program more than once.
void gx_reset_state();
