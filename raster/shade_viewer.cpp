// Shade lookup of the viewer: the low byte of the shade, as a signed number,
// modulo 50 picks the dither row, so shades 0..127 cycle through levels 0..49.
// A negative low byte counts down from row 49 (-1 is row 49). Every face of a
// frame looks its shade up, so the 256 answers are worked out once, here.
#include <array>

#include "raster/gx.h"

namespace {

constexpr int dither_row_of(int low_byte) {
    const int s = low_byte < 128 ? low_byte : low_byte - 256;
    const int row = s % 50;
    return row < 0 ? row + 50 : row;
}

constexpr std::array<uint8_t, 256> build_rows() {
    std::array<uint8_t, 256> rows{};
    for (int b = 0; b < 256; ++b) rows[b] = static_cast<uint8_t>(dither_row_of(b));
    return rows;
}

constexpr std::array<uint8_t, 256> dither_row = build_rows();

static_assert(dither_row[0] == 0 && dither_row[49] == 49 && dither_row[50] == 0 && dither_row[127] == 27);
static_assert(dither_row[0xFF] == 49 && dither_row[0xCE] == 0 && dither_row[0x80] == 22);

}  // namespace

const uint8_t* gx_pattern_row(int16_t shade) { return gx_dither[dither_row[shade & 0xFF]]; }
