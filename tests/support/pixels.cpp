// Reading pictures back from 2-bit surfaces.
#include "tests/support/pixels.h"

// Unpacks 2-bit pixels, four to a byte with the leftmost in the lowest bits: x = 5 is bits 2 and 3
// of byte 1 in its row. The set and run readers use this lookup, which checks no bounds, while
// drawn_rows tests whole bytes.
int pixel_value(const gx_surface& surface, int x, int y) {
    const uint8_t byte = surface.pixels[static_cast<size_t>(y) * surface.stride + x / 4];
    return (byte >> (2 * (x % 4))) & 3;
}

std::set<pixel_xy> drawn_pixels(const gx_surface& surface) {
    std::set<pixel_xy> drawn;
    for (int y = 0; y < surface.rows; ++y)
        for (int x = 0; x < surface.stride * 4; ++x)
            if (pixel_value(surface, x, y) != 0) drawn.insert({x, y});
    return drawn;
}

std::vector<pixel_run> row_runs(const gx_surface& surface, int y) {
    std::vector<pixel_run> runs;
    const int width = surface.stride * 4;
    for (int x = 0; x < width; ++x) {
        if (pixel_value(surface, x, y) == 0) continue;
        const int first = x;
        while (x + 1 < width && pixel_value(surface, x + 1, y) != 0) ++x;
        runs.push_back({first, x});
    }
    return runs;
}

std::vector<int> drawn_rows(const gx_surface& surface) {
    std::vector<int> rows;
    for (int y = 0; y < surface.rows; ++y) {
        const uint8_t* row = surface.pixels + static_cast<size_t>(y) * surface.stride;
        for (int k = 0; k < surface.stride; ++k) {
            if (row[k] != 0) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// Relies on memory being declared before record, so that the bytes exist when record takes their
// address. A copied record would still point at the first object's bytes.
test_surface::test_surface(uint16_t rows, uint16_t stride, uint8_t fill)
    : memory(static_cast<size_t>(rows) * stride, fill), record{memory.data(), stride, rows, 1} {}
