// Display memory: one 64 KiB block standing for segment B000h. Rows are 256
// bytes; rows 0..239 are the display, bytes 0..159 of each row are visible.
#pragma once
#include <cstdint>

constexpr unsigned VRAM_SIZE = 65536;
constexpr unsigned VRAM_STRIDE = 256;
constexpr unsigned VRAM_ROWS = 240;
constexpr unsigned VRAM_VISIBLE_BYTES = 160;

extern uint8_t vram_memory[VRAM_SIZE];
