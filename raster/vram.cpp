// Direct writes to display memory, with no surface, no dither table and no
// clipping. The byte of (x, y) is at 256 * y + x / 4 within the 64 KiB block,
// the address wrapping at its end.
#include "host/vram.h"
#include "raster/gx.h"
#include "base/wrap.h"

namespace {

inline uint16_t vram_offset(int16_t x, int16_t y) {
    return static_cast<uint16_t>(static_cast<uint32_t>(y) * 256u + static_cast<uint32_t>(x / 4));
}

inline void vram_store(uint16_t offset, uint32_t bytes, int count) {
    for (int k = 0; k < count; ++k) {
        vram_memory[static_cast<uint16_t>(offset + k)] = static_cast<uint8_t>(bytes >> (8 * k));
    }
}

}  // namespace

void vram_pset(int16_t x, int16_t y, int16_t value) {
    uint8_t& byte = vram_memory[vram_offset(x, y)];
    const unsigned shift = 2u * static_cast<unsigned>(x & 3);
    byte = static_cast<uint8_t>((byte & ~(3u << shift)) | ((value & 3u) << shift));
}

void vram_put_byte(int16_t x, int16_t y, uint8_t byte) { vram_store(vram_offset(x, y), byte, 1); }

void vram_put_word(int16_t x, int16_t y, uint16_t word) { vram_store(vram_offset(x, y), word, 2); }

void vram_put_dword(int16_t x, int16_t y, uint32_t dword) { vram_store(vram_offset(x, y), dword, 4); }

void vram_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t value) {
    // Only y mod 256 reaches the address, and every pixel gets the same value,
    // so 256 consecutive rows stand for any longer run of them.
    int32_t last_y = y2;
    if (last_y - y1 >= 256) last_y = y1 + 255;
    for (int32_t y = y1; y <= last_y; ++y)
        for (int32_t x = x1; x <= x2; ++x) vram_pset(static_cast<int16_t>(x), static_cast<int16_t>(y), value);
}

void vram_clear(int16_t value) {
    const int32_t v = static_cast<int8_t>(value & 0xFF);
    const uint32_t pattern = static_cast<uint32_t>(mul32(v, 0x55555555));
    for (int16_t y = 0; y < 240; ++y)
        for (int16_t x = 0; x < 640; x += 16) vram_put_dword(x, y, pattern);
}
