// The view settings, set from the command line and changed by the keys.
#pragma once
#include <cstdint>

extern uint16_t zoom;
extern int16_t x_angle;
extern int16_t y_angle;
extern int16_t z_angle;
extern int16_t wire_mode;
extern int16_t background_shade;
extern int16_t skip_sort;

void settings_reset();  // the defaults of program start
