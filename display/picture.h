// Display memory as colours, for the displays that show it as pixels.
#pragma once
#include <cstdint>

// One row of the visible picture: 160 bytes of two bits per pixel, the
// leftmost pixel in the low pair, into 640 colours of palette (pixel value
// to colour). The window and the terminal both draw from this.
void display_row_colours(const uint8_t* row, const uint32_t* palette, uint32_t* out);
