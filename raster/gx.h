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

// The same fills drawn only on rows top..bottom of the current surface: every
// row in the strip gets exactly the span the whole shape gives it, and no
// other row is touched, so strips that do not overlap can be drawn at the
// same time by different threads, as long as none changes gx_current
// meanwhile. A strip follows a quadrilateral corner order of its own, as one
// number (quad_state, 0..23): before each quadrilateral, drawn in the strip
// or not, the caller steps it with gx_quad_step, which does what
// gx_fill_quad does to gx_quad_order, and gx_strip_fill_quad then draws with
// the order it holds.
struct gx_strip {
    int32_t top;
    int32_t bottom;
    uint8_t quad_state;
};
void gx_strip_fill_triangle(const gx_strip& strip, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                            int16_t y3, int16_t shade);
void gx_strip_fill_quad(const gx_strip& strip, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                        int16_t x3, int16_t y3, int16_t shade);

// How the rows of a quadrilateral's corners compare: two bits per corner,
// corner k's at bit 2k, counting the corners on rows above it.
inline uint8_t gx_quad_code(int16_t y0, int16_t y1, int16_t y2, int16_t y3) {
    const int r0 = (y1 < y0) + (y2 < y0) + (y3 < y0);
    const int r1 = (y0 < y1) + (y2 < y1) + (y3 < y1);
    const int r2 = (y0 < y2) + (y1 < y2) + (y3 < y2);
    const int r3 = (y0 < y3) + (y1 < y3) + (y2 < y3);
    return static_cast<uint8_t>(r0 | r1 << 2 | r2 << 4 | r3 << 6);
}
// The 24 corner orders (orders[state] lists the corners first to last) and
// the order after a quadrilateral of each code (next[code][state]).
struct gx_quad_order_tables {
    uint8_t orders[24][4];
    uint8_t next[256][24];
};
extern const gx_quad_order_tables gx_quad_tables;
inline uint8_t gx_quad_step(uint8_t state, uint8_t code) { return gx_quad_tables.next[code][state]; }
// A corner order (such as gx_quad_order) as a state, or GX_QUAD_NO_STATE when
// it is not an order of the corners 0..3; and a state back as an order.
constexpr uint8_t GX_QUAD_NO_STATE = 255;
uint8_t gx_quad_state_of(const uint16_t* order);
void gx_quad_order_of(uint8_t state, uint16_t* order);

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
