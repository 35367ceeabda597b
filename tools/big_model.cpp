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
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PALETTE_ENTRIES = 13;

struct point3 {
    double x, y, z;
};

struct face {
    int corners[4];   // 0-based point indices in order around the face
    int count;        // 3 or 4
    int palette;
};

struct scene {
    std::vector<point3> points;
    std::vector<std::pair<int, int>> lines;   // 0-based point indices
    std::map<std::pair<int, int>, int> line_of;
    std::vector<face> faces;
};

point3 turn_x(point3 p, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

int add_point(scene& m, point3 p) {
    m.points.push_back(p);
    return static_cast<int>(m.points.size()) - 1;
}

// The line between two points, made on first use so shared edges appear once.
int line_between(scene& m, int a, int b) {
    const std::pair<int, int> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    const auto found = m.line_of.find(key);
    if (found != m.line_of.end()) return found->second;
    m.lines.push_back({a, b});
    const int index = static_cast<int>(m.lines.size()) - 1;
    m.line_of[key] = index;
    return index;
}

// ---- lighting ---------------------------------------------------------------

// The palette entry for a face turned towards `normal`: entry 0 faces a light
// above, left of and in front of the viewer squarely, entry 12 faces away.
int lit_palette_entry(point3 n) {
    const point3 light = {-0.45, -0.7, -0.55};
    const double length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    double lit = (n.x * light.x + n.y * light.y + n.z * light.z) / length;
    if (lit < 0.0) lit = 0.0;
    const double brightness = 0.15 + 0.85 * lit;
    const int entry = static_cast<int>(std::lround((1.0 - brightness) * (PALETTE_ENTRIES - 1)));
    return entry < 0 ? 0 : (entry > PALETTE_ENTRIES - 1 ? PALETTE_ENTRIES - 1 : entry);
}

// Unit normal of a face, turned to point away from `inside`.
point3 face_normal(const scene& m, const int* corners, int count, point3 inside) {
    point3 n = {0, 0, 0}, centre = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const point3& a = m.points[corners[k]];
        const point3& b = m.points[corners[(k + 1) % count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
        centre = {centre.x + a.x / count, centre.y + a.y / count, centre.z + a.z / count};
    }
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length == 0.0) return {0, 0, -1};
    n = {n.x / length, n.y / length, n.z / length};
    const point3 out = {centre.x - inside.x, centre.y - inside.y, centre.z - inside.z};
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) n = {-n.x, -n.y, -n.z};
    return n;
}

face make_face(scene& m, std::initializer_list<int> corners, point3 inside) {
    face f{{0, 0, 0, 0}, 0, 0};
    for (int c : corners) f.corners[f.count++] = c;
    for (int k = 0; k < f.count; ++k) line_between(m, f.corners[k], f.corners[(k + 1) % f.count]);
    f.palette = lit_palette_entry(face_normal(m, f.corners, f.count, inside));
    return f;
}

// A grid cell a-b-c-d (in order around it), whole or split along a-c.
void add_cell(scene& m, int a, int b, int c, int d, bool split, point3 inside) {
    if (split) {
        m.faces.push_back(make_face(m, {a, b, c}, inside));
        m.faces.push_back(make_face(m, {a, c, d}, inside));
    } else {
        m.faces.push_back(make_face(m, {a, b, c, d}, inside));
    }
}

// ---- the meshes -------------------------------------------------------------

// Latitude-longitude sphere: triangle fans round the poles, quadrilaterals
// between, every third of them split in two.
void add_sphere(scene& m, point3 centre, double radius, int bands, int segments) {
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
    for (int j = 0; j < segments; ++j) m.faces.push_back(make_face(m, {north, at(1, j + 1), at(1, j)}, centre));
    for (int k = 1; k + 1 < bands; ++k) {
        for (int j = 0; j < segments; ++j)
            add_cell(m, at(k, j), at(k, j + 1), at(k + 1, j + 1), at(k + 1, j), (j + k) % 3 == 0, centre);
    }
    for (int j = 0; j < segments; ++j)
        m.faces.push_back(make_face(m, {south, at(bands - 1, j), at(bands - 1, j + 1)}, centre));
}

// Torus round the y axis, tipped towards the viewer: rings of quadrilaterals
// alternate with rings of triangle pairs.
void add_torus(scene& m, point3 centre, double major, double minor, int rings, int sides, double tilt) {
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
int add_terrain(scene& m, point3 centre, double size, int across, int deep, double tilt) {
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
bool add_undersides(scene& m, int sided, int limit) {
    const int have = static_cast<int>(m.faces.size());
    const int extra = limit - have;
    if (extra < 0 || extra > sided) return false;
    std::vector<face> out;
    out.reserve(static_cast<size_t>(limit));
    out.insert(out.end(), m.faces.begin(), m.faces.end() - sided);
    for (int k = 0; k < sided; ++k) {
        const face& top = m.faces[static_cast<size_t>(have - sided + k)];
        if (static_cast<long>(k + 1) * extra / sided > static_cast<long>(k) * extra / sided) {
            face under = top;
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
bool add_dust_ring(scene& m, int limit) {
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

scene make_scene() {
    scene m;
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

struct rok_text {
    std::string out;
    void line(const char* text) {
        out += text;
        out += '\r';
    }
    void integer(int value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%5d\r", value);
        out += buffer;
    }
    void real(double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6f\r", value);
        out += buffer;
    }
};

void write_points(const scene& m, rok_text& w) {
    w.line("POINT");
    for (size_t i = 0; i < m.points.size(); ++i) {
        w.integer(static_cast<int>(i) + 1);
        for (int k = 0; k < 4; ++k) w.integer(0);
        w.real(m.points[i].x);
        w.real(m.points[i].y);
        w.real(m.points[i].z);
    }
}

void write_lines_and_faces(const scene& m, rok_text& w) {
    w.line("LINE0");
    for (const auto& l : m.lines) {
        w.integer(l.first + 1);
        w.integer(l.second + 1);
        w.integer(0);
        w.integer(0);
    }
    w.line("FACE0");
    for (const face& f : m.faces) {
        w.integer(f.count);
        w.integer(f.palette);
        w.integer(0);
        for (int k = 0; k < f.count; ++k) {
            const int a = f.corners[k], b = f.corners[(k + 1) % f.count];
            w.integer(m.line_of.at(a < b ? std::make_pair(a, b) : std::make_pair(b, a)) + 1);
        }
    }
    w.line("END00");
}

void write_palette(rok_text& w) {
    w.line("PALC0");
    w.line("   13");
    for (int k = 0; k < PALETTE_ENTRIES; ++k) {
        const int grey = 250 - (250 - 20) * k / (PALETTE_ENTRIES - 1);
        w.line("    0");
        for (int c = 0; c < 3; ++c) w.integer(grey);
        for (int c = 0; c < 3; ++c) w.integer(0);
    }
}

}  // namespace

std::string big_model_text() {
    const scene m = make_scene();
    rok_text w;
    w.line("ROKU4");
    w.line("largest");
    for (int k = 1; k < 14; ++k) w.integer(0);
    write_points(m, w);
    write_lines_and_faces(m, w);
    write_palette(w);
    return w.out;
}
