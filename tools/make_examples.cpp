// Writes the example models of examples/ as ROK files: a cube, a pyramid and
// a torus. The output is the same on every run. Each model is turned a
// little in its own coordinates so that the default view (no initial turns,
// zoom 300) already shows it from an angle, and each is checked to fit the
// picture at that zoom: |x| up to about 1.07 units, |y| up to 0.4.
//
//   make_examples [folder]     (default: examples)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PALETTE_ENTRIES = 13;

struct point3 {
    double x, y, z;
};

struct face {
    std::vector<int> corners;   // 0-based point indices, in order around the face
    int palette;
};

struct model {
    std::string name;
    std::vector<point3> points;
    std::vector<std::pair<int, int>> lines;   // 0-based point indices
    std::map<std::pair<int, int>, int> line_of;
    std::vector<face> faces;
    int greys[PALETTE_ENTRIES];               // one grey level per palette entry
};

point3 turn_x(point3 p, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

point3 turn_y(point3 p, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

// The line between two points, made on first use so shared edges appear once.
int line_between(model& m, int a, int b) {
    const std::pair<int, int> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    const auto found = m.line_of.find(key);
    if (found != m.line_of.end()) return found->second;
    m.lines.push_back({a, b});
    const int index = static_cast<int>(m.lines.size()) - 1;
    m.line_of[key] = index;
    return index;
}

void add_face(model& m, std::vector<int> corners, int palette) {
    for (size_t k = 0; k < corners.size(); ++k) line_between(m, corners[k], corners[(k + 1) % corners.size()]);
    m.faces.push_back({std::move(corners), palette});
}

// Palette entries from light (entry 0) to dark (entry 12).
void light_to_dark_palette(model& m, int lightest, int darkest) {
    for (int k = 0; k < PALETTE_ENTRIES; ++k) {
        m.greys[k] = lightest + (darkest - lightest) * k / (PALETTE_ENTRIES - 1);
    }
}

// ---- the models ------------------------------------------------------------

// Lighting is baked into the palette numbers: each face takes the entry that
// matches how squarely it faces a light above, left of and in front of the
// viewer (small z is near, small y is up on the screen).
int lit_palette_entry(point3 normal) {
    const point3 light = {-0.45, -0.7, -0.55};
    const double length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    double lit = (normal.x * light.x + normal.y * light.y + normal.z * light.z) / length;
    if (lit < 0.0) lit = 0.0;
    const double brightness = 0.15 + 0.85 * lit;
    int entry = static_cast<int>(std::lround((1.0 - brightness) * (PALETTE_ENTRIES - 1)));
    return entry < 0 ? 0 : (entry > PALETTE_ENTRIES - 1 ? PALETTE_ENTRIES - 1 : entry);
}

// The outward unit normal of a flat face of a model centred on the origin.
point3 face_normal(const model& m, const std::vector<int>& corners) {
    point3 n = {0, 0, 0}, centre = {0, 0, 0};
    for (size_t k = 0; k < corners.size(); ++k) {
        const point3& a = m.points[corners[k]];
        const point3& b = m.points[corners[(k + 1) % corners.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
        centre = {centre.x + a.x, centre.y + a.y, centre.z + a.z};
    }
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0) n = {-n.x, -n.y, -n.z};
    return n;
}

// A face lit by the light of lit_palette_entry.
void add_lit_face(model& m, std::vector<int> corners) {
    const int entry = lit_palette_entry(face_normal(m, corners));
    add_face(m, std::move(corners), entry);
}


model make_cube() {
    model m;
    m.name = "cube";
    const double h = 0.22;
    for (int k = 0; k < 8; ++k) {
        const point3 p = {(k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h};
        m.points.push_back(turn_x(turn_y(p, 35.0), 25.0));
    }
    add_lit_face(m, {0, 1, 3, 2});   // z = -h
    add_lit_face(m, {4, 6, 7, 5});   // z = +h
    add_lit_face(m, {0, 4, 5, 1});   // y = -h
    add_lit_face(m, {2, 3, 7, 6});   // y = +h
    add_lit_face(m, {0, 2, 6, 4});   // x = -h
    add_lit_face(m, {1, 5, 7, 3});   // x = +h
    light_to_dark_palette(m, 250, 30);
    return m;
}

model make_pyramid() {
    model m;
    m.name = "pyramid";
    const double half = 0.45, base_y = 0.25, apex_y = -0.35;
    const point3 corners[5] = {{-half, base_y, -half}, {half, base_y, -half}, {half, base_y, half},
                               {-half, base_y, half}, {0.0, apex_y, 0.0}};
    for (const point3& p : corners) m.points.push_back(turn_x(turn_y(p, 30.0), 10.0));
    // Four triangular sides on a square base.
    add_lit_face(m, {0, 1, 4});
    add_lit_face(m, {1, 2, 4});
    add_lit_face(m, {2, 3, 4});
    add_lit_face(m, {3, 0, 4});
    add_lit_face(m, {0, 3, 2, 1});
    light_to_dark_palette(m, 250, 30);
    return m;
}

model make_torus() {
    model m;
    m.name = "torus";
    const int rings = 24, sides = 10;
    const double major = 0.6, minor = 0.22, tilt = 15.0;
    // Ring i, side j: the torus lies round the y axis, then tips toward the viewer.
    auto surface = [&](int i, int j, double tube_radius) {
        const double u = 2.0 * PI * i / rings, v = 2.0 * PI * j / sides;
        const double r = major + tube_radius * std::cos(v);
        return turn_x({r * std::cos(u), tube_radius * std::sin(v), r * std::sin(u)}, tilt);
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) m.points.push_back(surface(i, j, minor));
    }
    auto index = [&](int i, int j) { return (i % rings) * sides + (j % sides); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            // The normal at the middle of the cell, from the core circle out.
            const double u = 2.0 * PI * (i + 0.5) / rings, v = 2.0 * PI * (j + 0.5) / sides;
            const point3 normal = turn_x({std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)}, tilt);
            const int entry = lit_palette_entry(normal);
            const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            if (i % 2 == 0) {
                add_face(m, {a, b, c, d}, entry);
            } else {
                add_face(m, {a, b, c}, entry);
                add_face(m, {a, c, d}, entry);
            }
        }
    }
    light_to_dark_palette(m, 250, 20);
    return m;
}

// ---- writing ---------------------------------------------------------------

struct rok_writer {
    std::FILE* file;
    void line(const char* text) { std::fprintf(file, "%s\r", text); }
    void integer(int value) { std::fprintf(file, "%d\r", value); }
    void real(double value) { std::fprintf(file, "%.6f\r", value); }
};

void write_model(const model& m, rok_writer& w) {
    w.line("ROKU4");
    w.line(m.name.c_str());
    for (int k = 1; k < 14; ++k) w.integer(0);
    w.line("POINT");
    for (size_t i = 0; i < m.points.size(); ++i) {
        w.integer(static_cast<int>(i) + 1);
        for (int k = 0; k < 4; ++k) w.integer(0);
        w.real(m.points[i].x);
        w.real(m.points[i].y);
        w.real(m.points[i].z);
    }
    w.line("LINE0");
    for (const auto& l : m.lines) {
        w.integer(l.first + 1);
        w.integer(l.second + 1);
        w.integer(0);
        w.integer(0);
    }
    w.line("FACE0");
    for (const face& f : m.faces) {
        w.integer(static_cast<int>(f.corners.size()));
        w.integer(f.palette);
        w.integer(0);
        for (size_t k = 0; k < f.corners.size(); ++k) {
            const int a = f.corners[k], b = f.corners[(k + 1) % f.corners.size()];
            w.integer(m.line_of.at(a < b ? std::make_pair(a, b) : std::make_pair(b, a)) + 1);
        }
    }
    w.line("END00");
    w.line("PALC0");
    w.line("   13");
    for (int k = 0; k < PALETTE_ENTRIES; ++k) {
        w.line("    0");
        for (int c = 0; c < 3; ++c) w.integer(m.greys[k]);
        for (int c = 0; c < 3; ++c) w.integer(0);
    }
}

// The model must fit the picture at zoom 300 in its default orientation.
bool fits_default_view(const model& m) {
    for (const point3& p : m.points) {
        if (std::fabs(p.x) > 1.0 || std::fabs(p.y) > 0.39) return false;
    }
    return true;
}

bool write_file(const std::string& folder, const model& m) {
    const std::string path = folder + "/" + m.name + ".rok";
    if (!fits_default_view(m)) {
        std::fprintf(stderr, "make_examples: %s does not fit the default view\n", m.name.c_str());
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
        return false;
    }
    rok_writer w{file};
    write_model(m, w);
    std::fclose(file);
    std::printf("%s: %zu points, %zu lines, %zu faces\n", path.c_str(), m.points.size(), m.lines.size(),
                m.faces.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "examples";
    bool ok = true;
    ok = write_file(folder, make_cube()) && ok;
    ok = write_file(folder, make_pyramid()) && ok;
    ok = write_file(folder, make_torus()) && ok;
    return ok ? 0 : 1;
}
