// The row expansion of display memory into colours.
#include "display/picture.h"

#include "host/vram.h"

void display_row_colours(const uint8_t* row, const uint32_t* palette, uint32_t* out) {
    for (unsigned i = 0; i < VRAM_VISIBLE_BYTES; i++) {
        for (unsigned p = 0; p < 4; p++) *out++ = palette[(row[i] >> (2 * p)) & 3u];
    }
}
