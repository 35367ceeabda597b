// STL files, binary and text. A binary file is one whose size is exactly
// what its triangle count needs (84 bytes of header and count, 50 a
// triangle); any other that starts with "solid" is text, as the mesh
// library tells them apart. Every triangle names its three corners by
// their coordinates, so the points are joined as they come. The text
// reader takes solids of facets in their plain form, "facet normal" with
// three numbers, "outer loop", three vertices, "endloop", "endfacet".
#include <cmath>
#include <cstdint>
#include <cstring>

#include "convert/cluster.h"
#include "convert/fast_mesh.h"
#include "convert/fast_text.h"

namespace {

constexpr size_t HEADER = 84, TRIANGLE = 50;

uint32_t little_u32(const char* p) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(p[k])) << (8 * k);
    return v;
}

float little_float(const char* p) {
    uint32_t v = little_u32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool binary_size(const fast_input& in) {
    return in.size >= HEADER && HEADER + TRIANGLE * uint64_t{little_u32(in.data + 80)} == in.size;
}

// A triangle's coordinates, the origin for those that are not finite (which
// mark the mesh, as fast_point does).
void finite_or_origin(float c[9], fast_mesh* mesh) {
    for (int k = 0; k < 9; ++k) {
        if (!std::isfinite(c[k])) {
            mesh->bad_coordinate = true;
            c[k] = 0;
        }
    }
}

// The triangles of the soup: clustered as they are read when the mesh is
// far too big and to be reduced, else their corners joined point by point,
// the places of those a few triangles ahead fetched into the cache first.
void take_soup(size_t count, const soup_corners& corners, fast_mesh* mesh) {
    if (mesh->reduce && count > MESH_REDUCE_OVER) {
        clustered_mesh c = cluster_soup(count, corners, MESH_REDUCE_TO);
        mesh->xyz.swap(c.xyz);
        mesh->corners.assign(c.triangles.begin(), c.triangles.end());
        for (size_t k = 3; k <= mesh->corners.size(); k += 3) mesh->ends.push_back(static_cast<uint32_t>(k));
        mesh->reduced_from = count;
        return;
    }
    fast_reserve(&mesh->corners, size_t{3} * count);
    fast_reserve(&mesh->ends, count);
    // A closed mesh has about half as many points as triangles.
    fast_reserve(&mesh->xyz, size_t{3} * (count / 2 + 16));
    fast_expect_points(mesh, count / 2 + 16);
    constexpr size_t AHEAD = 8;
    float c[9];
    for (size_t t = 0; t < count; ++t) {
        if (t + AHEAD < count) {
            corners(t + AHEAD, c);
            for (int k = 0; k < 3; ++k) fast_prefetch(mesh, c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        }
        corners(t, c);
        int32_t points[3];
        for (int k = 0; k < 3; ++k) points[k] = fast_point(mesh, c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        fast_face(mesh, points, 3);
    }
}

bool read_binary(fast_input* in, fast_mesh* mesh) {
    const size_t count = little_u32(in->data + 80);
    if (count == 0) return false;
    // The clustering reads the file from its start again for each try.
    const bool tries = mesh->reduce && count > MESH_REDUCE_OVER;
    bool at_start = false;
    take_soup(
        count,
        [&](size_t t, float out[9]) {
            if (tries && t == 0 && !at_start) fast_input_rewind(in);
            at_start = t == 0;
            const char* at = in->data + HEADER + TRIANGLE * t + 12;  // past the normal
            for (int k = 0; k < 9; ++k) out[k] = little_float(at + 4 * k);
            finite_or_origin(out, mesh);
            if ((t & 0xffff) == 0) fast_input_passed(in, static_cast<size_t>(at - in->data));
        },
        mesh);
    return true;
}

// A word of the file that is not looked at.
bool skip_word(text_cursor* c) {
    text_skip_space(c);
    const char* start = c->at;
    while (c->at < c->end && !text_space(*c->at)) c->at++;
    return c->at > start;
}

// A facet's nine coordinates onto the soup; the normal is not read, as
// the conversion makes its own.
bool facet(text_cursor* c, std::vector<float>* soup) {
    if (!text_word(c, "normal") || !skip_word(c) || !skip_word(c) || !skip_word(c)) return false;
    if (!text_word(c, "outer") || !text_word(c, "loop")) return false;
    float v[9];
    for (int k = 0; k < 3; ++k) {
        if (!text_word(c, "vertex") || !text_float(c, &v[3 * k]) || !text_float(c, &v[3 * k + 1]) ||
            !text_float(c, &v[3 * k + 2]))
            return false;
    }
    if (!text_word(c, "endloop") || !text_word(c, "endfacet")) return false;
    soup->insert(soup->end(), v, v + 9);
    fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
    return true;
}

// "solid", its name to the end of the line, facets, "endsolid" and its
// name; one solid after the other to the end. The facets are read whole
// first, then taken as a soup.
bool read_text(fast_input* in, fast_mesh* mesh) {
    text_cursor c = text_start(in);
    text_skip_space(&c);
    std::vector<float> soup;
    // A facet takes some 250 bytes of text.
    fast_reserve(&soup, in->size / 250 * 9 + 9);
    while (c.at < c.end) {
        if (!text_word(&c, "solid")) return false;
        text_next_line(&c);
        while (text_word(&c, "facet")) {
            if (!facet(&c, &soup)) return false;
        }
        if (!text_word(&c, "endsolid")) return false;
        text_next_line(&c);
        text_skip_space(&c);
    }
    if (soup.empty()) return false;
    take_soup(
        soup.size() / 9,
        [&](size_t t, float out[9]) {
            std::memcpy(out, &soup[9 * t], 9 * sizeof(float));
            finite_or_origin(out, mesh);
        },
        mesh);
    return true;
}

bool starts_with_solid(const fast_input& in) {
    size_t k = 0;
    while (k < in.size && text_space(in.data[k])) k++;
    return in.size - k >= 5 && std::memcmp(in.data + k, "solid", 5) == 0;
}

}  // namespace

bool fast_read_stl(fast_input* in, fast_mesh* mesh) {
    // Points are made as the triangles name them, in their order.
    mesh->numbered_by_faces = true;
    if (binary_size(*in)) return read_binary(in, mesh);
    if (starts_with_solid(*in)) return read_text(in, mesh);
    return false;
}
