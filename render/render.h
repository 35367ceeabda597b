// Face preparation, projection and the two frame renderers. They draw into
// the rasteriser's current surface and read the model store and the view
// settings.
#pragma once
#include <cstdint>

struct vertex;

struct screen_point { int16_t sx, sy; };

void prepare_faces();
screen_point project_vertex(const vertex* v);
void render_wireframe();
void render_shaded();

// Stable sort of draw_order into non-increasing depth_keys order: the order a
// bubble sort of adjacent strictly-less exchanges gives.
void sort_draw_order();
