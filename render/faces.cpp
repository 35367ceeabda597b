// Face preparation: the corner references of every face, derived once from
// the lines the face names, and the first drawing order. Corners point at the
// vertex records themselves, so the in-place transform moves them too.
#include "model/store.h"
#include "render/render.h"

static bool line_in_range(int16_t index) {
    return index >= 0 && static_cast<uint16_t>(index) < line_count && line_ends_exist(lines[index]);
}

// A face is prepared only when it is marked valid and every line it names,
// and every end of those lines, lies inside its array (checked here as well,
// so that missing or stale marks cannot send a read out of bounds).
static bool face_usable(uint16_t f) {
    if (face_ok && !face_ok[f]) return false;
    const face_record& r = faces[f];
    return line_in_range(r.line_index[0]) && line_in_range(r.line_index[1]) &&
           line_in_range(r.line_index[2]) &&
           (r.line_index[3] == -1 || line_in_range(r.line_index[3]));
}

// Triangle rule: the two ends of the first line in stored order, then the
// end of the second line that is not on the first.
static void triangle_corners(const face_record& r, face_corner_refs& out) {
    const line_record& a = lines[r.line_index[0]];
    const line_record& b = lines[r.line_index[1]];
    int16_t c0, c2;
    if (a.start == a.end) {
        c0 = b.start;
        c2 = b.end;
    } else {
        c0 = a.start;
        c2 = (b.start == a.start || b.start == a.end) ? b.end : b.start;
    }
    out.corner[0] = &vertices[c0];
    out.corner[1] = &vertices[a.end];
    out.corner[2] = &vertices[c2];
    if (r.line_index[3] == -1) out.corner[3] = nullptr;
}

// Quadrilateral rule: the eight end points of the four lines, sorted
// ascending by a full bubble sort; every second one is a corner.
static void quad_corners(const face_record& r, face_corner_refs& out) {
    int16_t ends[8];
    for (int s = 0; s < 4; ++s) {
        const line_record& l = lines[r.line_index[s]];
        ends[2 * s] = l.start;
        ends[2 * s + 1] = l.end;
    }
    for (int p = 0; p < 7; ++p) {
        for (int k = 0; k < 7 - p; ++k) {
            if (ends[k] > ends[k + 1]) {
                const int16_t t = ends[k];
                ends[k] = ends[k + 1];
                ends[k + 1] = t;
            }
        }
    }
    for (int c = 0; c < 4; ++c) out.corner[c] = &vertices[ends[2 * c]];
}

// Faces that cannot be prepared get four null corners; the shaded renderer
// leaves them out.
void prepare_faces() {
    for (uint16_t f = 0; f < face_count; ++f) {
        face_corner_refs& out = face_corners[f];
        if (!face_usable(f)) {
            for (vertex*& c : out.corner) c = nullptr;
            continue;
        }
        triangle_corners(faces[f], out);
    }
    for (uint16_t f = 0; f < face_count; ++f) {
        if (faces[f].line_index[3] != -1 && face_usable(f)) quad_corners(faces[f], face_corners[f]);
        draw_order[f] = f;
    }
}
