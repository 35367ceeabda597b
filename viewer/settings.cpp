/*
 * Defines the view settings as globals shared by option scan, keys and drawing.
 */
#include "viewer/settings.h"

// 300 starts the mesh view at factor 1.0 (300 / 300.0).
uint16_t zoom = 300;
int16_t x_angle = 0;
int16_t y_angle = 0;
int16_t z_angle = 0;
int16_t wire_mode = 0;
int16_t background_shade = 0;
int16_t skip_sort = 0;
bool mesh_view = false;
bool background_chosen = false;
const char* up_axis = nullptr;

void settings_reset() {
    // Keep these equal to the initialisers above, or a rerun starts differently.
    zoom = 300;
    x_angle = y_angle = z_angle = 0;
    wire_mode = 0;
    background_shade = 0;
    skip_sort = 0;
    mesh_view = false;
    background_chosen = false;
    up_axis = nullptr;
}
