// Face preparation, projection and the two frame renderers. They draw into
// the rasteriser's current surface and read the model store and the view
// record below, which their caller sets.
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
// With sort false the depth keys and the order of the last shaded frame are
// used as they are: the caller knows the depth order cannot have changed.
// A model of at least from_faces faces (render_set_parts) is drawn in the
// number of parts last set, each on its own thread (platform/workers.h),
// from the second shaded frame of the run on, and the first too where the
// threads are running already (the load's stay on for it); the picture is
// the same byte for byte in any number of parts.
void render_shaded(bool sort);
// The next shaded frame is drawn as a run's first: for a program run again
// in the same process, and tests.
void render_forget_frames();
// Below this many faces a frame costs less than waking the threads.
constexpr uint32_t RENDER_PARTS_FROM_FACES = 1024;
// The number of parts (threads) of a shaded frame, 1..WORKERS_MAX_PARTS, and
// the fewest faces drawn in parts; 1, the default, draws on the calling
// thread alone.
void render_set_parts(uint32_t parts, uint32_t from_faces = RENDER_PARTS_FROM_FACES);
uint32_t render_parts();
// The parts for work on this many items (faces or points): the parts set,
// or 1 below from_faces.
uint32_t render_parts_for(uint32_t items);

// Depth keys of every face from the z of its corners (0 for faces left out).
void compute_depth_keys();
// The 8-bit shade face f is filled with, from its depth key and palette.
int16_t face_shade(uint16_t f);
// Stable sort of draw_order into non-increasing depth_keys order: the order a
// bubble sort of adjacent strictly-less exchanges gives.
void sort_draw_order();
