// The band cut: polygons one side of the band at a time (each side keeps
// the part of the polygon within it), lines by the share of their length
// within every side.
#include "render/mesh_clip.h"

#include <cmath>

#include "raster/gx.h"

namespace {

constexpr double LOW_X = -CLIP_BAND, HIGH_X = 639.0 + CLIP_BAND;
constexpr double LOW_Y = -CLIP_BAND, HIGH_Y = 239.0 + CLIP_BAND;

// The most corners a polygon of four can have once cut by four sides.
constexpr int MOST_CORNERS = 8;

bool within(const clip_point& p) { return p.x >= LOW_X && p.x <= HIGH_X && p.y >= LOW_Y && p.y <= HIGH_Y; }

// Distance inside one side of the band: side 0 left, 1 right, 2 top, 3 bottom.
double inside_by(const clip_point& p, int side) {
    switch (side) {
        case 0: return p.x - LOW_X;
        case 1: return HIGH_X - p.x;
        case 2: return p.y - LOW_Y;
        default: return HIGH_Y - p.y;
    }
}

int cut_by_side(const clip_point* in, int count, int side, clip_point* out) {
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const clip_point& a = in[k];
        const clip_point& b = in[(k + 1) % count];
        const double da = inside_by(a, side), db = inside_by(b, side);
        if (da >= 0) out[kept++] = a;
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            out[kept++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        }
    }
    return kept;
}

}  // namespace

// The band keeps every coordinate within 16 bits.
int16_t clip_pixel(double coordinate) { return static_cast<int16_t>(std::floor(coordinate + 0.5)); }

bool clip_inside(const clip_point* points, int count) {
    for (int k = 0; k < count; ++k) {
        if (!within(points[k])) return false;
    }
    return true;
}

void clip_fill_polygon(const clip_point* corners, int count, int16_t shade) {
    clip_point a[MOST_CORNERS], b[MOST_CORNERS];
    for (int k = 0; k < count; ++k) a[k] = corners[k];
    int n = count;
    for (int side = 0; side < 4 && n >= 3; side += 2) {
        n = cut_by_side(a, n, side, b);
        n = n >= 3 ? cut_by_side(b, n, side + 1, a) : n;
    }
    for (int k = 1; k + 1 < n; ++k) {
        gx_fill_triangle(clip_pixel(a[0].x), clip_pixel(a[0].y), clip_pixel(a[k].x), clip_pixel(a[k].y),
                         clip_pixel(a[k + 1].x), clip_pixel(a[k + 1].y), shade);
    }
}

void clip_line(clip_point a, clip_point b, int16_t shade) {
    double from = 0.0, to = 1.0;
    for (int side = 0; side < 4; ++side) {
        const double da = inside_by(a, side), db = inside_by(b, side);
        if (da < 0 && db < 0) return;
        if (da < 0) from = std::fmax(from, da / (da - db));
        if (db < 0) to = std::fmin(to, da / (da - db));
    }
    if (from > to) return;
    const clip_point p = {a.x + from * (b.x - a.x), a.y + from * (b.y - a.y)};
    const clip_point q = {a.x + to * (b.x - a.x), a.y + to * (b.y - a.y)};
    gx_line(clip_pixel(p.x), clip_pixel(p.y), clip_pixel(q.x), clip_pixel(q.y), shade);
}
