// The mesh view's state and its frame: the model's points about its centre
// in true proportions, a normal for each face, the turn as a matrix, the
// fit and the zoom. The store's points are read once, at the start; the
// depth keys and the drawing order of the store carry each frame's sort.
#include "render/mesh_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "render/depth_key.h"
#include "render/mesh_clip.h"
#include "render/render.h"

namespace {

struct point3 {
    double x, y, z;
};

point3 operator-(point3 a, point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
point3 cross(point3 a, point3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(point3 a, point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(point3 a) { return std::sqrt(dot(a, a)); }

// Where a point falls as whole pixels, and whether it lies within the band
// round the picture, where the rasteriser takes it as it is.
struct pixel {
    int16_t x, y;
    bool inside;
};

// A turn: rows of a 3 x 3 matrix.
struct turn3 {
    double m[9];
};

constexpr turn3 NO_TURN = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

point3 apply(const turn3& t, point3 p) {
    return {t.m[0] * p.x + t.m[1] * p.y + t.m[2] * p.z, t.m[3] * p.x + t.m[4] * p.y + t.m[5] * p.z,
            t.m[6] * p.x + t.m[7] * p.y + t.m[8] * p.z};
}

// a after b: b is applied first.
turn3 after(const turn3& a, const turn3& b) {
    turn3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
        }
    }
    return r;
}

// The three turns, laid out as mat_rot_x, mat_rot_y and mat_rot_z lay out
// theirs: x and y turn by +degrees about their axis, z by -degrees.
turn3 turn_about(int axis, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0, s = std::sin(a), c = std::cos(a);
    if (axis == 0) return {{1, 0, 0, 0, c, -s, 0, s, c}};
    if (axis == 1) return {{c, 0, s, 0, 1, 0, -s, 0, c}};
    return {{c, s, 0, -s, c, 0, 0, 0, 1}};
}

// The light comes from the viewer's upper left front: x runs right, y
// down the picture and z away from the viewer.
const point3 TOWARD_LIGHT = {-1.0 / std::numbers::sqrt3, -1.0 / std::numbers::sqrt3, -1.0 / std::numbers::sqrt3};
constexpr double AMBIENT = 0.2;   // what a face turned fully from the light still gets
constexpr double DARKEST = 44.0;  // the shade of no light at all; 49 is black
constexpr double FILL = 0.9;      // of the binding side of the picture
constexpr double LEAST_ZOOM = 1.0 / 64, MOST_ZOOM = 64.0;

struct mesh_view_state {
    std::vector<point3> points;   // about the centre of the first view, y as tall as x
    std::vector<point3> normals;  // one of unit length per face; 0 for none
    std::vector<point3> seen;     // this frame: picture x and y, and depth
    std::vector<pixel> pixels;    // this frame: the whole pixel of each point
    turn3 turn = NO_TURN, first_turn = NO_TURN;
    double fit = 1.0;  // pixels across per unit at zoom 1
    double zoom = 1.0, first_zoom = 1.0;
};

mesh_view_state view;

point3 point_of(const vertex& v) {
    // ROK files hold y halved for the tall pixels; here it is as tall as x.
    return {v.x / 512.0, 2.0 * v.y / 512.0, v.z / 512.0};
}

// The corners of face f as point indices; count 0 for a face not drawn.
int corners_of(uint16_t f, int corner[4]) {
    if (!face_drawable(f)) return 0;
    const face_corner_refs& r = face_corners[f];
    for (int k = 0; k < 4; ++k) corner[k] = r.corner[k] - 1;
    return r.corner[3] != 0 ? 4 : 3;
}

// The face's plane: the largest of the normals of its corner triangles,
// since a quadrilateral's corners are not in order round it. Which side
// it points to does not matter; the frame turns it toward the viewer.
point3 normal_of(uint16_t f) {
    int c[4];
    const int n = corners_of(f, c);
    if (n == 0) return {0, 0, 0};
    const std::vector<point3>& p = view.points;
    point3 best = cross(p[c[1]] - p[c[0]], p[c[2]] - p[c[0]]);
    if (n == 4) {
        const point3 others[] = {cross(p[c[1]] - p[c[0]], p[c[3]] - p[c[0]]),
                                 cross(p[c[2]] - p[c[0]], p[c[3]] - p[c[0]])};
        for (const point3& o : others) {
            if (length(o) > length(best)) best = o;
        }
    }
    const double l = length(best);
    return l > 0 ? point3{best.x / l, best.y / l, best.z / l} : point3{0, 0, 0};
}

// Centres the points on the box the first view sees them in, and fits it.
void centre_and_fit() {
    point3 low = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const point3& p : view.points) {
        const point3 q = apply(view.turn, p);
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    if (view.points.empty()) return;
    const point3 middle = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    // The point the first view sees at the box's middle, in model terms:
    // the turn's inverse is its transpose.
    const double* m = view.turn.m;
    const point3 centre = {m[0] * middle.x + m[3] * middle.y + m[6] * middle.z,
                           m[1] * middle.x + m[4] * middle.y + m[7] * middle.z,
                           m[2] * middle.x + m[5] * middle.y + m[8] * middle.z};
    for (point3& p : view.points) p = p - centre;
    const double half_x = (high.x - low.x) / 2, half_y = (high.y - low.y) / 2;
    // Across, 320 pixels each side of the centre; down, 120 rows of pixels
    // twice as tall as wide.
    double fit = HUGE_VAL;
    if (half_x > 0) fit = FILL * 320.0 / half_x;
    if (half_y > 0) fit = std::min(fit, FILL * 240.0 / half_y);
    view.fit = std::isfinite(fit) ? fit : 1.0;
}

// Where every point is seen this frame.
void project_points() {
    const double scale = mesh_view_scale();
    view.seen.resize(view.points.size());
    view.pixels.resize(view.points.size());
    for (size_t i = 0; i < view.points.size(); ++i) {
        const point3 q = apply(view.turn, view.points[i]);
        const point3 at = {320.0 + scale * q.x, 120.0 + 0.5 * scale * q.y, scale * q.z};
        view.seen[i] = at;
        const clip_point flat = {at.x, at.y};
        const bool inside = clip_inside(&flat, 1);
        view.pixels[i] = {inside ? clip_pixel(at.x) : int16_t{0}, inside ? clip_pixel(at.y) : int16_t{0}, inside};
    }
}

clip_point on_picture(int point) { return {view.seen[point].x, view.seen[point].y}; }

void draw_lines(int16_t background_shade) {
    const int16_t shade = background_shade < 40 ? 49 : 0;
    for (uint16_t i = 0; i < line_count; ++i) {
        if ((line_ok && !line_ok[i]) || !line_ends_exist(lines[i])) continue;
        clip_line(on_picture(lines[i].start), on_picture(lines[i].end), shade);
    }
}

double brightness_of(uint16_t f) {
    const int16_t palette = faces[f].palette;
    const int16_t darkness = (palette >= 0 && palette < 32) ? palette_darkness[palette] : 0;
    return 1.0 - 0.6 * std::clamp(darkness, int16_t{0}, int16_t{30}) / 30.0;
}

int16_t face_shade_now(uint16_t f) {
    point3 n = apply(view.turn, view.normals[f]);
    if (n.z > 0) n = {-n.x, -n.y, -n.z};
    return mesh_view_shade(dot(n, TOWARD_LIGHT), brightness_of(f));
}

// Depth keys of this frame: sixteen times the mean depth in pixels, larger
// farther, as the depth sort wants them.
void compute_keys() {
    for (uint16_t f = 0; f < face_count; ++f) {
        int c[4];
        const int n = corners_of(f, c);
        double depth = 0;
        for (int k = 0; k < n; ++k) depth += view.seen[c[k]].z;
        depth_keys[f] = n == 0 ? 0 : static_cast<int32_t>(std::clamp(16.0 * depth / n, -2e9, 2e9));
    }
}

// A quadrilateral's corners in order round it: by their angle about the
// middle as seen.
void order_round(clip_point* p) {
    const double mx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4, my = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
    std::sort(p, p + 4, [&](const clip_point& a, const clip_point& b) {
        return std::atan2(a.y - my, a.x - mx) < std::atan2(b.y - my, b.x - mx);
    });
}

void fill_face(uint16_t f) {
    int c[4];
    const int n = corners_of(f, c);
    if (n == 0) return;
    const int16_t shade = face_shade_now(f);
    const pixel* px = view.pixels.data();
    const pixel &a = px[c[0]], &b = px[c[1]], &d = px[c[2]];
    if (n == 3 && a.inside && b.inside && d.inside) {
        gx_fill_triangle(a.x, a.y, b.x, b.y, d.x, d.y, shade);
        return;
    }
    if (n == 4 && a.inside && b.inside && d.inside && px[c[3]].inside) {
        gx_fill_quad(a.x, a.y, b.x, b.y, d.x, d.y, px[c[3]].x, px[c[3]].y, shade);
        return;
    }
    clip_point p[4];
    for (int k = 0; k < n; ++k) p[k] = on_picture(c[k]);
    if (n == 4) order_round(p);
    clip_fill_polygon(p, n, shade);
}

// Rows made of unit length and at right angles again, so that thousands of
// small turns leave the model its size and shape.
void straighten(turn3* t) {
    point3 a = {t->m[0], t->m[1], t->m[2]}, b = {t->m[3], t->m[4], t->m[5]};
    a = {a.x / length(a), a.y / length(a), a.z / length(a)};
    const double along = dot(a, b);
    b = {b.x - along * a.x, b.y - along * a.y, b.z - along * a.z};
    b = {b.x / length(b), b.y / length(b), b.z / length(b)};
    const point3 c = cross(a, b);
    *t = {{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}};
}

void turn_by(int axis, double degrees) {
    view.turn = after(turn_about(axis, degrees), view.turn);
    straighten(&view.turn);
}

}  // namespace

int16_t mesh_view_shade(double facing, double brightness) {
    // The light wraps round, falling off with the square of the half-way
    // cosine: the side away from it keeps its shape, and the side toward
    // it its contrast.
    const double wrapped = (1.0 + facing) / 2.0;
    const double light = brightness * (AMBIENT + (1.0 - AMBIENT) * wrapped * wrapped);
    return static_cast<int16_t>(DARKEST * (1.0 - std::clamp(light, 0.0, 1.0)) + 0.5);
}

void mesh_view_begin(int16_t x_degrees, int16_t y_degrees, int16_t z_degrees, double zoom) {
    view = mesh_view_state{};
    view.points.reserve(point_count);
    for (uint16_t i = 0; i < point_count; ++i) view.points.push_back(point_of(vertices[i]));
    view.turn = after(turn_about(2, z_degrees), after(turn_about(1, y_degrees), turn_about(0, x_degrees)));
    view.first_turn = view.turn;
    centre_and_fit();
    view.normals.resize(face_count);
    for (uint16_t f = 0; f < face_count; ++f) view.normals[f] = normal_of(f);
    view.zoom = view.first_zoom = std::clamp(zoom, LEAST_ZOOM, MOST_ZOOM);
}

void mesh_view_turn_x(double degrees) { turn_by(0, degrees); }
void mesh_view_turn_y(double degrees) { turn_by(1, degrees); }
void mesh_view_turn_z(double degrees) { turn_by(2, degrees); }

void mesh_view_zoom_by(double factor) { view.zoom = std::clamp(view.zoom * factor, LEAST_ZOOM, MOST_ZOOM); }

void mesh_view_home() {
    view.turn = view.first_turn;
    view.zoom = view.first_zoom;
}

double mesh_view_scale() { return view.fit * view.zoom; }
double mesh_view_zoom() { return view.zoom; }

void mesh_view_draw(bool wire, int16_t background_shade) {
    project_points();
    if (wire) {
        draw_lines(background_shade);
        return;
    }
    compute_keys();
    sort_draw_order();
    for (uint32_t i = 0; i < face_count; ++i) fill_face(draw_order[i]);
}

void mesh_view_reset() { view = mesh_view_state{}; }
