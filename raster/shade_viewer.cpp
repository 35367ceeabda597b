// Shade lookup of the viewer: the low byte of the shade, as a signed number,
// modulo 50 picks the dither row, so shades 0..127 cycle through levels 0..49.
// A negative low byte counts down from row 49 (-1 is row 49).
#include "raster/gx.h"

const uint8_t* gx_pattern_row(int16_t shade)
{
    const int8_t s = static_cast<int8_t>(shade & 0xFF);
    int row = s % 50;
    if (row < 0) row += 50;
    return gx_dither[row];
}
