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

// The mesh view (render/mesh_view.h): every mesh the viewer opens, and a
// ROK model with --mesh-view. Its first background is black unless -c
// chose one.
extern bool mesh_view;
extern bool background_chosen;  // a -c option was given
// --up: the axis of a mesh that points up, for the converter; null when
// the file's own is wanted.
extern const char* up_axis;

constexpr int16_t MESH_VIEW_BACKGROUND = 49;

void settings_reset();  // the defaults of program start
