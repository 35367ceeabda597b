// Writes the example models of examples/ as ROK files: a cube, a pyramid and
// a torus. The output is the same on every run. Each model is turned a
// little in its own coordinates so that the default view (no initial turns,
// zoom 300) already shows it from an angle, and each is checked to fit the
// picture at that zoom: |x| up to about 1.07 units, |y| up to 0.4.
//
//   make_examples [folder]     (default: examples)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/rok_writer.h"
#include "tools/model_build.h"

namespace {

// ---- the models ------------------------------------------------------------

// Lighting is baked into the palette numbers: each face takes the entry that
// matches how squarely it faces the light of lit_palette_entry. Every model
// here is centred on the origin, so its faces turn away from it.
constexpr point3 ORIGIN = {0, 0, 0};

model_build make_cube() {
    model_build m;
    m.name = "cube";
    const double h = 0.22;
    for (int k = 0; k < 8; ++k) {
        const point3 p = {(k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h};
        m.points.push_back(turn_x(turn_y(p, 35.0), 25.0));
    }
    add_lit_face(m, {0, 1, 3, 2}, ORIGIN);  // z = -h
    add_lit_face(m, {4, 6, 7, 5}, ORIGIN);  // z = +h
    add_lit_face(m, {0, 4, 5, 1}, ORIGIN);  // y = -h
    add_lit_face(m, {2, 3, 7, 6}, ORIGIN);  // y = +h
    add_lit_face(m, {0, 2, 6, 4}, ORIGIN);  // x = -h
    add_lit_face(m, {1, 5, 7, 3}, ORIGIN);  // x = +h
    light_to_dark_palette(m, 250, 30);
    return m;
}

model_build make_pyramid() {
    model_build m;
    m.name = "pyramid";
    const double half = 0.45, base_y = 0.25, apex_y = -0.35;
    const point3 corners[5] = {
        {-half, base_y, -half}, {half, base_y, -half}, {half, base_y, half}, {-half, base_y, half}, {0.0, apex_y, 0.0}};
    for (const point3& p : corners) m.points.push_back(turn_x(turn_y(p, 30.0), 10.0));
    // Four triangular sides on a square base.
    add_lit_face(m, {0, 1, 4}, ORIGIN);
    add_lit_face(m, {1, 2, 4}, ORIGIN);
    add_lit_face(m, {2, 3, 4}, ORIGIN);
    add_lit_face(m, {3, 0, 4}, ORIGIN);
    add_lit_face(m, {0, 3, 2, 1}, ORIGIN);
    light_to_dark_palette(m, 250, 30);
    return m;
}

model_build make_torus() {
    model_build m;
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

// Integers as they come, coordinates to six decimals.
constexpr rok_out_format EXAMPLE_FORMAT = {0, 6};

// The model must fit the picture at zoom 300 in its default orientation.
bool fits_default_view(const model_build& m) {
    for (const point3& p : m.points) {
        if (std::fabs(p.x) > 1.0 || std::fabs(p.y) > 0.39) return false;
    }
    return true;
}

bool write_file(const std::string& folder, const model_build& m) {
    const std::string path = folder + "/" + m.name + ".rok";
    if (!fits_default_view(m)) {
        std::fprintf(stderr, "make_examples: %s does not fit the default view\n", m.name.c_str());
        return false;
    }
    const std::string text = rok_text(rok_records(m), EXAMPLE_FORMAT);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
        if (file) std::fclose(file);
        return false;
    }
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
