// Building ROK models in code: the parts make_examples and the largest
// model of the benchmarks share.
#include "tools/model_build.h"

#include <cmath>
#include <cstdint>

// Collects points, lines and faces in a model_build and turns the result into the ROK writer's
// records. Points come first, because lines and faces name them by index. A lit face gets its
// palette entry from its normal, then goes through add_face, which registers its edges in line_of;
// rok_records looks the same edges up there, and at() throws if one was never registered.
point3 turn_x(point3 p, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

point3 turn_y(point3 p, double degrees) {
    const double a = degrees * PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

int add_point(model_build& m, point3 p) {
    m.points.push_back(p);
    return static_cast<int>(m.points.size()) - 1;
}

// Neighbouring faces may run along an edge in opposite directions: 5 to 2 and 2 to 5 both give (2,
// 5).
static std::pair<int, int> line_key(int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

int line_between(model_build& m, int a, int b) {
    const std::pair<int, int> key = line_key(a, b);
    const auto found = m.line_of.find(key);
    if (found != m.line_of.end()) return found->second;
    m.lines.push_back({a, b});
    const int index = static_cast<int>(m.lines.size()) - 1;
    m.line_of[key] = index;
    return index;
}

void add_face(model_build& m, std::vector<int> corners, int palette) {
    // The modulo closes the outline: with four corners the last line joins corner 3 to corner 0.
    for (size_t k = 0; k < corners.size(); ++k) line_between(m, corners[k], corners[(k + 1) % corners.size()]);
    m.faces.push_back({std::move(corners), palette});
}

int lit_palette_entry(point3 n) {
    const point3 light = {-0.45, -0.7, -0.55};
    const double length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    double lit = (n.x * light.x + n.y * light.y + n.z * light.z) / length;
    if (lit < 0.0) lit = 0.0;
    // Unlit faces keep 0.15: lit 1 gives entry 0, lit 0.5 gives 0.425 * 12 = 5.1, so 5, and lit 0
    // gives 10.2, so 10.
    const double brightness = 0.15 + 0.85 * lit;
    const int entry = static_cast<int>(std::lround((1.0 - brightness) * (PALETTE_ENTRIES - 1)));
    return entry < 0 ? 0 : (entry > PALETTE_ENTRIES - 1 ? PALETTE_ENTRIES - 1 : entry);
}

point3 face_normal(const model_build& m, const std::vector<int>& corners, point3 inside) {
    const int count = static_cast<int>(corners.size());
    point3 n = {0, 0, 0}, centre = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const point3& a = m.points[corners[k]];
        const point3& b = m.points[corners[(k + 1) % count]];
        // Summing over all edges (Newell's method) still works when the first three corners lie on
        // one line.
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
        centre = {centre.x + a.x / count, centre.y + a.y / count, centre.z + a.z / count};
    }
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Corners without area have no direction; this also avoids dividing by zero.
    if (length == 0.0) return {0, 0, -1};
    n = {n.x / length, n.y / length, n.z / length};
    const point3 out = {centre.x - inside.x, centre.y - inside.y, centre.z - inside.z};
    // Corner order may run either way, provided `inside` lies off the face's plane.
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) n = {-n.x, -n.y, -n.z};
    return n;
}

void add_lit_face(model_build& m, std::vector<int> corners, point3 inside) {
    const int entry = lit_palette_entry(face_normal(m, corners, inside));
    add_face(m, std::move(corners), entry);
}

void light_to_dark_palette(model_build& m, int lightest, int darkest) {
    for (int k = 0; k < PALETTE_ENTRIES; ++k) {
        // Multiplying before the integer division keeps the steps: 200 to 20 gives 185 at k = 1.
        m.greys[k] = lightest + (darkest - lightest) * k / (PALETTE_ENTRIES - 1);
    }
}

rok_out_model rok_records(const model_build& m) {
    rok_out_model out;
    out.name = m.name;
    for (const point3& p : m.points) out.points.push_back({p.x, p.y, p.z});
    for (const auto& l : m.lines) out.lines.push_back({l.first, l.second});
    for (const model_face& f : m.faces) {
        rok_out_face face = {f.palette, {}};
        for (size_t k = 0; k < f.corners.size(); ++k) {
            face.lines.push_back(m.line_of.at(line_key(f.corners[k], f.corners[(k + 1) % f.corners.size()])));
        }
        out.faces.push_back(std::move(face));
    }
    // The greys have no default, so they must be set before this.
    for (int grey : m.greys) {
        const auto g = static_cast<int16_t>(grey);
        out.palette.push_back({g, g, g, 0, 0, 0});
    }
    return out;
}
