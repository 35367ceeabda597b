// Face preparation, projection, the depth order and the two frame renderers.
// They draw into the rasteriser's current surface and read the model store
// and the view record below, which their caller sets.
#pragma once
#include <cstdint>

struct vertex;

struct screen_point {
    int16_t sx, sy;
};

// What a frame is drawn with besides the model: set by the caller before it
// draws (the viewer copies its settings here). The defaults are the view of
// program start.
struct render_view {
    uint16_t zoom = 300;           // pixels per model unit
    int16_t background_shade = 0;  // the wire frame picks a shade that stands out from it
};
extern render_view frame_view;

void prepare_faces();
screen_point project_vertex(const vertex* v);
void render_wireframe();
// The shaded frame (render/shaded.cpp), in the depth order of
// render/depth_sort.cpp. With sort false the depth keys and the order of the
// last shaded frame are used as they are: the caller knows the depth order
// cannot have changed.
void render_shaded(bool sort);

// Depth keys of every face from the z of its corners (0 for faces left out).
void compute_depth_keys();
// The 8-bit shade face f is filled with, from its depth key and palette.
int16_t face_shade(uint16_t f);
// Stable sort of draw_order into non-increasing depth_keys order: the order a
// bubble sort of adjacent strictly-less exchanges gives.
void sort_draw_order();
