// Pictures of the display as PNG files: indexed colour, 2 bits per pixel,
// palette index = pixel value (0 lightest ... 3 darkest).
#pragma once
#include <cstdint>

// The visible picture (bytes 0..159 of rows 0..239) of a 256-byte-stride
// display memory. Returns false after a message on standard error.
bool png_write_display(const char* path, const uint8_t* vram);

// Reads a picture written by png_write_display back into 240 rows of 256
// bytes (bytes 160..255 of each row are left 0). For tests and tools.
bool png_read_display(const char* path, uint8_t* vram);
