// Copy of a rectangle between surfaces in whole bytes: the source rectangle
// is widened to whole bytes and its pixels keep their place within a byte.
// The copy is cut off where it would leave either surface.
#include <cstring>

#include "raster/gx.h"

void gx_copy(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, gx_surface source, uint16_t dx, uint16_t dy,
             gx_surface destination) {
    const uint32_t ya = y1 < y2 ? y1 : y2, yb = y1 < y2 ? y2 : y1;
    const uint32_t xa = x1 < x2 ? x1 : x2, xb = x1 < x2 ? x2 : x1;
    const uint32_t first_column = xa / 4, last_column = xb / 4, to_column = dx / 4u;

    // Bytes per row and rows, each limited by what both surfaces hold.
    int64_t width = static_cast<int64_t>(last_column) - first_column + 1;
    if (width > static_cast<int64_t>(source.stride) - first_column)
        width = static_cast<int64_t>(source.stride) - first_column;
    if (width > static_cast<int64_t>(destination.stride) - to_column)
        width = static_cast<int64_t>(destination.stride) - to_column;
    int64_t height = static_cast<int64_t>(yb) - ya + 1;
    if (height > static_cast<int64_t>(source.rows) - ya) height = static_cast<int64_t>(source.rows) - ya;
    if (height > static_cast<int64_t>(destination.rows) - dy) height = static_cast<int64_t>(destination.rows) - dy;
    if (width <= 0 || height <= 0) return;

    const uint8_t* from = source.pixels + static_cast<size_t>(ya) * source.stride + first_column;
    uint8_t* to = destination.pixels + static_cast<size_t>(dy) * destination.stride + to_column;
    for (int64_t row = 0; row < height; ++row) {
        std::memmove(to, from, static_cast<size_t>(width));
        from += source.stride;
        to += destination.stride;
    }
}
