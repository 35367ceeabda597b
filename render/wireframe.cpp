// The wire-frame frame: every line of the model in one shade that stands out
// from the background. Also home to the view record both renderers read and
// to project_vertex, the out-of-line form of the projection in projection.h
// for callers outside the renderers.
#include "model/store.h"
#include "raster/gx.h"
#include "render/projection.h"
#include "render/render.h"

render_view frame_view;

screen_point project_vertex(const vertex* v) { return project_point(*v); }

// A line is drawn when it is marked valid and both its ends exist.
static bool line_drawable(uint16_t i) { return (!line_ok || line_ok[i]) && line_ends_exist(lines[i]); }

// Lines go to gx_line unclipped, in record order, with no depth test.
void render_wireframe() {
    const int16_t shade = (frame_view.background_shade < 40) ? 49 : 0;
    for (uint16_t i = 0; i < line_count; ++i) {
        if (!line_drawable(i)) continue;
        const screen_point a = project_point(vertices[lines[i].start]);
        const screen_point b = project_point(vertices[lines[i].end]);
        gx_line(a.sx, a.sy, b.sx, b.sy, shade);
    }
}
