// Face preparation: the corner references of every face, derived once from
// the lines the face names, and the first drawing order. Corners point at the
// vertex records themselves, so the in-place transform moves them too.
#include "model/store.h"
#include "render/render.h"

// The corners come from face_corner_indices (model/store.h): the triangle
// rule for every face, replaced by the quadrilateral rule for a face with a
// fourth line. A face is prepared when it is marked valid and its line
// slots and derived corners all lie inside their arrays (checked here as
// well, so that missing or stale marks cannot send a read out of bounds).
// A line end that no rule takes as a corner is never read, so it may lie
// outside the vertices: the face is still drawn, as the line itself is not.
// Faces that cannot be prepared get four null corners; the shaded renderer
// leaves them out.
void prepare_faces() {
    for (uint16_t f = 0; f < face_count; ++f) {
        face_corner_refs& out = face_corners[f];
        int16_t corner[4];
        if ((face_ok && !face_ok[f]) || !face_corner_indices(faces[f], corner)) {
            for (vertex*& c : out.corner) c = nullptr;
        } else {
            for (int k = 0; k < 4; ++k) out.corner[k] = corner[k] < 0 ? nullptr : &vertices[corner[k]];
        }
        draw_order[f] = f;
    }
}
