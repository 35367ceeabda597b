// Surface records: the display, the current surface that all drawing goes
// to, and off-screen surfaces made and released on the heap.
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "host/text.h"
#include "host/vram.h"
#include "raster/gx.h"

constinit const gx_surface gx_display = {vram_memory, 256, 240, 0};
constinit gx_surface gx_current = {vram_memory, 256, 240, 0};

void gx_select(const gx_surface* surface) { gx_current = *surface; }

uint8_t* gx_new_surface(uint16_t rows, gx_surface* surface) {
    surface->stride = 256;
    surface->rows = rows;
    surface->allocated = 1;
    const uint32_t bytes = static_cast<uint32_t>(rows) * 256u;
    // The heap gives no block for a request of 0 bytes.
    surface->pixels = bytes == 0 ? nullptr : static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (surface->pixels == nullptr) {
        std::printf("%s\n", host_text("メモリが足りません"));
        host_exit(255);
    }
    return surface->pixels;
}

void gx_free_surface(gx_surface* surface) { std::free(surface->pixels); }

void gx_reset_state() {
    gx_current = gx_display;
    for (uint16_t k = 0; k < 4; ++k) gx_quad_order[k] = k;
}
