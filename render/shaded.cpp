// The shaded frame: faces painted from back to front in the depth order, each
// in one dithered shade from its palette darkness and its depth, from a
// gather of every face's projected corners and shade.
#include <cstdint>
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "base/wrap.h"
#include "render/depth_key.h"
#include "render/projection.h"
#include "render/render.h"

// Depth term (key / 3 * 10 >> 9) plus the palette darkness plus 9, in 8 bits.
// A palette number outside the table counts as darkness 0.
static inline int16_t shade_of(int32_t key, int16_t palette) {
    const int32_t depth = mul32(div32(key, 3), 10) >> 9;
    const int16_t darkness = (palette >= 0 && palette < 32) ? palette_darkness[palette] : 0;
    const uint8_t shade = static_cast<uint8_t>(static_cast<uint8_t>(depth) + static_cast<uint8_t>(darkness) + 9u);
    return static_cast<int16_t>(shade);
}

int16_t face_shade(uint16_t f) { return shade_of(depth_keys[f], faces[f].palette); }

// What the drawing of one face needs, gathered in one pass over the faces
// in their own order: the projected corners and the shade. corners is 0 for
// a face left out, otherwise 3 or 4. The drawing loop then reads one record
// per face instead of the corner references, the vertices, the palette and
// the key, each in a different place.
struct face_screen {
    int16_t x[4];
    int16_t y[4];
    int16_t shade;
    uint8_t corners;
};

// Grown with face_count and never released, so frames allocate nothing once
// the first has run; every entry is written before it is read.
static std::vector<face_screen> screen_faces;

static inline void project_corner(const vertex& v, face_screen& out, int k) {
    const screen_point p = project_point(v);
    out.x[k] = p.sx;
    out.y[k] = p.sy;
}

// Projects every drawable face and takes its shade; with keys true it first
// gives every face its depth key, as compute_depth_keys does.
static void prepare_screen_faces(bool keys) {
    if (screen_faces.size() < face_count) screen_faces.resize(face_count);
    face_screen* out = screen_faces.data();
    const uint32_t n = face_count;
    for (uint32_t f = 0; f < n; ++f) {
        face_screen& s = out[f];
        if (!face_drawable(static_cast<uint16_t>(f))) {
            if (keys) depth_keys[f] = 0;
            s.corners = 0;
            continue;
        }
        const face_vertices corners = vertices_of(static_cast<uint16_t>(f));
        const vertex* const* c = corners.c;
        if (keys) depth_keys[f] = depth_key_of(c);
        s.shade = face_shade(static_cast<uint16_t>(f));
        project_corner(*c[0], s, 0);
        project_corner(*c[1], s, 1);
        project_corner(*c[2], s, 2);
        if (c[3]) {
            project_corner(*c[3], s, 3);
            s.corners = 4;
        } else {
            s.corners = 3;
        }
    }
}

// The gather, the sort when asked for, then every face filled in the depth
// order; the record of a face a few places ahead is fetched while this one
// is drawn, as the order jumps about the records.
void render_shaded(bool sort) {
    prepare_screen_faces(sort);
    if (sort) sort_draw_order();
    const face_screen* faces_on_screen = screen_faces.data();
    const uint32_t n = face_count;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(&faces_on_screen[draw_order[i + 8]]);
        const face_screen& s = faces_on_screen[draw_order[i]];
        if (s.corners == 4) {
            gx_fill_quad(s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.x[3], s.y[3], s.shade);
        } else if (s.corners == 3) {
            gx_fill_triangle(s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.shade);
        }
    }
}
