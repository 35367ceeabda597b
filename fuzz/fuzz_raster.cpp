// Fuzz target: the rasteriser's primitives on arbitrary arguments. The input
// is a program of up to MAX_STEPS operations, each an operation byte and its
// arguments, all little-endian 16-bit numbers (zeros once the input runs
// out).
// Drawing goes to the display, to a 240-row off-screen surface or to a
// 3-row one, whichever was selected last; copies go between any two of
// them with arbitrary rectangles. Built twice, with the viewer's and the
// demo's shade lookup.
#include <cstddef>
#include <cstdint>

#include "raster/gx.h"
#include "base/wrap.h"

namespace {

constexpr int MAX_STEPS = 16;

gx_surface offscreen = {nullptr, 0, 0, 0};
gx_surface short_surface = {nullptr, 0, 0, 0};

struct program {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int16_t number() {
        const uint16_t low = byte();
        return static_cast<int16_t>(low | static_cast<uint16_t>(byte() << 8));
    }
    uint16_t word() { return static_cast<uint16_t>(number()); }
    uint32_t dword() {
        const uint32_t low = word();
        return low | static_cast<uint32_t>(word()) << 16;
    }
    bool done() const { return at >= size; }
};

const gx_surface& surface_of(uint16_t which) {
    switch (which % 3) {
        case 0: return gx_display;
        case 1: return offscreen;
        default: return short_surface;
    }
}

void shapes(uint8_t op, program& p) {
    const int16_t a = p.number(), b = p.number(), c = p.number(), d = p.number();
    switch (op) {
        case 0: gx_pset(a, b, c); break;
        case 1: gx_hline(a, b, c, d); break;
        case 2: gx_box(a, b, c, d, p.number()); break;
        case 3: gx_fill_box(a, b, c, d, p.number()); break;
        case 4: gx_clear(a); break;
        case 5: gx_line(a, b, c, d, p.number()); break;
        case 6: {
            const int16_t e = p.number(), f = p.number();
            gx_triangle(a, b, c, d, e, f, p.number());
            break;
        }
        case 7: {
            const int16_t e = p.number(), f = p.number(), g = p.number(), h = p.number();
            gx_quad_lines(a, b, c, d, e, f, g, h, p.number());
            break;
        }
        case 8: {
            const int16_t e = p.number(), f = p.number();
            gx_fill_triangle(a, b, c, d, e, f, p.number());
            break;
        }
        case 9: {
            const int16_t e = p.number(), f = p.number(), g = p.number(), h = p.number();
            gx_fill_quad(a, b, c, d, e, f, g, h, p.number());
            break;
        }
        case 10: gx_circle(a, b, c, d); break;
        default: gx_fill_disc(a, b, c, d); break;
    }
}

// The direct display operations. A filled box keeps its size to a byte of
// rows and columns from its arbitrary corner, so that one step stays short.
void display_memory(uint8_t op, program& p) {
    const int16_t x = p.number(), y = p.number();
    switch (op) {
        case 0: vram_pset(x, y, p.number()); break;
        case 1: vram_put_byte(x, y, static_cast<uint8_t>(p.word())); break;
        case 2: vram_put_word(x, y, p.word()); break;
        case 3: vram_put_dword(x, y, p.dword()); break;
        case 4: {
            const int16_t x2 = add16(x, static_cast<int8_t>(p.word()));
            const int16_t y2 = add16(y, static_cast<int8_t>(p.word()));
            vram_fill_box(x, y, x2, y2, p.number());
            break;
        }
        default: vram_clear(x); break;
    }
}

void step(program& p) {
    const uint8_t op = p.byte();
    switch (op % 24) {
        case 0: gx_select(&surface_of(p.word())); break;
        case 1: {
            const uint16_t x1 = p.word(), y1 = p.word(), x2 = p.word(), y2 = p.word();
            // Source which % 3, destination which / 3 % 3.
            const uint16_t which = p.word();
            const uint16_t dx = p.word(), dy = p.word();
            gx_copy(x1, y1, x2, y2, surface_of(which), dx, dy, surface_of(which / 3));
            break;
        }
        case 2: {
            int32_t xs[4], ys[4];
            for (int k = 0; k < 4; ++k) {
                xs[k] = static_cast<int32_t>(p.dword());
                ys[k] = static_cast<int32_t>(p.dword());
            }
            int32_t slope = 0, intercept = 0;
            const uint16_t i = p.word();
            gx_edge(&slope, &intercept, xs, ys, i, p.word());
            break;
        }
        case 3: {
            const uint8_t* row = gx_pattern_row(p.number());
            volatile uint8_t sink = row[0] ^ row[1] ^ row[2] ^ row[3];
            (void)sink;
            break;
        }
        default:
            if (op % 24 < 16)
                shapes(static_cast<uint8_t>(op % 24 - 4), p);
            else
                display_memory(static_cast<uint8_t>(op % 24 - 16), p);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gx_new_surface(240, &offscreen);
    gx_new_surface(3, &short_surface);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gx_reset_state();
    program p{data, size, 0};
    for (int k = 0; k < MAX_STEPS && !p.done(); ++k) step(p);
    gx_reset_state();
    return 0;
}
