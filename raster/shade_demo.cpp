// Shade lookup of the demo: the low byte of the shade, as a signed number, is
// the dither row itself; a shade outside 0..50 is held to the nearer end.
#include "raster/gx.h"

const uint8_t* gx_pattern_row(int16_t shade) {
    int row = static_cast<int8_t>(shade & 0xFF);
    if (row < 0) row = 0;
    if (row > 50) row = 50;
    return gx_dither[row];
}
