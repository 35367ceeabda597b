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

// A file far too big, to be reduced: its triangles are clustered as they
// are read, every corner by its coordinates, with no table of points.
void reduce_binary(fast_input* in, size_t count, fast_mesh* mesh) {
    bool rewound = false;
    const soup_corners corners = [&](size_t t, float out[9]) {
        // Each try reads the file from its start again.
        if (t == 0 && !rewound) fast_input_rewind(in);
        rewound = t == 0;
        const char* at = in->data + HEADER + TRIANGLE * t + 12;
        for (int k = 0; k < 9; ++k) {
            out[k] = little_float(at + 4 * k);
            if (!std::isfinite(out[k])) {
                mesh->bad_coordinate = true;
                out[k] = 0;
            }
        }
        if ((t & 0xffff) == 0) fast_input_passed(in, static_cast<size_t>(at - in->data));
    };
    clustered_mesh c = cluster_soup(count, corners, MESH_REDUCE_TO);
    mesh->xyz.swap(c.xyz);
    mesh->corners.assign(c.triangles.begin(), c.triangles.end());
    for (size_t k = 3; k <= mesh->corners.size(); k += 3) mesh->ends.push_back(static_cast<uint32_t>(k));
    mesh->reduced_from = count;
}

bool read_binary(fast_input* in, fast_mesh* mesh) {
    const size_t count = little_u32(in->data + 80);
    if (count == 0) return false;
    if (mesh->reduce && count > MESH_REDUCE_OVER) {
        reduce_binary(in, count, mesh);
        return true;
    }
    fast_reserve(&mesh->corners, size_t{3} * count);
    fast_reserve(&mesh->ends, count);
    fast_reserve(&mesh->xyz, size_t{3} * (count / 2 + 16));
    // A closed mesh has about half as many points as triangles.
    fast_expect_points(mesh, count / 2 + 16);
    const char* at = in->data + HEADER;
    constexpr size_t AHEAD = 8;
    for (size_t t = 0; t < count; ++t, at += TRIANGLE) {
        if (t + AHEAD < count) {
            for (int k = 0; k < 3; ++k) {
                const char* p = at + AHEAD * TRIANGLE + 12 + 12 * k;
                fast_prefetch(mesh, little_float(p), little_float(p + 4), little_float(p + 8));
            }
        }
        int32_t corners[3];
        for (int k = 0; k < 3; ++k) {
            const char* p = at + 12 + 12 * k;  // past the normal
            corners[k] = fast_point(mesh, little_float(p), little_float(p + 4), little_float(p + 8));
        }
        fast_face(mesh, corners, 3);
        if ((t & 0xffff) == 0) fast_input_passed(in, static_cast<size_t>(at - in->data));
    }
    return true;
}

bool vertex(text_cursor* c, fast_mesh* mesh, int32_t* point) {
    float x, y, z;
    if (!text_word(c, "vertex") || !text_float(c, &x) || !text_float(c, &y) || !text_float(c, &z)) return false;
    *point = fast_point(mesh, x, y, z);
    return true;
}

bool facet(text_cursor* c, fast_mesh* mesh) {
    float n;
    if (!text_word(c, "normal") || !text_float(c, &n) || !text_float(c, &n) || !text_float(c, &n)) return false;
    if (!text_word(c, "outer") || !text_word(c, "loop")) return false;
    int32_t corners[3];
    for (int32_t& p : corners) {
        if (!vertex(c, mesh, &p)) return false;
    }
    if (!text_word(c, "endloop") || !text_word(c, "endfacet")) return false;
    fast_face(mesh, corners, 3);
    fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
    return true;
}

// "solid", its name to the end of the line, facets, "endsolid" and its
// name; one solid after the other to the end.
bool read_text(fast_input* in, fast_mesh* mesh) {
    text_cursor c = text_start(in);
    text_skip_space(&c);
    while (c.at < c.end) {
        if (!text_word(&c, "solid")) return false;
        text_next_line(&c);
        while (text_word(&c, "facet")) {
            if (!facet(&c, mesh)) return false;
        }
        if (!text_word(&c, "endsolid")) return false;
        text_next_line(&c);
        text_skip_space(&c);
    }
    return !mesh->ends.empty();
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
