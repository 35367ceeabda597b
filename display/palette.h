// The colours of pixel values 0..3 shared by every picture of the display.
#pragma once
#include <cstdint>

// The four greys, as 0xRRGGBB, lightest first: the palette of the PNG
// pictures and the grey levels of the scaled ones, and the window's and
// the terminal's colours unless --palette chooses others.
constexpr uint32_t DISPLAY_GREYS[4] = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};
