// The largest model: a sphere, a torus and a terrain side by side, a dense
// mix of triangles and quadrilaterals, with every section filled to its
// limit of 10240 records.
//
// A mesh of shared edges has more lines than faces, so the sections cannot
// all be full with single-sided faces alone. The open terrain is therefore
// two-sided where the face budget allows: some of its faces come twice, the
// underside (listed first, so that equal depths paint the top side last) and
// the top, on the same lines. The points and lines the three meshes leave
// over form a ring of dust around the scene, its first points joined into a
// polyline that only the wire frame shows.
#include "tools/big_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "convert/rok_writer.h"
#include "tools/model_build.h"

namespace {

// A grid cell a-b-c-d (in order around it), whole or split along a-c.
void add_cell(model_build& m, int a, int b, int c, int d, bool split, point3 inside) {
    if (split) {
        add_lit_face(m, {a, b, c}, inside);
        add_lit_face(m, {a, c, d}, inside);
    } else {
        add_lit_face(m, {a, b, c, d}, inside);
    }
}

// ---- the meshes -------------------------------------------------------------

// Latitude-longitude sphere: triangle fans round the poles, quadrilaterals
// between, every third of them split in two.
void add_sphere(model_build& m, point3 centre, double radius, int bands, int segments) {
    const int north = add_point(m, {centre.x, centre.y - radius, centre.z});
    const int first = static_cast<int>(m.points.size());
    for (int k = 1; k < bands; ++k) {
        const double theta = PI * k / bands;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * PI * j / segments;
            add_point(m, {centre.x + radius * std::sin(theta) * std::cos(phi), centre.y - radius * std::cos(theta),
                          centre.z + radius * std::sin(theta) * std::sin(phi)});
        }
    }
    const int south = add_point(m, {centre.x, centre.y + radius, centre.z});
    auto at = [&](int k, int j) { return first + (k - 1) * segments + (j % segments); };
    for (int j = 0; j < segments; ++j) add_lit_face(m, {north, at(1, j + 1), at(1, j)}, centre);
    for (int k = 1; k + 1 < bands; ++k) {
        for (int j = 0; j < segments; ++j)
            add_cell(m, at(k, j), at(k, j + 1), at(k + 1, j + 1), at(k + 1, j), (j + k) % 3 == 0, centre);
    }
    for (int j = 0; j < segments; ++j) add_lit_face(m, {south, at(bands - 1, j), at(bands - 1, j + 1)}, centre);
}

// Torus round the y axis, tipped towards the viewer: rings of quadrilaterals
// alternate with rings of triangle pairs.
void add_torus(model_build& m, point3 centre, double major, double minor, int rings, int sides, double tilt) {
    const int first = static_cast<int>(m.points.size());
    for (int i = 0; i < rings; ++i) {
        const double u = 2.0 * PI * i / rings;
        for (int j = 0; j < sides; ++j) {
            const double v = 2.0 * PI * j / sides, r = major + minor * std::cos(v);
            const point3 p = turn_x({r * std::cos(u), minor * std::sin(v), r * std::sin(u)}, tilt);
            add_point(m, {centre.x + p.x, centre.y + p.y, centre.z + p.z});
        }
    }
    auto at = [&](int i, int j) { return first + (i % rings) * sides + (j % sides); };
    for (int i = 0; i < rings; ++i) {
        const double u = 2.0 * PI * (i + 0.5) / rings;
        // Normals point away from the core circle of the tube, not the centre.
        const point3 core = turn_x({major * std::cos(u), 0.0, major * std::sin(u)}, tilt);
        const point3 inside = {centre.x + core.x, centre.y + core.y, centre.z + core.z};
        for (int j = 0; j < sides; ++j)
            add_cell(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), i % 2 == 1, inside);
    }
}

double terrain_height(double s, double t) {
    return 0.05 * std::sin(7.0 * s + 1.3) * std::cos(5.0 * t - 0.4) + 0.03 * std::sin(13.0 * s * t + 2.0);
}

// Height field over a square, tipped towards the viewer; about half its cells
// are split in two. Returns the number of faces it made (its faces are the
// last ones of the scene).
int add_terrain(model_build& m, point3 centre, double size, int across, int deep, double tilt) {
    const int first = static_cast<int>(m.points.size());
    for (int k = 0; k <= deep; ++k) {
        for (int i = 0; i <= across; ++i) {
            const double s = static_cast<double>(i) / across - 0.5, t = static_cast<double>(k) / deep - 0.5;
            const point3 p = turn_x({s * size, -terrain_height(s, t), t * size}, tilt);
            add_point(m, {centre.x + p.x, centre.y + p.y, centre.z + p.z});
        }
    }
    auto at = [&](int i, int k) { return first + k * (across + 1) + i; };
    // Top-side normals point up (negative y), away from a point far below.
    const point3 below = {centre.x, centre.y + 100.0, centre.z};
    const size_t before = m.faces.size();
    for (int k = 0; k < deep; ++k) {
        for (int i = 0; i < across; ++i)
            add_cell(m, at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1), (3 * i + 7 * k) % 4 < 2, below);
    }
    return static_cast<int>(m.faces.size() - before);
}

// ---- filling the sections ------------------------------------------------------

// Gives the last `sided` faces of the scene an underside until the face
// section holds exactly `limit` faces, spread evenly over those faces.
bool add_undersides(model_build& m, int sided, int limit) {
    const int have = static_cast<int>(m.faces.size());
    const int extra = limit - have;
    if (extra < 0 || extra > sided) return false;
    std::vector<model_face> out;
    out.reserve(static_cast<size_t>(limit));
    out.insert(out.end(), m.faces.begin(), m.faces.end() - sided);
    for (int k = 0; k < sided; ++k) {
        const model_face& top = m.faces[static_cast<size_t>(have - sided + k)];
        if (static_cast<long>(k + 1) * extra / sided > static_cast<long>(k) * extra / sided) {
            model_face under = top;
            under.palette = PALETTE_ENTRIES - 1 - top.palette;
            out.push_back(under);
        }
        out.push_back(top);
    }
    m.faces = std::move(out);
    return true;
}

// The remaining points on an ellipse round the scene; the first of them are
// joined one to the next until the line section is full.
bool add_dust_ring(model_build& m, int limit) {
    const int points = limit - static_cast<int>(m.points.size());
    const int lines = limit - static_cast<int>(m.lines.size());
    if (points < 0 || lines < 0 || (lines > 0 && points < lines + 1)) return false;
    const int first = static_cast<int>(m.points.size());
    for (int i = 0; i < points; ++i) {
        const double t = 2.0 * PI * i / points;
        add_point(m, {0.97 * std::cos(t), 0.37 * std::sin(t), 0.3 * std::cos(3.0 * t)});
    }
    for (int i = 0; i < lines; ++i) line_between(m, first + i, first + i + 1);
    return true;
}

model_build make_scene() {
    model_build m;
    m.name = "largest";
    light_to_dark_palette(m, 250, 20);
    add_sphere(m, {-0.64, 0.0, 0.0}, 0.33, 16, 32);
    add_torus(m, {0.0, 0.0, 0.0}, 0.235, 0.09, 32, 12, 62.0);
    const int terrain_faces = add_terrain(m, {0.67, 0.04, 0.0}, 0.6, 64, 48, 38.0);
    if (!add_undersides(m, terrain_faces, BIG_MODEL_ITEMS) || !add_dust_ring(m, BIG_MODEL_ITEMS)) {
        std::fprintf(stderr, "big_model: the meshes do not fit the sections (%zu points, %zu lines, %zu faces)\n",
                     m.points.size(), m.lines.size(), m.faces.size());
        std::abort();
    }
    return m;
}

// ---- writing ------------------------------------------------------------------

// Integers right-aligned in five characters, coordinates to six decimals.
constexpr rok_out_format BIG_MODEL_FORMAT = {5, 6};

}  // namespace

std::string big_model_text() { return rok_text(rok_records(make_scene()), BIG_MODEL_FORMAT); }
