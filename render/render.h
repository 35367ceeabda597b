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

// Depth keys of every face from the z of its corners (0 for faces left out).
void compute_depth_keys();
// The 8-bit shade face f is filled with, from its depth key and palette.
int16_t face_shade(uint16_t f);
// Stable sort of draw_order into non-increasing depth_keys order: the order a
// bubble sort of adjacent strictly-less exchanges gives.
void sort_draw_order();
