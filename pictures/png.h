// Pictures of the display as PNG files: indexed colour, 2 bits per pixel,
// palette index = pixel value (0 lightest ... 3 darkest).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Every picture is written whole or not at all: into a scratch file of its
// own in the picture's folder, renamed over the name only once complete. A
// name that is there is never truncated or left half written, and one that
// is no regular file (a folder, a device) is refused. A write that fails
// removes its scratch file and returns false after the reason on standard
// error ("PROGRAM: cannot write NAME: REASON").

// The visible picture (bytes 0..159 of rows 0..239) of a 256-byte-stride
// display memory, in place of the file of that name, if any.
bool png_write_display(const char* path, const uint8_t* vram);

// The visible picture as the window shows it, each row twice (640 x 480),
// still four greys of 2-bit palette indices.
bool png_write_display_doubled(const char* path, const uint8_t* vram);

// The visible picture as the window shows it (640 x 480, each row twice,
// as png_write_display_doubled) under the first free name STEM-0001.png,
// STEM-0002.png, ... up to 9999 in the current folder, never over a file that
// is there, even one made while the picture was written. *saved gets the
// name. This is F12's picture.
bool png_write_display_numbered(const char* stem, const uint8_t* vram, std::string* saved);

// The visible picture as it is shown, each pixel twice as tall as wide
// (640 x 480), scaled to the largest size that fits max_width x max_height
// (at least 1 x 1): each pixel of the file is the mean grey of the part of
// the picture it covers. An 8-bit grey PNG file, for thumbnails, written
// as above.
bool png_write_display_scaled(const char* path, const uint8_t* vram, uint32_t max_width, uint32_t max_height);

// The deflate of the visible picture's rows alone, as the PNG writer runs
// it (the same settings, the same parts: each row a filter byte and 160
// bytes of pixels), into memory; returns the compressed size, 0 after a
// failure. For measuring what the compression of a picture costs.
size_t png_deflate_display(const uint8_t* vram);

// Reads a picture written by png_write_display back into 240 rows of 256
// bytes (bytes 160..255 of each row are left 0). For tests and tools.
bool png_read_display(const char* path, uint8_t* vram);

// What a PNG file holds, as libpng reads it, with the rows as stored (for
// 2-bit pictures the leftmost pixel is in the high bits). For tests that check
// the file format itself.
struct png_file_info {
    uint32_t width = 0, height = 0;
    int bit_depth = 0;
    bool paletted = false;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<std::vector<uint8_t>> rows;
};
bool png_inspect(const char* path, png_file_info* info);
