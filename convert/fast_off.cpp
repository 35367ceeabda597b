// OFF files in their plain form: "OFF", the counts of points, faces and
// edges, a line of three coordinates for each point, and a line for each
// face of its corner count (3 to 9) and the corners' numbers, which may be
// followed by a colour. A comment stops the reader where it stands:
// comments, the variants with colours, normals or
// other dimensions (COFF, NOFF, 4OFF, ...) and anything out of order are
// left to the mesh library.
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/fast_mesh.h"
#include "convert/fast_text.h"

namespace {

constexpr uint32_t MOST_CORNERS = 9;

bool read_points(text_cursor* c, uint32_t count, std::vector<float>* xyz) {
    fast_reserve(xyz, size_t{3} * count);
    for (uint32_t p = 0; p < count; ++p) {
        float v[3];
        for (float& x : v) {
            if (!text_float(c, &x)) return false;
        }
        if (!text_line_ends(c)) return false;
        xyz->insert(xyz->end(), v, v + 3);
        if ((p & 0xffff) == 0) fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
    }
    return true;
}

bool read_faces(text_cursor* c, uint32_t count, const std::vector<float>& xyz, fast_mesh* mesh) {
    const uint32_t points = static_cast<uint32_t>(xyz.size() / 3);
    std::vector<int32_t> joined(points);
    fast_plan_join(mesh, count);
    fast_join_points(mesh, xyz.data(), points, joined.data());
    fast_reserve(&mesh->ends, count);
    fast_reserve(&mesh->corners, size_t{3} * count);
    for (uint32_t f = 0; f < count; ++f) {
        uint32_t n = 0;
        if (!text_count(c, &n) || n < 3 || n > MOST_CORNERS) return false;
        int32_t corners[MOST_CORNERS];
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t p = 0;
            if (!text_count(c, &p, true) || p >= points) return false;
            // A point of coordinates that are not finite marks the mesh.
            corners[k] = joined[p] >= 0 ? joined[p] : fast_point(mesh, xyz[3 * p], xyz[3 * p + 1], xyz[3 * p + 2]);
        }
        fast_face(mesh, corners, n);
        text_next_line(c);
    }
    return true;
}

}  // namespace

bool fast_read_off(fast_input* in, fast_mesh* mesh) {
    text_cursor c = text_start(in);
    uint32_t points = 0, faces = 0, edges = 0;
    if (!text_word(&c, "OFF") || !text_count(&c, &points) || !text_count(&c, &faces) || !text_count(&c, &edges))
        return false;
    if (!text_line_ends(&c) || faces == 0) return false;
    // What the counts promise must fit the bytes before anything is taken
    // for them: a point takes at least "0 0 0" and a line end, a face "3 0 0 0".
    const double left = static_cast<double>(c.end - c.at);
    if (6.0 * points + 8.0 * faces > left) return false;
    std::vector<float> xyz;
    if (!read_points(&c, points, &xyz) || !read_faces(&c, faces, xyz, mesh)) return false;
    text_skip_space(&c);
    return c.at == c.end;
}
