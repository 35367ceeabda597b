// The shown picture (640 x 480, each display row twice) scaled down for
// thumbnails, as 8-bit greys.
#pragma once
#include <cstdint>
#include <vector>

struct scaled_size {
    uint32_t width, height;
};

// The largest size of the shown picture's shape within the given one (at
// least 1 x 1).
scaled_size fit_shown_picture(uint32_t max_width, uint32_t max_height);

// Rows of 8-bit greys, size.width bytes each: the display's rows averaged
// over the part of the shown picture each pixel covers, which maps the 240
// display rows straight onto the output height (the doubling of rows
// changes nothing in a mean).
std::vector<uint8_t> scale_picture(const uint8_t* vram, scaled_size size);
