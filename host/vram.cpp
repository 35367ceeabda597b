// Display memory: the 64 KiB block that stands for segment B000h.
#include "host/vram.h"

uint8_t vram_memory[VRAM_SIZE] = {};
