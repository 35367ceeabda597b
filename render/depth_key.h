// Which faces are drawn and the depth key of each, inline for the depth sort
// and for the shaded frame's gather, which computes the keys as it projects.
#pragma once
#include "model/store.h"
#include "base/wrap.h"

// A face takes part in drawing when it is marked valid and was given corners.
inline bool face_drawable(uint16_t f) { return (!face_ok || face_ok[f]) && face_corners[f].corner[0] != 0; }

// The corner vertices of a face that has corners; c[3] is null for a
// triangle.
struct face_vertices {
    const vertex* c[4];
};
inline face_vertices vertices_of(uint16_t f) {
    const face_corner_refs& r = face_corners[f];
    return {{&vertices[r.corner[0] - 1], &vertices[r.corner[1] - 1], &vertices[r.corner[2] - 1], corner_vertex(r, 3)}};
}

// Twelve times the mean of the corner depths, each shifted right by 4: three
// corners times 4, four corners times 3.
inline int32_t depth_key_of(const vertex* const* c) {
    const int32_t sum3 = add32(add32(c[0]->z >> 4, c[1]->z >> 4), c[2]->z >> 4);
    return c[3] ? mul32(add32(sum3, c[3]->z >> 4), 3) : mul32(sum3, 4);
}
